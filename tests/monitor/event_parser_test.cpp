#include "monitor/event_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

// The eight notes as Windows-1251 bytes, written out here on their own.
constexpr const char* kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
constexpr const char* kClientLeft =
    " - \xCA\xEB\xE8\xE5\xED\xF2 \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF.";
constexpr const char* kKeyTimeout =
    " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF.";
constexpr const char* kKeyFailed =
    " - \xCE\xF8\xE8\xE1\xEA\xE0 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF.";
constexpr const char* kByOperator =
    " - \xCE\xF2\xEA\xEB\xFE\xF7\xE8\xEB \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0.";
constexpr const char* kPointSetup = " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF2\xEE\xF7\xEA\xE8.";
constexpr const char* kSignalSetup =
    " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF1\xE8\xE3\xED\xE0\xEB\xE0.";
constexpr const char* kDataLoss = " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.";

constexpr const char* kHead = "<30>Mar 15 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: ";

struct Case {
    const char* name;
    std::string text;
    bool recognised;
    const char* point;
    const char* mac;
    const char* action;
    const char* note;
};

// Cases show by name in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Head(const std::string& tail) { return kHead + tail; }

class ParseEventLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseEventLineTest, GivesFieldsAndFlag) {
    const Case& c = GetParam();
    WirelessEvent event;
    EXPECT_EQ(ParseEventLine(c.text, event), c.recognised);
    EXPECT_EQ(event.PointName, c.point);
    EXPECT_EQ(event.ClientMac, c.mac);
    EXPECT_EQ(event.Action, c.action);
    EXPECT_EQ(event.ReasonNote, c.note);
}

const Case kCases[] = {
    {"WorkedExample", Head("disconnected, extensive data loss"), true, "AP-Hall",
     "02:1A:2B:3C:4D:5E", "disconnected", kDataLoss},
    {"WorkedExampleConnected", Head("connected"), true, "AP-Hall", "02:1A:2B:3C:4D:5E", "connected",
     ""},
    {"EmptyText", "", false, "", "", "", ""},
    {"OneWord", "word", false, "", "", "", ""},
    {"ColonOnly", ":", false, "", "", "", ""},
    // The colon stays at the front of W; with no space after it, it ends up in the client text.
    {"ColonStaysInFront", "<30>AP:mac@connected", true, "", ":mac", "connected", ""},
    // Without a colon the first word is dropped from the text's own start.
    {"NoColon", "first AP-Hall 02-1A@wlan1 connected", true, "AP-Hall", "02-1A", "connected", ""},
    // Without "@" the next word is still dropped, so the action can still be found...
    {"NoAtSign", "<30>Mar 15 09:07:03 AP-Hall wlan1: connected", true, "AP-Hall", "", "connected",
     ""},
    // ...or be shifted out of place.
    {"NoAtSignShiftsAction", "<30>Mar 15 09:07:03 AP-Hall 02-1A wlan1: connected", false, "AP-Hall",
     "", "", ""},
    {"SecondAtSignStaysInInterface", "<30>Mar 15 09:07:03 AP-Hall mac@wl@an1: connected", true,
     "AP-Hall", "mac", "connected", ""},
    // No space after "@": W keeps the action word at its front.
    {"ActionRightAfterAtSign", "<30>Mar 15 09:07:03 AP-Hall 02-1A@connected", true, "AP-Hall",
     "02-1A", "connected", ""},
    // A second space right after the first word: the point is empty and only that space goes.
    {"DoubledSpaceGivesEmptyPoint", "<30>Mar 15 09:07:03  AP-Hall 02-1A@wlan1: connected", true, "",
     "AP-Hall 02-1A", "connected", ""},
    // A space inside the interface word shifts the action out of place.
    {"SpaceInsideInterface", "<30>Mar 15 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan 1: connected",
     false, "AP-Hall", "02:1A:2B:3C:4D:5E", "", ""},
    {"ConnectedFollowedByLetters", Head("connectedness"), true, "AP-Hall", "02:1A:2B:3C:4D:5E",
     "connected", ""},
    {"DisconnectedAtLineEnd", Head("disconnected\r\n"), true, "AP-Hall", "02:1A:2B:3C:4D:5E",
     "disconnected", ""},
    {"CapitalConnected", Head("Connected"), false, "AP-Hall", "02:1A:2B:3C:4D:5E", "", ""},
    {"CapitalDisconnected", Head("DISCONNECTED"), false, "AP-Hall", "02:1A:2B:3C:4D:5E", "", ""},
    {"ShorterThanActionWord", Head("connecte"), false, "AP-Hall", "02:1A:2B:3C:4D:5E", "", ""},
    {"ActionNotAtFront", Head("now connected"), false, "AP-Hall", "02:1A:2B:3C:4D:5E", "", ""},
    {"ConnectedWithReason", Head("connected, too weak signal"), true, "AP-Hall",
     "02:1A:2B:3C:4D:5E", "connected", kWeakSignal},
    // The reason step runs for every text, recognised or not.
    {"ReasonWithoutAction", Head("registered, key exchange failed"), false, "AP-Hall",
     "02:1A:2B:3C:4D:5E", "", kKeyFailed},
    // The later row of the table wins, whatever the order in the text.
    {"TimeoutAndDataLoss", Head("disconnected, key exchange timeout, extensive data loss"), true,
     "AP-Hall", "02:1A:2B:3C:4D:5E", "disconnected", kDataLoss},
    {"DataLossBeforeTimeout", Head("disconnected, extensive data loss, key exchange timeout"), true,
     "AP-Hall", "02:1A:2B:3C:4D:5E", "disconnected", kDataLoss},
    {"WeakSignalAndOperator", Head("disconnected, request to disconnect, too weak signal"), true,
     "AP-Hall", "02:1A:2B:3C:4D:5E", "disconnected", kByOperator},
    // Phrases in the part that was cut away before the action word are not looked at.
    {"ReasonBeforeColon", "extensive data loss: AP-Hall 02-1A@wlan1: disconnected", true, "AP-Hall",
     "02-1A", "disconnected", ""},
    {"ReasonInPointName", "<30>Mar 15 09:07:03 disabling 02-1A@wlan1: disconnected", true,
     "disabling", "02-1A", "disconnected", ""},
    {"ReasonCaseSensitive", Head("disconnected, Extensive Data Loss"), true, "AP-Hall",
     "02:1A:2B:3C:4D:5E", "disconnected", ""},
    {"HighBytesKept", "<30>Mar 15 09:07:03 \xD2\xEE\xF7\xEA\xE0 aB:cD@wlan1: connected", true,
     "\xD2\xEE\xF7\xEA\xE0", "aB:cD", "connected", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, ParseEventLineTest, ::testing::ValuesIn(kCases),
                         ::vestrel::testing::CaseName());

TEST(ParseEventLineReasons, EachRowGivesItsNote) {
    const struct {
        const char* phrase;
        const char* note;
    } rows[] = {
        {"too weak signal", kWeakSignal},       {"sending station leaving", kClientLeft},
        {"key exchange timeout", kKeyTimeout},  {"key exchange failed", kKeyFailed},
        {"request to disconnect", kByOperator}, {"disabling", kPointSetup},
        {"access-list changed", kSignalSetup},  {"extensive data loss", kDataLoss},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.phrase);
        WirelessEvent event;
        EXPECT_TRUE(ParseEventLine(Head(std::string("disconnected, ") + row.phrase), event));
        EXPECT_EQ(event.ReasonNote, row.note);
    }
}

TEST(ParseEventLineReset, NothingCarriesOverToTheNextText) {
    WirelessEvent event;
    ASSERT_TRUE(ParseEventLine(Head("disconnected, extensive data loss"), event));
    EXPECT_FALSE(ParseEventLine("unrelated", event));
    EXPECT_EQ(event.PointName, "");
    EXPECT_EQ(event.ClientMac, "");
    EXPECT_EQ(event.Action, "");
    EXPECT_EQ(event.ReasonNote, "");
}

}  // namespace
}  // namespace vestrel
