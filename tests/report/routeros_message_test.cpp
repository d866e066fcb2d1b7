// RouterOS's client lines read by their verbs: every published line of routeros-lines.tsv as the
// kind its row names, the fields of the shapes that differ (RouterOS 6 and 7, CAPsMAN names with
// spaces and an SSID, masked MACs, CAPsMAN's own lines), and the points and bands the radios'
// names tell, with the --points file over them.
#include "report/routeros_message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/causes.h"
#include "report/collector_formats.h"
#include "tests/support/case_name.h"

namespace vestrel::report {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Turns a parse result into the word the tables below use for it, so a test compares plain
// strings. An empty result, a line that is no client event, becomes "other".
std::string KindOf(const std::optional<ClientLine>& line) {
    if (!line) return "other";
    switch (line->verb) {
        case ClientVerb::Connect:
            return "connect";
        case ClientVerb::Disconnect:
            return "disconnect";
        case ClientVerb::Roamed:
            return "roam";
    }
    // Reached when the verb is none of the three above. "?" matches no kind used in the tables, so
    // a verb added without its word here fails its test instead of passing as something else.
    return "?";
}

// The message of a line as a copy kept it: through the first collector envelope that reads it,
// else the line itself (a message copied alone).
std::string MessageOf(const std::string& line) {
    // The order decides: the first format whose envelope reads the line is taken, so a line that
    // two formats could read goes to the earlier one.
    static constexpr CollectorFormat kTried[] = {
        CollectorFormat::RouterosLog, CollectorFormat::Journald, CollectorFormat::JournaldIso,
        CollectorFormat::RsyslogIso,  CollectorFormat::Datagram, CollectorFormat::Kiwi,
        CollectorFormat::Rsyslog};
    // Both are reused across the attempts and end with this function. The message is therefore
    // returned as a std::string copy, made while the line, the envelope and the scratch buffer are
    // still alive.
    Envelope envelope;
    std::string scratch;
    for (CollectorFormat format : kTried) {
        if (ReadEnvelope(format, line, envelope, scratch)) return std::string(envelope.message);
    }
    return line;
}

// Runs the table through the same two steps for each row: MessageOf strips the collector's
// envelope, then ReadClientLine reads what is left. Column 0 is the line, column 2 the expected
// kind and column 3 the expected reason; column 1, the source, is not looked at.
TEST(PublishedLines, EachReadsAsTheKindItsRowNames) {
    std::ifstream file(std::string(VESTREL_REPORT_DATA) + "/routeros-lines.tsv");
    ASSERT_TRUE(file) << "routeros-lines.tsv";
    std::string row;
    ASSERT_TRUE(std::getline(file, row));
    // The first 22 characters are "line", "source", "kind" and the start of "reason" with their
    // tabs, which is enough to show that the columns used below stand where the indexes expect
    // them. A shorter header gives a shorter substr and fails here without throwing.
    ASSERT_EQ(row.substr(0, 22), "line\tsource\tkind\treaso");
    int rows = 0;
    int clients = 0;
    while (std::getline(file, row)) {
        std::vector<std::string> fields;
        std::stringstream cells(row);
        // getline gives no cell after a trailing tab, so a row that ends with the tab after its
        // kind yields three fields, not four with an empty last one. Empty cells in the middle are
        // kept, so the column numbers hold.
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        ASSERT_GE(fields.size(), 3u) << row;
        ++rows;
        // Held in a variable for the whole turn of the loop, so a result that views into the
        // message stays valid through the checks below.
        const std::string message = MessageOf(fields[0]);
        const auto line = ReadClientLine(message);
        EXPECT_EQ(KindOf(line), fields[2]) << fields[0];
        if (line) ++clients;
        if (line && line->verb == ClientVerb::Disconnect) {
            // A missing fourth cell means that no reason is expected. The reason is compared for
            // disconnects alone; on other rows that column goes unchecked.
            EXPECT_EQ(line->reason, fields.size() > 3 ? fields[3] : "") << fields[0];
        }
    }
    // Fixed totals make a table that was cut short fail, where the loop alone would pass on the
    // rows it found. With 30 client lines, the other 42 rows must read as "other". A row added to
    // the table changes the first number, and the second too if it is a client line.
    EXPECT_EQ(rows, 72);
    EXPECT_EQ(clients, 30);  // 10 connects, 15 disconnects, 5 roams
}

// One message and what must be read from it. For kind "other" the remaining columns are
// placeholders that the test does not reach. A cause of -1 stands for no known cause, and an empty
// signal for a line that gives no usable strength.
struct MessageCase {
    const char* name;
    const char* message;
    const char* kind;
    const char* mac;
    const char* interface;
    const char* target;  // "MAC@interface"
    const char* reason;
    int cause;
    std::optional<int> signal;
};

class ClientLines : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ClientLines, ReadByTheirVerbs) {
    const MessageCase& c = GetParam();
    const auto line = ReadClientLine(c.message);
    // Has to be an ASSERT and come first: it stops the test on a wrong kind, and with the return
    // below it guarantees that the result holds a value before it is dereferenced.
    ASSERT_EQ(KindOf(line), c.kind);
    if (!line) return;
    EXPECT_EQ(line->mac, c.mac);
    EXPECT_EQ(line->interface, c.interface);
    // Joins the target into one string to compare with the single column. The "@" is added when
    // there is a target MAC, so a line without a target gives "" and not a lone "@".
    EXPECT_EQ(std::string(line->targetMac) + (line->targetMac.empty() ? "" : "@") +
                  std::string(line->targetInterface),
              c.target);
    EXPECT_EQ(line->reason, c.reason);
    EXPECT_EQ(line->cause, c.cause);
    EXPECT_EQ(line->signal, c.signal);
}

// Some rows pin a rule by a small detail. The reason ending in "(3) " loses its trailing space and
// keeps its inner colon; "signal strength 41" is present but positive, so the signal stays empty;
// "too weak signal, request to disconnect" keeps both phrases as its reason while its cause, 4,
// comes from the last one.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClientLines,
    ::testing::Values(
        MessageCase{"Ros6Connect", "wireless,info 00:80:48:41:AF:2A@wlan1: connected", "connect",
                    "00:80:48:41:AF:2A", "wlan1", "", "", -1, std::nullopt},
        MessageCase{"Ros6ReasonWithColon",
                    "wireless,info 0C:B3:19:29:08:13@wlan1_My_Companys_Name: disconnected, "
                    "received deauth: sending station leaving (3) ",
                    "disconnect", "0C:B3:19:29:08:13", "wlan1_My_Companys_Name", "",
                    "received deauth: sending station leaving (3)", 1, std::nullopt},
        MessageCase{"WinBoxTopicsWithSpace",
                    "wireless, info A6:CE:45:00:11:93@wlan2: disconnected, extensive data loss, "
                    "signal strength -62",
                    "disconnect", "A6:CE:45:00:11:93", "wlan2", "", "extensive data loss", 7, -62},
        MessageCase{"KeyTimeout",
                    "BE:1A:C2:58:95:F0@wlan2: disconnected, group key exchange timeout, signal "
                    "strength -42",
                    "disconnect", "BE:1A:C2:58:95:F0", "wlan2", "", "group key exchange timeout", 2,
                    -42},
        MessageCase{"Ros7ConnectionLost",
                    "wireless,info 70:31:7F:DE:D9:E2@Wifi-AP1 disconnected, connection lost, "
                    "signal strength -88",
                    "disconnect", "70:31:7F:DE:D9:E2", "Wifi-AP1", "", "connection lost", -1, -88},
        MessageCase{"Ros7Roamed",
                    "wireless,info F8:4D:89:92:04:06@Wifi-AP1 roamed to "
                    "F8:4D:89:92:04:06@Wifi-AP2, signal strength -77",
                    "roam", "F8:4D:89:92:04:06", "Wifi-AP1", "F8:4D:89:92:04:06@Wifi-AP2", "", -1,
                    -77},
        MessageCase{"CapsmanNamesWithSpaces",
                    "wireless,info 10:32:1E:5C:D4:40@2G-Living room wAP ac2 roamed to "
                    "10:32:1E:5C:D4:40@2G-Hall cAP ac2, signal strength -55",
                    "roam", "10:32:1E:5C:D4:40", "2G-Living room wAP ac2",
                    "10:32:1E:5C:D4:40@2G-Hall cAP ac2", "", -1, -55},
        MessageCase{"PositiveSignalIsUnknown",
                    "10:32:1E:5C:D4:40@2G-Hall cAP ac2 roamed to 10:32:1E:5C:D4:40@2G-Living "
                    "room wAP ac2, signal strength 41",
                    "roam", "10:32:1E:5C:D4:40", "2G-Hall cAP ac2",
                    "10:32:1E:5C:D4:40@2G-Living room wAP ac2", "", -1, std::nullopt},
        MessageCase{"SsidSuffix",
                    "D6:E0:17:43:FF:14@wifi-legacy-left-ap-001-main-5g(MySSIDName) connected, "
                    "signal strength -75",
                    "connect", "D6:E0:17:43:FF:14", "wifi-legacy-left-ap-001-main-5g(MySSIDName)",
                    "", "", -1, -75},
        MessageCase{"MaskedMac",
                    "0C:C6:FD:XX:XX:XX@distant-AP-wifi-5G disconnected, connection lost, signal "
                    "strength -92",
                    "disconnect", "0C:C6:FD:XX:XX:XX", "distant-AP-wifi-5G", "", "connection lost",
                    -1, -92},
        MessageCase{"LoggingPrefix",
                    "wireless,info mikrotik2: 00:11:22:33:44:66@wl2-guest: connected, signal "
                    "strength -36",
                    "connect", "00:11:22:33:44:66", "wl2-guest", "", "", -1, -36},
        MessageCase{"DashedMacWifiTopic", "wifi,info 00-11-22-33-44-66@wifi1 connected", "connect",
                    "00-11-22-33-44-66", "wifi1", "", "", -1, std::nullopt},
        MessageCase{"OperatorLastPhraseWins",
                    "AA:BB:CC:DD:EE:FF@wlan1: disconnected, too weak signal, request to "
                    "disconnect",
                    "disconnect", "AA:BB:CC:DD:EE:FF", "wlan1", "",
                    "too weak signal, request to disconnect", 4, std::nullopt},
        MessageCase{"ReconnectingIsNoEvent",
                    "wireless,info 10:32:1E:5C:D4:40@2G-Living room wAP ac2 reconnecting, signal "
                    "strength -61",
                    "other", "", "", "", "", -1, std::nullopt},
        MessageCase{"DisassociatedBeforeConnectedIsNoEvent",
                    "F8:4D:89:92:04:06@Wifi-AP1 disassociated, connected to other interface, "
                    "signal strength -83",
                    "other", "", "", "", "", -1, std::nullopt},
        MessageCase{"CapJoiningCapsman", "caps,info connected to ax2@04:F4:1C:34:81:DD%*7", "other",
                    "", "", "", "", -1, std::nullopt},
        MessageCase{"CapJoinedWithoutTopics", "axl@48:A9:8A:A8:59:8C%*9 joined", "other", "", "",
                    "", "", -1, std::nullopt},
        MessageCase{"OtherTopicWithClientText", "system,info 00:80:48:41:AF:2A@wlan1: connected",
                    "other", "", "", "", "", -1, std::nullopt},
        MessageCase{"NoInterface", "00:80:48:41:AF:2A@ connected", "other", "", "", "", "", -1,
                    std::nullopt},
        MessageCase{"RoamWithoutTarget", "00:80:48:41:AF:2A@wlan1 roamed to somewhere", "other", "",
                    "", "", "", -1, std::nullopt}),
    CaseName());

TEST(Causes, ReasonsReadAsTheWindowsNotes) {
    const auto gloss = [](std::string_view reason) {
        const int row = CauseOfReason(reason);
        // The sign is tested before the cast: -1 turned into a size_t would be a huge index, far
        // past the end of the table.
        return row < 0 ? std::string_view{} : KnownCauses()[static_cast<std::size_t>(row)].gloss;
    };
    EXPECT_EQ(gloss("too weak signal"), "weak signal");
    // The known phrase may stand inside a longer reason: here it has "received disassoc:" before
    // it and a code in brackets after it.
    EXPECT_EQ(gloss("received disassoc: sending station leaving (8)"), "the client left");
    EXPECT_EQ(gloss("unicast key exchange timeout"), "key exchange timeout");
    EXPECT_EQ(gloss("connection lost"), "");
    // The highest row wins, as in the window's parser.
    EXPECT_EQ(gloss("too weak signal, extensive data loss"), "data loss");
}

// A radio as the log names it, by host and interface, then the access point and band to be told
// from them. An empty band means that the name does not tell one.
struct RadioCase {
    const char* name;
    const char* host;
    const char* interface;
    const char* point;
    const char* band;
};

class Radios : public ::testing::TestWithParam<RadioCase> {};

// The point is worked out from host and interface together, the band from the interface alone, so
// the host's name has no say in the band.
TEST_P(Radios, NameTheirPointAndBand) {
    const RadioCase& c = GetParam();
    EXPECT_EQ(PointOfRadio(c.host, c.interface), c.point);
    EXPECT_EQ(BandName(BandOfInterface(c.interface)), c.band);
}

// Plain names such as "wlan1" say nothing of a place, so the host becomes the point; other names
// stand for themselves and the host is ignored. A band word at either end is cut off with its
// mark: "5G-cAP-Hall" gives "cAP-Hall" and 5. An SSID in brackets goes too, so "-5g" before it
// still counts as the end. "5G" alone is kept whole, since cutting it would leave no name, and
// "cap5G" has no mark beside its band word.
INSTANTIATE_TEST_SUITE_P(
    Names, Radios,
    ::testing::Values(RadioCase{"PlainWlan", "AP-Hall", "wlan1", "AP-Hall", ""},
                      RadioCase{"PlainWifi", "AP-Hall", "wifi2", "AP-Hall", ""},
                      RadioCase{"PlainWlGuest", "AP-Hall", "wl2-guest", "AP-Hall", ""},
                      RadioCase{"NoInterface", "AP-Hall", "", "AP-Hall", ""},
                      RadioCase{"BandFirst", "Router", "5G-cAP-Hall", "cAP-Hall", "5"},
                      RadioCase{"BandFirstSpaces", "Router", "2G-Living room wAP ac2",
                                "Living room wAP ac2", "2.4"},
                      RadioCase{"BandLastSsid", "Router",
                                "wifi-legacy-left-ap-001-main-5g(MySSIDName)",
                                "wifi-legacy-left-ap-001-main", "5"},
                      RadioCase{"BandLastUnderscore", "Router", "Office_2.4GHz", "Office", "2.4"},
                      RadioCase{"BandSixSpace", "Router", "Attic 6GHz", "Attic", "6"},
                      RadioCase{"BandWordInsideStays", "Router", "cap-5G-hall", "cap-5G-hall", ""},
                      RadioCase{"BandWordAloneStays", "Router", "5G", "5G", ""},
                      RadioCase{"NoBand", "Router", "Wifi-AP1", "Wifi-AP1", ""},
                      RadioCase{"PlainNameWithinWord", "Router", "wlanA", "wlanA", ""},
                      RadioCase{"BandNotBesideMark", "Router", "cap5G", "cap5G", ""}),
    CaseName());

// The text mixes a comment, a blank line, spaces, tabs and a CRLF ending. Six lines make four
// rules, which keep their order in the file, so rules[3] comes from the sixth line with the white
// space around its name and point removed.
TEST(PointsFile, RulesReadInOrderAndFirstMatchWins) {
    const PointsFile file = ReadPointsFile(
        "# site of the Hall\n"
        "\n"
        "  5G-cAP-* = Hall \n"
        "Router = Controller\n"
        "*guest* = Guest wing\n"
        "\tAP-1\t=\tFirst floor\r\n");
    ASSERT_FALSE(file.error);
    // Asserted before the indexing below, which would otherwise read past the end if a rule were
    // lost.
    ASSERT_EQ(file.rules.size(), 4u);
    EXPECT_EQ(file.rules[0].pattern, "5G-cAP-*");
    EXPECT_EQ(file.rules[0].point, "Hall");
    EXPECT_EQ(file.rules[3].pattern, "AP-1");
    EXPECT_EQ(file.rules[3].point, "First floor");

    EXPECT_EQ(MapPoint(file.rules, "Router", "5G-cAP-Hall"), "Hall");  // interface before host
    // No pattern fits this interface, since the first rule wants "5G-" and not "2G-", so the
    // host's rule gives the point.
    EXPECT_EQ(MapPoint(file.rules, "Router", "2G-cAP-Hall"), "Controller");
    // Two rules fit: "*guest*" by the interface and "AP-1" by the host. The guest rule stands
    // earlier in the file and also matches the interface, so the radio is not put on the first
    // floor.
    EXPECT_EQ(MapPoint(file.rules, "AP-1", "wl2-guest"), "Guest wing");
    EXPECT_EQ(MapPoint(file.rules, "AP-1", "wlan1"), "First floor");
    // Without a match the answer is empty rather than the host's name, so a caller can tell "no
    // rule" from a mapped point.
    EXPECT_EQ(MapPoint(file.rules, "AP-2", "wlan1"), std::nullopt);
}

TEST(PointsFile, ErrorsNameTheirLine) {
    struct Bad {
        const char* text;
        int line;
        const char* error;
    };
    for (const Bad& b : {Bad{"a = b\nno equals here\n", 2, "no \"=\" between a name and its point"},
                         Bad{"# c\n\n = b\n", 3, "no interface or host before \"=\""},
                         Bad{"a = b\nc = b\n\nd =  \n", 4, "no point name after \"=\""}}) {
        const PointsFile file = ReadPointsFile(b.text);
        ASSERT_TRUE(file.error) << b.text;
        EXPECT_EQ(file.error->line, b.line) << b.text;
        EXPECT_EQ(file.error->text, b.error) << b.text;
    }
}

// A pattern has to cover the whole name, with "*" standing for any run of bytes, the empty run
// included. In "a*c*e" against "abcde" the stars take "b" and "d"; against "abcdf" no "e" is left
// to end on.
TEST(PointsFile, WildcardsMatchRunsOfBytes) {
    EXPECT_TRUE(MatchesPattern("*", ""));
    EXPECT_TRUE(MatchesPattern("*", "anything"));
    EXPECT_TRUE(MatchesPattern("a*c*e", "abcde"));
    EXPECT_TRUE(MatchesPattern("a*e", "ae"));
    EXPECT_TRUE(MatchesPattern("*Hall", "5G-cAP-Hall"));
    // The text after the last star must reach the end of the name, and the "2" is left over here.
    EXPECT_FALSE(MatchesPattern("*Hall", "5G-cAP-Hall2"));
    EXPECT_FALSE(MatchesPattern("a*c*e", "abcdf"));
    // Letters are compared by case, so a points file has to spell names as the log does.
    EXPECT_FALSE(MatchesPattern("hall", "Hall"));
    EXPECT_TRUE(MatchesPattern("a**b", "axxb"));
}

}  // namespace
}  // namespace vestrel::report
