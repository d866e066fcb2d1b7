// The collectors' envelopes: each format's lines as a table (published lines and the shapes the
// collectors' documentation shows), the files real rsyslog and syslog-ng wrote when RouterOS's
// lines were sent to them (data/collectors, made by record.sh), read back to the messages sent,
// each file's format told by its lines, and the years of year-less stamps.
#include "report/collector_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "report/routeros_message.h"
#include "tests/support/case_name.h"

namespace vestrel::report {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Renders a stamp as one string, so that a table row can give the expected stamp as text and a
// mismatch prints readably. Without a time the result is "-", whatever the other fields hold. A
// part the line did not give shows as zeros: a year-less line gives "0000-03-16 08:02:15", one
// with only a time "0000-00-00 13:59:47". Fractions of a second do not appear.
std::string StampText(const CollectorStamp& s) {
    if (!s.hasTime) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second);
    // Copied out here because the zone below is formatted into the same buffer.
    std::string out = text;
    // Tests whether a zone was read, not its value: "Z" is zero minutes and still appends " 0",
    // while a line without a zone appends nothing. An offset of -05:30 gives " -330", that is -(5
    // * 60 + 30).
    if (s.zoneMinutes) {
        std::snprintf(text, sizeof text, " %d", *s.zoneMinutes);
        out.append(text);
    }
    return out;
}

// One line and what reading it as `format` must give. When `reads` is false the test returns
// before it compares the last three fields, so a refused line leaves them blank.
struct EnvelopeCase {
    const char* name;
    CollectorFormat format;
    const char* line;
    bool reads;
    // In the form StampText writes, with the zone in minutes at the end when the line has one.
    const char* stamp;
    const char* host;
    const char* message;
};

class Envelopes : public ::testing::TestWithParam<EnvelopeCase> {};

// Checks ReadEnvelope and SniffLine against each other as well as against the row: a line that is
// refused must score 0 for that format, and one that is read must score at least 1. A change to
// what one of them accepts therefore needs the same change in the other.
TEST_P(Envelopes, SplitIntoStampHostAndMessage) {
    const EnvelopeCase& c = GetParam();
    Envelope envelope;
    // Lives in the same scope as the envelope, so that whatever the envelope might refer to in it
    // lasts through the comparisons below.
    std::string scratch;
    // Fatal on a mismatch, since the envelope's fields say nothing useful once the reading itself
    // went the wrong way.
    ASSERT_EQ(ReadEnvelope(c.format, c.line, envelope, scratch), c.reads);
    if (!c.reads) {
        EXPECT_EQ(SniffLine(c.format, c.line), 0);
        return;
    }
    EXPECT_EQ(StampText(envelope.stamp), c.stamp);
    EXPECT_EQ(envelope.host, c.host);
    EXPECT_EQ(envelope.message, c.message);
    // Only a score above zero is asked for, so the weights behind the score can change without
    // touching the table.
    EXPECT_GE(SniffLine(c.format, c.line), 1);
}

using F = CollectorFormat;
// Several rows come in pairs that mark a boundary. "10: 32:1E:5C:D4:40" is joined into one MAC
// address when "@" follows it and left alone when it does not. The offset "+0200" is refused as
// RsyslogIso and read as JournaldIso, and a journald line without the bracketed number is refused.
// The line end of RsyslogDayBelowTen must go, but the trailing blank of RouterosSixFull must stay
// in the message.
INSTANTIATE_TEST_SUITE_P(
    Formats, Envelopes,
    ::testing::Values(
        EnvelopeCase{"RsyslogSplitMacJoined", F::Rsyslog,
                     "Mar 16 08:02:15 Router 10: 32:1E:5C:D4:40@2G-Hall cAP ac2 connected", true,
                     "0000-03-16 08:02:15", "Router",
                     "10:32:1E:5C:D4:40@2G-Hall cAP ac2 connected"},
        EnvelopeCase{"RsyslogDayBelowTen", F::Rsyslog,
                     "Jan  3 10:32:35 127.0.0.1 wireless,info 00:80:48:41:AF:2A@wlan1: connected\n",
                     true, "0000-01-03 10:32:35", "127.0.0.1",
                     "wireless,info 00:80:48:41:AF:2A@wlan1: connected"},
        EnvelopeCase{"RsyslogNoSplitWithoutAt", F::Rsyslog,
                     "Mar 16 08:02:15 Router 10: 32:1E:5C:D4:40 link", true, "0000-03-16 08:02:15",
                     "Router", "10: 32:1E:5C:D4:40 link"},
        EnvelopeCase{"RsyslogNotIso", F::Rsyslog, "2026-03-16T08:02:15+01:00 Router x", false, "",
                     "", ""},
        EnvelopeCase{"RsyslogNoMonth", F::Rsyslog, "Foo 16 08:02:15 Router x", false, "", "", ""},
        EnvelopeCase{"RsyslogIsoFraction", F::RsyslogIso,
                     "2026-03-16T08:02:15.123456+01:00 Router 10: 32:1E:5C:D4:40@wlan1: connected",
                     true, "2026-03-16 08:02:15 60", "Router",
                     "10:32:1E:5C:D4:40@wlan1: connected"},
        EnvelopeCase{"RsyslogIsoZulu", F::RsyslogIso, "2026-03-16T08:02:15Z ap msg", true,
                     "2026-03-16 08:02:15 0", "ap", "msg"},
        EnvelopeCase{"RsyslogIsoDatagramWithoutHost", F::RsyslogIso,
                     "2022-11-08T17:06:35.640567+01:00 <30>Nov  8 17:06:34 OVA MikroTik: "
                     "dhcp-client on bridge got IP address 10.11.10.141",
                     true, "2022-11-08 17:06:35 60", "OVA",
                     "MikroTik: dhcp-client on bridge got IP address 10.11.10.141"},
        EnvelopeCase{"RsyslogIsoRawDatagramAfterHost", F::RsyslogIso,
                     "2027-01-03T10:37:08.149215-05:30 10.1.1.2 <13>wireless,info "
                     "00:80:48:41:AF:2A@wlan1: connected",
                     true, "2027-01-03 10:37:08 -330", "10.1.1.2",
                     "wireless,info 00:80:48:41:AF:2A@wlan1: connected"},
        EnvelopeCase{"RsyslogIsoNoJournalZone", F::RsyslogIso,
                     "2026-06-07T10:07:16+0200 server 10.1.1.1[548]: x", false, "", "", ""},
        EnvelopeCase{"SyslogNgAddressHost", F::SyslogNg,
                     "Mar 16 08:02:15 10.1.1.1 00:80:48:41:AF:2A@wlan1: connected", true,
                     "0000-03-16 08:02:15", "10.1.1.1", "00:80:48:41:AF:2A@wlan1: connected"},
        EnvelopeCase{"JournaldShort", F::Journald,
                     "Jun 07 10:07:16 server 10.1.1.1[548]: wireless,info mikrotik2: "
                     "00:11:22:33:44:66@wl2-guest: connected, signal strength -36",
                     true, "0000-06-07 10:07:16", "10.1.1.1",
                     "wireless,info mikrotik2: 00:11:22:33:44:66@wl2-guest: connected, signal "
                     "strength -36"},
        EnvelopeCase{"JournaldIso", F::JournaldIso,
                     "2026-06-07T10:07:16+0200 server 10.1.1.1[548]: wireless,info x", true,
                     "2026-06-07 10:07:16 120", "10.1.1.1", "wireless,info x"},
        EnvelopeCase{"JournaldNamedIdentifierKeepsHost", F::Journald,
                     "Jun 07 10:07:16 server sshd[548]: x", true, "0000-06-07 10:07:16", "server",
                     "x"},
        EnvelopeCase{"JournaldNeedsPid", F::Journald, "Jun 07 10:07:16 server 10.1.1.1: x", false,
                     "", "", ""},
        EnvelopeCase{"Kiwi", F::Kiwi,
                     "2026-03-16\t08:02:15\tLocal7.Info\t10.1.1.2\twireless,info "
                     "00:80:48:41:AF:2A@wlan1: connected",
                     true, "2026-03-16 08:02:15", "10.1.1.2",
                     "wireless,info 00:80:48:41:AF:2A@wlan1: connected"},
        EnvelopeCase{"KiwiBsdHeaderInMessage", F::Kiwi,
                     "2026-03-16\t08:02:15\tDaemon.Info\t10.1.1.2\tMar 16 08:02:14 AP-Hall "
                     "00:80:48:41:AF:2A@wlan1: connected",
                     true, "2026-03-16 08:02:15", "AP-Hall", "00:80:48:41:AF:2A@wlan1: connected"},
        EnvelopeCase{"KiwiNeedsPriority", F::Kiwi, "2026-03-16\t08:02:15\tx\t10.1.1.2\tmsg", false,
                     "", "", ""},
        EnvelopeCase{"RouterosSixFull", F::RouterosLog,
                     "jan/01/1970 20:04:00 wireless,info 0C:B3:19:29:08:13@wlan1_My_Companys_Name: "
                     "connected ",
                     true, "1970-01-01 20:04:00", "",
                     "wireless,info 0C:B3:19:29:08:13@wlan1_My_Companys_Name: connected "},
        EnvelopeCase{"RouterosSixYearless", F::RouterosLog,
                     "mar/02 09:04:31 wireless, info A6:CE:45:00:11:93@wlan1: disconnected, ok",
                     true, "0000-03-02 09:04:31", "",
                     "wireless, info A6:CE:45:00:11:93@wlan1: disconnected, ok"},
        EnvelopeCase{"RouterosTimeOnly", F::RouterosLog,
                     " 13:59:47 wireless,info 70:31:7F:DE:D9:E2@Wifi-AP1 connected", true,
                     "0000-00-00 13:59:47", "",
                     "wireless,info 70:31:7F:DE:D9:E2@Wifi-AP1 connected"},
        EnvelopeCase{"RouterosSeven", F::RouterosLog,
                     "2026-02-04 09:57:07 caps,info axl@48:A9:8A:A8:59:8C%*9 joined", true,
                     "2026-02-04 09:57:07", "", "caps,info axl@48:A9:8A:A8:59:8C%*9 joined"},
        EnvelopeCase{"RouterosNotBsd", F::RouterosLog, "Mar 16 08:02:15 Router x", false, "", "",
                     ""},
        EnvelopeCase{"DatagramBsd", F::Datagram,
                     "<30>Mar 16 08:02:15 Router 10:32:1E:5C:D4:40@wlan1: connected", true,
                     "0000-03-16 08:02:15", "Router", "10:32:1E:5C:D4:40@wlan1: connected"},
        EnvelopeCase{"DatagramTopicsFirst", F::Datagram,
                     "<30>wireless,info 10:32:1E:5C:D4:40@wlan1: connected", true, "-", "",
                     "wireless,info 10:32:1E:5C:D4:40@wlan1: connected"},
        EnvelopeCase{"DatagramNeedsPriority", F::Datagram, "<x>wireless,info a", false, "", "",
                     ""}),
    CaseName());

// A file that cannot be opened gives an empty list and no error, so callers have to check for that
// themselves.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string Describe(const std::optional<ClientLine>& line) {
    if (!line) return "none";
    std::string out = std::to_string(static_cast<int>(line->verb));
    for (std::string_view part :
         {line->mac, line->interface, line->targetMac, line->targetInterface, line->reason}) {
        out += "|";
        out += part;
    }
    out.append("|");
    // "?" keeps a missing signal apart from a signal of 0.
    out.append(line->signal ? std::to_string(*line->signal) : std::string("?"));
    return out;
}

// What one recorded file must read back as. The format names the shape of the lines, not the
// daemon: the syslog-ng file written with a raw template is expected as RsyslogIso.
struct Recording {
    const char* name;
    const char* file;
    CollectorFormat format;
    const char* bsdHost;    // the host read from a line sent with bsd-syslog on
    const char* plainHost;  // and with it off
    bool bsdStampKept;      // the file's stamp of such a line is the access point's own
};

class Recordings : public ::testing::TestWithParam<Recording> {};

// Each message of messages.tsv went out twice, with RouterOS's BSD header and without: the file
// holds the two lines in that order, each reading back to the client line that was sent.
TEST_P(Recordings, ReadBackToTheMessagesSent) {
    const Recording& r = GetParam();
    const std::string dir = std::string(VESTREL_REPORT_DATA) + "/collectors/";
    const std::vector<std::string> sent = ReadLines(dir + "messages.tsv");
    const std::vector<std::string> lines = ReadLines(dir + r.file);
    // Two files that cannot be opened would both be empty and satisfy the size check that follows.
    ASSERT_FALSE(sent.empty());
    // Fatal because the loop pairs lines[i] with sent[i / 2]: with n messages the last index, 2n -
    // 1, must map to n - 1.
    ASSERT_EQ(lines.size(), 2 * sent.size());

    // The views point into `lines`, which must stay unchanged while they are in use.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    EXPECT_EQ(SniffFile(views), r.format);

    // Counts the lines recognised as client lines, for the check after the loop.
    int clients = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& row = sent[i / 2];
        // The message is what follows the first tab. In a row without a tab, find gives npos, and
        // npos + 1 wraps to 0, so the whole row is taken.
        const std::string message = row.substr(row.find('\t') + 1);
        const bool bsd = i % 2 == 0;
        Envelope envelope;
        std::string scratch;
        ASSERT_TRUE(ReadEnvelope(r.format, lines[i], envelope, scratch)) << lines[i];
        EXPECT_EQ(envelope.host, bsd ? r.bsdHost : r.plainHost) << lines[i];
        EXPECT_TRUE(envelope.stamp.hasTime) << lines[i];
        if (bsd && r.bsdStampKept) {
            // Characters 4 to 18 leave out the year in front and any zone behind, because the
            // formats differ in whether they carry them: "0000-03-16 08:02:15" and "2026-03-16
            // 08:02:15 60" both give "-03-16 08:02:15".
            EXPECT_EQ(StampText(envelope.stamp).substr(4, 15), "-03-16 08:02:15") << lines[i];
        }
        const auto read = ReadClientLine(envelope.message);
        // Both sides go through ReadClientLine, so this asks whether the envelope's message still
        // means what was sent, not whether the bytes are equal.
        EXPECT_EQ(Describe(read), Describe(ReadClientLine(message))) << lines[i];
        clients += read.has_value();
    }
    // Without this, a ReadClientLine that recognised nothing would pass, as "none" equals "none"
    // on all lines.
    EXPECT_GT(clients, 0);
}

// In the raw template rows the host still comes from the header inside the datagram, but the stamp
// is not checked against it. The table above shows why with RsyslogIsoDatagramWithoutHost: the
// host OVA is the inner header's, while the time is the outer 17:06:35 and not the inner 17:06:34.
INSTANTIATE_TEST_SUITE_P(RealDaemons, Recordings,
                         ::testing::Values(Recording{"RsyslogTraditional",
                                                     "rsyslog-traditional.log", F::Rsyslog,
                                                     "Router", "127.0.0.1", true},
                                           Recording{"RsyslogFileFormat", "rsyslog-iso.log",
                                                     F::RsyslogIso, "Router", "127.0.0.1", true},
                                           Recording{"RsyslogRawTemplate", "rsyslog-raw.log",
                                                     F::RsyslogIso, "Router", "127.0.0.1", false},
                                           Recording{"SyslogNgDefault", "syslog-ng-default.log",
                                                     F::SyslogNg, "127.0.0.1", "127.0.0.1", true},
                                           Recording{"SyslogNgRawTemplate", "syslog-ng-raw.log",
                                                     F::RsyslogIso, "Router", "127.0.0.1", false}),
                         CaseName());

// Covers the five formats that have no recorded file above, and the case where no format fits. The
// RouterosLog sample mixes a full date with a line that has only a time, and the Datagram sample
// mixes lines with and without a BSD header, so the answer has to hold for the file as a whole.
TEST(SniffFile, TellsEachFormatByItsLines) {
    struct Sample {
        std::vector<std::string_view> lines;
        std::optional<CollectorFormat> format;
    };
    const Sample samples[] = {
        {{"Jun 07 10:07:16 server 10.1.1.1[548]: wireless,info mikrotik2: "
          "00:11:22:33:44:66@wl2-guest: connected, signal strength -36",
          "Jun 07 09:16:59 server 10.0.0.1[548]: interface,info mikrotik1: en7 link down"},
         F::Journald},
        {{"2026-06-07T10:07:16+0200 server 10.1.1.1[548]: wireless,info x"}, F::JournaldIso},
        {{"2026-03-16\t08:02:15\tLocal7.Info\t10.1.1.2\twireless,info "
          "00:80:48:41:AF:2A@wlan1: connected"},
         F::Kiwi},
        {{"jan/01/1970 20:04:00 wireless,info 0C:B3:19:29:08:13@wlan1: connected",
          "20:04:01 dhcp,info dhcp1 assigned 192.168.89.2 to 0C:B3:19:29:08:13"},
         F::RouterosLog},
        {{"<30>Mar 16 08:02:15 Router 10:32:1E:5C:D4:40@wlan1: connected",
          "<30>wireless,info 10:32:1E:5C:D4:40@wlan1: connected"},
         F::Datagram},
        {{"not a log", "at all"}, std::nullopt},
    };
    for (const Sample& s : samples) {
        // The first line labels a failure, so a sample needs at least one line.
        EXPECT_EQ(SniffFile(s.lines), s.format) << s.lines.front();
    }
}

// Stamps stand in file order, and years[i] is the year expected for stamps[i], so both lists have
// the same length.
struct YearCase {
    const char* name;
    CivilDate fileTime;
    std::vector<MonthDay> stamps;
    std::vector<int> years;
};

class Years : public ::testing::TestWithParam<YearCase> {};

// The expected years follow from the file's date and the order of the stamps. In TwoNewYears, read
// from the end with the file at 2027-01-03, 1 January is 2027, the 31 December before it must be
// 2026, 1 June stays in 2026, and the first 31 December falls back to 2025.
TEST_P(Years, ComeFromTheFilesTime) {
    EXPECT_EQ(AssignYears(GetParam().fileTime, GetParam().stamps), GetParam().years);
}

// A step back in the dates does not by itself mean a new year: 15 June followed by 14 June stays
// in 2026, while 31 December followed by 1 January moves on. OutOfOrderAcrossNewYear has late
// lines mixed in, so its years go back from 2027 to 2026 and forward again. No expected date lies
// after the file's own.
INSTANTIATE_TEST_SUITE_P(
    Stamps, Years,
    ::testing::Values(
        YearCase{"Empty", {2027, 1, 3}, {}, {}},
        YearCase{"WithinTheYear", {2026, 3, 17}, {{3, 16}, {3, 16}, {3, 17}}, {2026, 2026, 2026}},
        YearCase{"SameDayAsTheFile", {2026, 3, 16}, {{3, 16}}, {2026}},
        YearCase{"LastAfterTheFileIsLastYear", {2027, 1, 3}, {{12, 30}, {12, 31}}, {2026, 2026}},
        YearCase{"AcrossNewYear",
                 {2027, 1, 3},
                 {{12, 30}, {12, 31}, {1, 1}, {1, 2}},
                 {2026, 2026, 2027, 2027}},
        YearCase{"TwoNewYears",
                 {2027, 1, 3},
                 {{12, 31}, {6, 1}, {12, 31}, {1, 1}},
                 {2025, 2026, 2026, 2027}},
        YearCase{"OutOfOrderAcrossNewYear",
                 {2027, 1, 3},
                 {{12, 31}, {1, 1}, {12, 31}, {1, 1}},
                 {2026, 2027, 2026, 2027}},
        YearCase{
            "SlightDisorderStays", {2026, 6, 20}, {{6, 15}, {6, 14}, {6, 15}}, {2026, 2026, 2026}},
        YearCase{"MonthsBackWithinTheYear",
                 {2026, 9, 1},
                 {{1, 5}, {4, 2}, {8, 30}},
                 {2026, 2026, 2026}}),
    CaseName());

}  // namespace
}  // namespace vestrel::report
