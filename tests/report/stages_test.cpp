// The report's stages apart from the files: every format of the table on its own sample lines, a
// file's format chosen by its first lines, the rules on hand-made sequences of observations, and
// the RouterOS reasons that the window's parser notes read back by the report as the same causes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/event_line.h"
#include "monitor/event_parser.h"
#include "monitor/reason_phrases.h"
#include "report/causes.h"
#include "report/formats.h"
#include "report/rules.h"
#include "tests/support/case_name.h"

namespace vestrel::report {
namespace {

using vestrel::testing::PrintTo;

// A sample line of a format and what it must give; `mac` empty: no event line.
struct Sample {
    const char* name;
    const char* format;
    std::string line;
    std::string host;
    std::string mac;
    EventKind kind = EventKind::Connect;
    std::string cause;  // as in the line's bytes
    int gluedLines = 0;
    StampFields stamp{};
    // The access points' own lines.
    std::string interface;
    std::string target;  // "roamed to"
    std::optional<int> signal;
    std::string reason;
};

StampFields Stamp(std::array<int, 3> date, char separator, int h, int m, int s) {
    StampFields f;
    f.date = date;
    f.dateDigits = {date[0] > 999 ? 4
                    : date[0] > 9 ? 2
                                  : 1,
                    date[1] > 9 ? 2 : 1, date[2] > 999 ? 4 : 2};
    f.separator = {separator, 0};
    f.hour = h;
    f.minute = m;
    f.second = s;
    return f;
}

// " - Слабый сигнал." as the writer appends it, and its text as the line holds it.
const std::string kWeakNote = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
const std::string kWeakText = "\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB";

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> s;
        s.push_back({"VestrelConnect", "vestrel",
                     ComposeEventLine("22.12.2026 8:09:06",
                                      {"AP-Hall", "02:1A:2B:3C:4D:5E", "connected", ""}),
                     "AP-Hall", "02:1A:2B:3C:4D:5E", EventKind::Connect, "", 0,
                     Stamp({22, 12, 2026}, '.', 8, 9, 6), "", "", std::nullopt, ""});
        s.push_back({"VestrelDisconnectWithNote", "vestrel",
                     ComposeEventLine("12/22/2026 9:07:03 PM",
                                      {"AP-2", "02:1A:2B:3C:4D:5E", "disconnected", kWeakNote}),
                     "AP-2", "02:1A:2B:3C:4D:5E", EventKind::Disconnect, kWeakText, 0,
                     Stamp({12, 22, 2026}, '/', 21, 7, 3), "", "", std::nullopt, ""});
        // The unfinished start of another line glued in front.
        s.push_back({"VestrelGlued", "vestrel",
                     "22.12.2026 8:0" +
                         ComposeEventLine("2026-12-22 08:09:07", {"AP-1", "AA", "connected", ""}),
                     "AP-1", "AA", EventKind::Connect, "", 1, Stamp({2026, 12, 22}, '-', 8, 9, 7),
                     "", "", std::nullopt, ""});
        s.push_back({"VestrelJunk",
                     "vestrel",
                     "no event here",
                     "",
                     "",
                     EventKind::Connect,
                     "",
                     0,
                     {},
                     "",
                     "",
                     std::nullopt,
                     ""});

        // The collectors' envelopes around RouterOS's lines (routeros-lines.tsv and what
        // rsyslog and syslog-ng wrote in data/collectors/), stamps year first with a year of 0
        // where the envelope has none. Causes are the notes Vestrel's file would carry, in the
        // line's encoding (UTF-8 here).
        const std::string dataLoss = KnownCauses()[7].text;
        const std::string leaving = KnownCauses()[1].text;
        const auto raw = [](const char* name, const char* format, std::string line,
                            std::string host, std::string mac, EventKind kind, std::string cause,
                            StampFields stamp, std::string interface, std::string target,
                            std::optional<int> signal, std::string reason) {
            return Sample{name,
                          format,
                          std::move(line),
                          std::move(host),
                          std::move(mac),
                          kind,
                          std::move(cause),
                          0,
                          stamp,
                          std::move(interface),
                          std::move(target),
                          signal,
                          std::move(reason)};
        };
        // rsyslog took "10:" for a tag and wrote "10: 32:1E:...": joined again. A CAP's name
        // with spaces stays whole on both ends of "roamed to".
        s.push_back(raw("RsyslogSplitMacRoamedWithSpaces", "rsyslog",
                        "Mar 16 08:02:15 Router 10: 32:1E:5C:D4:40@2G-Living room wAP ac2 roamed "
                        "to 10:32:1E:5C:D4:40@2G-Hall cAP ac2, signal strength -55",
                        "Router", "10:32:1E:5C:D4:40", EventKind::Roamed, "",
                        Stamp({0, 3, 16}, '-', 8, 2, 15), "2G-Living room wAP ac2",
                        "2G-Hall cAP ac2", -55, ""));
        s.push_back(raw("RsyslogIsoConnectionLost", "rsyslog-iso",
                        "2027-01-03T10:37:31.410277+00:00 Router wireless,info "
                        "0C:C6:FD:XX:XX:XX@distant-AP-wifi-5G disconnected, connection lost, "
                        "signal strength -92",
                        "Router", "0C:C6:FD:XX:XX:XX", EventKind::Disconnect, "",
                        Stamp({2027, 1, 3}, '-', 10, 37, 31), "distant-AP-wifi-5G", "", -92,
                        "connection lost"));
        // syslog-ng names the sender by its address.
        s.push_back(raw("SyslogNgDataLoss", "syslog-ng",
                        "Jan  3 10:37:31 10.1.1.2 wireless, info A6:CE:45:00:11:93@wlan2: "
                        "disconnected, extensive data loss, signal strength -62",
                        "10.1.1.2", "A6:CE:45:00:11:93", EventKind::Disconnect, dataLoss,
                        Stamp({0, 1, 3}, '-', 10, 37, 31), "wlan2", "", -62,
                        "extensive data loss"));
        // udp514-journal's identifier is the sender's address: the access point, not the server.
        s.push_back(raw("JournaldSsidSuffix", "journald",
                        "Jun 07 10:07:16 server 10.1.1.1[548]: wireless,info "
                        "D6:E0:17:43:FF:14@wifi-legacy-left-ap-001-main-5g(MySSIDName) "
                        "connected, signal strength -75",
                        "10.1.1.1", "D6:E0:17:43:FF:14", EventKind::Connect, "",
                        Stamp({0, 6, 7}, '-', 10, 7, 16),
                        "wifi-legacy-left-ap-001-main-5g(MySSIDName)", "", -75, ""));
        s.push_back(raw("JournaldIso", "journald-iso",
                        "2026-06-07T10:07:16+0200 server 10.1.1.1[548]: wireless,info "
                        "04:99:BB:57:C5:3F@Wifi-AP2 connected, signal strength -62",
                        "10.1.1.1", "04:99:BB:57:C5:3F", EventKind::Connect, "",
                        Stamp({2026, 6, 7}, '-', 10, 7, 16), "Wifi-AP2", "", -62, ""));
        s.push_back(raw("KiwiTabs", "kiwi",
                        "2026-03-16\t08:02:15\tLocal7.Info\t10.1.1.2\twireless,info "
                        "70:31:7F:DE:D9:E2@Wifi-AP1 disconnected, connection lost, signal "
                        "strength -66",
                        "10.1.1.2", "70:31:7F:DE:D9:E2", EventKind::Disconnect, "",
                        Stamp({2026, 3, 16}, '-', 8, 2, 15), "Wifi-AP1", "", -66,
                        "connection lost"));
        // RouterOS's own log names no host: the reading takes the file's name.
        s.push_back(raw("RouterosLog6", "routeros-log",
                        "jan/02/2027 08:00:00 wireless,info "
                        "0C:B3:19:29:08:13@wlan1_My_Companys_Name: disconnected, received "
                        "deauth: sending station leaving (3) ",
                        "", "0C:B3:19:29:08:13", EventKind::Disconnect, leaving,
                        Stamp({2027, 1, 2}, '-', 8, 0, 0), "wlan1_My_Companys_Name", "",
                        std::nullopt, "received deauth: sending station leaving (3)"));
        s.push_back(raw("RouterosLogTimeOnly", "routeros-log",
                        "08:13:25 wireless,info 10:32:1E:5C:D4:40@2G-Hall cAP ac2 connected, "
                        "signal strength -64",
                        "", "10:32:1E:5C:D4:40", EventKind::Connect, "",
                        Stamp({0, 0, 0}, '-', 8, 13, 25), "2G-Hall cAP ac2", "", -64, ""));
        s.push_back(raw("RouterosLog7", "routeros-log",
                        "2026-02-04 09:57:07 wireless,info 02:1A:2B:3C:4D:5E@5G-cAP-Hall roamed "
                        "to 02:1A:2B:3C:4D:5E@2G-cAP-Hall, signal strength -70",
                        "", "02:1A:2B:3C:4D:5E", EventKind::Roamed, "",
                        Stamp({2026, 2, 4}, '-', 9, 57, 7), "5G-cAP-Hall", "2G-cAP-Hall", -70, ""));
        // A positive signal is no reading.
        s.push_back(raw("DatagramPositiveSignal", "datagram",
                        "<30>Mar 16 08:18:48 Router wireless,info 10:32:1E:5C:D4:40@2G-Hall cAP "
                        "ac2 roamed to 10:32:1E:5C:D4:40@2G-Living room wAP ac2, signal "
                        "strength 41",
                        "Router", "10:32:1E:5C:D4:40", EventKind::Roamed, "",
                        Stamp({0, 3, 16}, '-', 8, 18, 48), "2G-Hall cAP ac2",
                        "2G-Living room wAP ac2", std::nullopt, ""));
        s.push_back(raw("DatagramOtherTopic", "datagram",
                        "<30>Mar 16 08:18:48 Router system,info user admin logged in", "", "",
                        EventKind::Connect, "", {}, "", "", std::nullopt, ""));
        return s;
    }();
    return samples;
}

class FormatSamples : public ::testing::TestWithParam<Sample> {};

TEST_P(FormatSamples, ReadAsTheirFormatSays) {
    const Sample& c = GetParam();
    const Format* format = nullptr;
    for (const Format& f : Formats()) {
        if (f.name == c.format) format = &f;
    }
    ASSERT_NE(format, nullptr) << c.format;
    Observation o;
    const bool read = format->read(c.line, o);
    ASSERT_EQ(read, !c.mac.empty());
    if (!read) {
        // Vestrel's file has nothing but its event lines; a collector's file is told by its
        // envelopes, whatever topics the first lines have.
        if (c.format == std::string("vestrel")) {
            EXPECT_EQ(format->sniff(std::vector<std::string>{c.line}), 0);
        }
        return;
    }
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.mac, c.mac);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.cause, c.cause);
    EXPECT_EQ(o.gluedLines, c.gluedLines);
    EXPECT_EQ(o.interface, c.interface);
    EXPECT_EQ(o.target, c.target);
    EXPECT_EQ(o.signal, c.signal);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.stamp.date, c.stamp.date);
    EXPECT_EQ(o.stamp.separator[0], c.stamp.separator[0]);
    EXPECT_EQ(std::vector({o.stamp.hour, o.stamp.minute, o.stamp.second}),
              std::vector({c.stamp.hour, c.stamp.minute, c.stamp.second}));
    // The format's clock reads the stamp once it has learnt it.
    const auto clock = format->clock();
    clock->Learn(o.stamp);
    EXPECT_TRUE(clock->Time(o.stamp).has_value());
    // Its sniff takes its own line, and the table picks it.
    const std::vector<std::string> lines{c.line};
    EXPECT_EQ(format->sniff(lines), 100);
    EXPECT_EQ(Formats()[SniffFormat(lines)].name, c.format);
}

INSTANTIATE_TEST_SUITE_P(Lines, FormatSamples, ::testing::ValuesIn(Samples()),
                         ::vestrel::testing::CaseName());

TEST(FormatTable, EveryEntryHasItsNameAndSamples) {
    ASSERT_FALSE(Formats().empty());
    EXPECT_EQ(Formats()[0].name, "vestrel");  // the fallback
    for (std::size_t i = 0; i < Formats().size(); ++i) {
        const Format& f = Formats()[i];
        EXPECT_FALSE(f.name.empty());
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(Formats()[j].name, f.name);
        std::size_t events = 0;
        for (const Sample& s : Samples()) events += s.format == f.name && !s.mac.empty();
        EXPECT_GT(events, 0u) << f.name << " has no sample lines here";
    }
}

TEST(FormatTable, FilesNoEntryTakesFallBackToTheFirst) {
    EXPECT_EQ(SniffFormat({}), 0u);
    const std::vector<std::string> junk{"", "garbage", "22.12.2026 nothing"};
    EXPECT_EQ(SniffFormat(junk), 0u);
    // A share of the lines is a share of the score.
    const std::vector<std::string> half{Samples()[0].line, "garbage"};
    EXPECT_EQ(Formats()[0].sniff(half), 50);
}

// Every phrase of the window's table, parsed from a RouterOS message and written into a line as
// the window does, comes back in the report as a known cause with its phrase's gloss and trouble.
TEST(ReasonTable, WindowNotesAreTheReportsCauses) {
    ASSERT_EQ(KnownCauses().size(), kReasonPhrases.size());
    for (const CauseLook& look : kCauseLooks) {
        const std::string message =
            "<30>Mar 15 09:07:03 AP-1 02:1A:2B:3C:4D:5E@wlan1: disconnected, " +
            std::string(look.phrase);
        WirelessEvent event;
        ASSERT_TRUE(ParseEventLine(message, event)) << look.phrase;
        ASSERT_FALSE(event.ReasonNote.empty()) << look.phrase;
        const std::string line = ComposeEventLine("22.12.2026 8:09:06", event);
        Observation o;
        ASSERT_TRUE(Formats()[0].read(line, o)) << line;
        const KnownCause* known = FindKnownCause(DecodeToUtf8(o.cause, o.encoding));
        ASSERT_NE(known, nullptr) << look.phrase;
        EXPECT_EQ(known->gloss, look.gloss);
        EXPECT_EQ(known->trouble, look.trouble);
        EXPECT_EQ(known->colour, look.colour);
        EXPECT_EQ(IsTroubleCause(known->text), look.trouble);
    }
}

// Hand-made sequences through the rules, with what each event must come out as.
struct Step {
    int t;
    const char* client;  // "A", "B": two clients
    int point;
    char action;  // '+' connect, '-' disconnect, 'T' a trouble disconnect
    int from;     // the roam's origin, -1 none
    bool pingPong;
    bool late;
    int stickyAt;  // -1 none
    int left;      // the stay it ended, -1 none
    bool arrived;
};

struct RuleCase {
    const char* name;
    std::int64_t roamSeconds;
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> open;  // client (0 A, 1 B) and point present at the end
};

const std::vector<RuleCase> kRuleCases{
    {"MoveWhilePresentIsARoamAndTheOldPointLogsLate",
     60,
     {{0, "A", 1, '+', -1, false, false, -1, -1, true},
      {10, "A", 2, '+', 1, false, false, -1, 1, true},
      {12, "A", 1, '-', -1, false, true, -1, -1, false}},
     {{0, 2}}},
    {"ConnectWithinNAfterADisconnectIsARoamAndBackIsAPingPong",
     60,
     {{0, "A", 1, '+', -1, false, false, -1, -1, true},
      {5, "A", 1, '-', -1, false, false, -1, 1, false},
      {65, "A", 2, '+', 1, false, false, -1, -1, true},
      {100, "A", 1, '+', 2, true, false, -1, 2, true}},
     {{0, 1}}},
    {"ConnectLaterThanNIsNoRoam",
     30,
     {{0, "A", 1, '+', -1, false, false, -1, -1, true},
      {5, "A", 1, '-', -1, false, false, -1, 1, false},
      {36, "A", 2, '+', -1, false, false, -1, -1, true}},
     {{0, 2}}},
    {"TroubleThenAConnectElsewhereLaterThanNIsSticky",
     60,
     {{0, "A", 1, '+', -1, false, false, -1, -1, true},
      {5, "B", 1, '+', -1, false, false, -1, -1, true},
      {10, "A", 1, 'T', -1, false, false, -1, 1, false},
      {71, "A", 2, '+', -1, false, false, 1, -1, true},
      {80, "B", 1, 'T', -1, false, false, -1, 1, false},
      {90, "B", 1, '+', -1, false, false, -1, -1, true}},
     {{0, 2}, {1, 1}}},
    {"ReconnectAtTheSamePointIsNone",
     60,
     {{0, "A", 3, '+', -1, false, false, -1, -1, true},
      {1, "A", 3, '+', -1, false, false, -1, -1, false},
      {2, "A", 3, '-', -1, false, false, -1, 3, false},
      {3, "A", 3, '+', -1, false, false, -1, -1, true}},
     {{0, 3}}},
};

class RuleSequences : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleSequences, EachEventAsWorkedOut) {
    const RuleCase& c = GetParam();
    Rules rules(c.roamSeconds);
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const Step& s = c.steps[k];
        const std::size_t client = s.client[0] == 'A' ? 0 : 1;
        const Event e = rules.Apply(client, s.point,
                                    s.action == '+' ? EventKind::Connect : EventKind::Disconnect, 0,
                                    s.action == 'T', s.t);
        SCOPED_TRACE("step " + std::to_string(k));
        EXPECT_EQ(e.from, s.from);
        EXPECT_EQ(e.pingPong, s.pingPong);
        EXPECT_EQ(e.late, s.late);
        EXPECT_EQ(e.trouble, s.action == 'T');
        EXPECT_EQ(e.stickyAt, s.stickyAt);
        EXPECT_EQ(e.left, s.left);
        EXPECT_EQ(e.arrived, s.arrived);
    }
    std::vector<std::pair<int, int>> open;
    for (const OpenStay& stay : rules.OpenStays()) {
        open.emplace_back(static_cast<int>(stay.client), stay.point);
    }
    EXPECT_EQ(open, c.open);
}

INSTANTIATE_TEST_SUITE_P(Sequences, RuleSequences, ::testing::ValuesIn(kRuleCases),
                         ::vestrel::testing::CaseName());

// Hand-made sequences of the access points' own lines through the rules: radios, "roamed to",
// "connection lost" and signals. Points and radios are numbers here, as the reading gives them
// (radio 10 * p + k is the k-th radio of point p).
struct RawStep {
    int t;
    int client;
    char action;    // '+' connect, '-' disconnect, 'L' "connection lost", 'R' "roamed to"
    int radio;      // where it happened; for 'R' the radio it arrived at
    int fromRadio;  // 'R': the radio it left; else unused
    int signal;     // dBm, 0 for none
    // What the event must come out as.
    int from;  // the roam's origin point, -1 none
    bool pingPong;
    bool bandChange;
    bool late;
    bool trouble;
    bool weak;
    int stickyAt;  // -1 none
    int left;      // the stay it ended, -1 none
    bool arrived;
};

struct RawRuleCase {
    const char* name;
    int weakDbm;
    std::vector<RawStep> steps;
    std::vector<std::pair<int, int>> open;  // client and point present at the end
};

const std::vector<RawRuleCase> kRawRuleCases{
    // Presence said point 2 when the line named radio 31: the line decides, and point 2's
    // disconnect afterwards is late.
    {"RoamedToBetweenPointsIsARoamWhateverPresenceSaid",
     -75,
     {{0, 0, '+', 11, 0, -60, -1, false, false, false, false, false, -1, -1, true},
      {100, 0, 'R', 21, 11, -77, 1, false, false, false, false, true, -1, 1, true},
      {130, 0, 'R', 11, 31, -50, 3, false, false, false, false, false, -1, 2, true},
      {140, 0, '-', 21, 0, -70, -1, false, false, true, false, false, -1, -1, false}},
     {{0, 1}}},
    // Between two radios of one point: no roam, the stay goes on, the old radio logs late.
    {"RoamedToBetweenRadiosOfOnePointIsABandChange",
     -75,
     {{0, 0, '+', 11, 0, -60, -1, false, false, false, false, false, -1, -1, true},
      {50, 0, 'R', 12, 11, -50, -1, false, true, false, false, false, -1, -1, false},
      {55, 0, '-', 11, 0, -65, -1, false, false, true, false, false, -1, -1, false},
      {60, 0, 'L', 12, 0, -80, -1, false, false, false, true, true, -1, 1, false}},
     {}},
    // A connect at another radio of the point within N of leaving it, or while still on the
    // other radio, is a band change; later than N, or on the same radio, none.
    {"ReconnectingAtAnotherRadio",
     -75,
     {{0, 0, '+', 11, 0, -60, -1, false, false, false, false, false, -1, -1, true},
      {10, 0, '-', 11, 0, -60, -1, false, false, false, false, false, -1, 1, false},
      {12, 0, '+', 12, 0, -58, -1, false, true, false, false, false, -1, -1, true},
      {20, 0, '+', 12, 0, -58, -1, false, false, false, false, false, -1, -1, false},
      {30, 0, '-', 12, 0, -60, -1, false, false, false, false, false, -1, 1, false},
      {91, 0, '+', 11, 0, -61, -1, false, false, false, false, false, -1, -1, true},
      {95, 0, '+', 12, 0, -62, -1, false, true, false, false, false, -1, -1, false},
      {96, 0, '-', 11, 0, -62, -1, false, false, true, false, false, -1, -1, false}},
     {{0, 1}}},
    // "connection lost" is trouble only below the threshold (-75 itself is not below), and then
    // may begin a sticky episode; without a signal it is none. A weak arrival is any arrival
    // below the threshold.
    {"WeakAndStrongConnectionLost",
     -75,
     {{0, 0, '+', 11, 0, -60, -1, false, false, false, false, false, -1, -1, true},
      {10, 0, 'L', 11, 0, -75, -1, false, false, false, false, false, -1, 1, false},
      {1000, 0, '+', 21, 0, -81, -1, false, false, false, false, true, -1, -1, true},
      {1010, 0, 'L', 21, 0, -76, -1, false, false, false, true, true, -1, 2, false},
      {1100, 0, '+', 11, 0, -60, -1, false, false, false, false, false, 2, -1, true},
      {1200, 0, 'L', 11, 0, 0, -1, false, false, false, false, false, -1, 1, false},
      // Another client's late "connection lost", weak as it is, is no trouble.
      {1300, 1, '+', 21, 0, -60, -1, false, false, false, false, false, -1, -1, true},
      {1301, 1, '+', 31, 0, -60, 2, false, false, false, false, false, -1, 2, true},
      {1302, 1, 'L', 21, 0, -90, -1, false, false, true, false, false, -1, -1, false}},
     {{1, 3}}},
    // --weak-dbm -70: -72 is weak.
    {"TheThresholdIsTheOptions",
     -70,
     {{0, 0, '+', 11, 0, -72, -1, false, false, false, false, true, -1, -1, true},
      {10, 0, 'L', 11, 0, -72, -1, false, false, false, true, true, -1, 1, false}},
     {}},
    // A "roamed to" is the client's next event: back within N is a ping-pong, and one more than
    // N after a weak drop elsewhere ends a sticky episode.
    {"RoamedToInPingPongsAndStickyEpisodes",
     -75,
     {{0, 0, 'R', 21, 11, -60, 1, false, false, false, false, false, -1, -1, true},
      {30, 0, 'R', 11, 21, -60, 2, true, false, false, false, false, -1, 2, true},
      {40, 0, 'L', 11, 0, -85, -1, false, false, false, true, true, -1, 1, false},
      {400, 0, 'R', 22, 12, -70, 1, false, false, false, false, false, 1, -1, true}},
     {{0, 2}}},
};

class RawRuleSequences : public ::testing::TestWithParam<RawRuleCase> {};

TEST_P(RawRuleSequences, EachEventAsWorkedOut) {
    const RawRuleCase& c = GetParam();
    Rules rules(60, c.weakDbm);
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const RawStep& step = c.steps[k];
        Sighting s;
        s.client = static_cast<std::size_t>(step.client);
        s.radio = step.radio;
        s.point = step.radio / 10;
        s.kind = step.action == '+'   ? EventKind::Connect
                 : step.action == 'R' ? EventKind::Roamed
                                      : EventKind::Disconnect;
        s.connectionLost = step.action == 'L';
        if (step.signal != 0) s.signal = step.signal;
        if (step.action == 'R') {
            s.fromRadio = step.fromRadio;
            s.fromPoint = step.fromRadio / 10;
        }
        s.t = step.t;
        const Event e = rules.Apply(s);
        SCOPED_TRACE("step " + std::to_string(k));
        EXPECT_EQ(e.point, s.point);
        EXPECT_EQ(e.radio, s.radio);
        EXPECT_EQ(e.signal, s.signal);
        EXPECT_EQ(e.from, step.from);
        EXPECT_EQ(e.pingPong, step.pingPong);
        EXPECT_EQ(e.bandChange, step.bandChange);
        EXPECT_EQ(e.late, step.late);
        EXPECT_EQ(e.trouble, step.trouble);
        EXPECT_EQ(e.weak, step.weak);
        EXPECT_EQ(e.stickyAt, step.stickyAt);
        EXPECT_EQ(e.left, step.left);
        EXPECT_EQ(e.arrived, step.arrived);
    }
    std::vector<std::pair<int, int>> open;
    for (const OpenStay& stay : rules.OpenStays()) {
        open.emplace_back(static_cast<int>(stay.client), stay.point);
    }
    EXPECT_EQ(open, c.open);
}

INSTANTIATE_TEST_SUITE_P(Sequences, RawRuleSequences, ::testing::ValuesIn(kRawRuleCases),
                         ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel::report
