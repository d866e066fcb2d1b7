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

// A sample line of a format and what it must give; `host` empty: no event line.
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
                     Stamp({22, 12, 2026}, '.', 8, 9, 6)});
        s.push_back({"VestrelDisconnectWithNote", "vestrel",
                     ComposeEventLine("12/22/2026 9:07:03 PM",
                                      {"AP-2", "02:1A:2B:3C:4D:5E", "disconnected", kWeakNote}),
                     "AP-2", "02:1A:2B:3C:4D:5E", EventKind::Disconnect, kWeakText, 0,
                     Stamp({12, 22, 2026}, '/', 21, 7, 3)});
        // The unfinished start of another line glued in front.
        s.push_back({"VestrelGlued", "vestrel",
                     "22.12.2026 8:0" +
                         ComposeEventLine("2026-12-22 08:09:07", {"AP-1", "AA", "connected", ""}),
                     "AP-1", "AA", EventKind::Connect, "", 1, Stamp({2026, 12, 22}, '-', 8, 9, 7)});
        s.push_back(
            {"VestrelJunk", "vestrel", "no event here", "", "", EventKind::Connect, "", 0, {}});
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
    ASSERT_EQ(read, !c.host.empty());
    if (!read) {
        EXPECT_EQ(format->sniff(std::vector<std::string>{c.line}), 0);
        return;
    }
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.mac, c.mac);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.cause, c.cause);
    EXPECT_EQ(o.gluedLines, c.gluedLines);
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
        for (const Sample& s : Samples()) events += s.format == f.name && !s.host.empty();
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

}  // namespace
}  // namespace vestrel::report
