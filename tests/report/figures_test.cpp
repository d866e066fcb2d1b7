// The report's figures on small files made by hand, with the answers worked out here: presence and
// peaks, roams and ping-pongs, time connected, the odd lines, spellings of one name, the buckets.
#include "report/figures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "monitor/event_line.h"
#include "tests/report/run_report.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

// Windows-1251 notes as the writer appends them.
const std::string kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
const std::string kDataLoss = " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.";
// The same texts as the figures give them, in UTF-8.
const std::string kWeakSignalText = "Слабый сигнал";
const std::string kDataLossText = "Потеря данных";

// A line of 22.12.2026 at `time`, as the writer composes it.
std::string Connect(const char* time, const std::string& mac, const std::string& point) {
    return ComposeEventLine("22.12.2026 "s + time, {point, mac, "connected", ""});
}
std::string Disconnect(const char* time, const std::string& mac, const std::string& point,
                       const std::string& note = "") {
    return ComposeEventLine("22.12.2026 "s + time, {point, mac, "disconnected", note});
}

class FiguresTest : public ::testing::Test {
protected:
    Figures Read(const std::vector<std::string>& lines, const ReportOptions& options = {}) {
        return ReadFileLines(dir_, lines, options);
    }
    Figures ReadBytes(const std::string& bytes, const ReportOptions& options = {}) {
        return ReadFileBytes(dir_, bytes, options);
    }
    static const PointFigures& Point(const Figures& f, const std::string& name) {
        return PointNamed(f, name);
    }
    static LocalSeconds At(int h, int m, int s) { return FromCivil(2026, 12, 22, h, m, s); }

    testing::TempDir dir_;
};

const std::string kA = "02:00:00:00:00:0A";
const std::string kB = "02:00:00:00:00:0B";
const std::string kC = "02:00:00:00:00:0C";

TEST_F(FiguresTest, PresencePeaksAndCauses) {
    const Figures f = Read({
        Connect("10:00:00", kA, "P1"),                  // P1: 1
        Connect("10:00:10", kB, "P1"),                  // P1: 2
        Connect("10:00:20", kC, "P1"),                  // P1: 3, the peak
        Disconnect("10:05:00", kA, "P1", kWeakSignal),  // P1: 2; trouble
        Connect("10:06:00", kB, "P2"),     // a roam P1→P2, however long B stayed. P1: 1, P2: 1
        Disconnect("10:06:30", kC, "P2"),  // C is at P1: a late disconnect, C stays at P1
        Connect("10:10:00", kA, "P1"),     // P1: 2, the last stamp; back where it dropped
    });
    EXPECT_EQ(f.lines, 7);
    EXPECT_EQ(f.skipped, 0);
    EXPECT_EQ(f.events, 7);
    EXPECT_EQ(f.clients, 3);
    EXPECT_EQ(f.first, At(10, 0, 0));
    EXPECT_EQ(f.last, At(10, 10, 0));
    ASSERT_EQ(f.points.size(), 2u);

    const PointFigures& p1 = f.points[0];
    EXPECT_EQ(p1.name, "P1");
    EXPECT_EQ(p1.connects, 4);
    EXPECT_EQ(p1.disconnects, 1);
    EXPECT_EQ(p1.trouble, 1);
    ASSERT_EQ(p1.causes.size(), 1u);
    EXPECT_EQ(p1.causes[0].cause, kWeakSignalText);
    EXPECT_EQ(p1.causes[0].count, 1);
    EXPECT_EQ(p1.peak, 3);
    EXPECT_EQ(p1.peakAt, At(10, 0, 20));
    // 1 client for 10 s, 2 for 10 s, 3 for 280 s, 2 for 60 s, 1 (C) for 240 s.
    EXPECT_EQ(p1.presenceSeconds, 10 + 20 + 840 + 120 + 240);

    const PointFigures& p2 = f.points[1];
    EXPECT_EQ(p2.connects, 1);
    EXPECT_EQ(p2.disconnects, 1);  // named by C's late disconnect
    EXPECT_EQ(p2.late, 1);
    EXPECT_EQ(p2.trouble, 0);
    ASSERT_EQ(p2.causes.size(), 1u);
    EXPECT_EQ(p2.causes[0].cause, "");
    EXPECT_EQ(p2.peak, 1);
    EXPECT_EQ(p2.peakAt, At(10, 6, 0));
    EXPECT_EQ(p2.presenceSeconds, 240);  // B, to the last stamp

    ASSERT_EQ(f.roams.size(), 1u);
    EXPECT_EQ(f.roams[0].from, 0u);
    EXPECT_EQ(f.roams[0].to, 1u);
    EXPECT_EQ(f.pingPong, 0);
    EXPECT_EQ(f.late, 1);
    EXPECT_EQ(f.trouble, 1);

    // The clients with most events first, then by MAC; time connected follows presence.
    ASSERT_EQ(f.busiest.size(), 3u);
    EXPECT_EQ(f.busiest[0].mac, kA);
    EXPECT_EQ(f.busiest[0].events, 3);
    EXPECT_EQ(f.busiest[0].pointsVisited, 1u);
    EXPECT_EQ(f.busiest[0].secondsAt,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 300}}));
    EXPECT_EQ(f.busiest[1].mac, kB);
    EXPECT_EQ(f.busiest[1].roams, 1);
    EXPECT_EQ(f.busiest[1].secondsAt,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 350}, {1, 240}}));
    EXPECT_EQ(f.busiest[2].mac, kC);
    EXPECT_EQ(f.busiest[2].pointsVisited, 2u);
    EXPECT_EQ(f.busiest[2].secondsAt,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 580}}));
}

// The rules, one sequence each, with the answers worked out by hand. X and Y are clients; the
// last stamp ends presence still open.
struct Step {
    Step(const char* t, std::string m, char a, std::string p, std::string n = "")
        : time(t), mac(std::move(m)), action(a), point(std::move(p)), note(std::move(n)) {}
    const char* time;
    std::string mac;
    char action;  // '+' connected, '-' disconnected
    std::string point;
    std::string note;
};

struct RuleCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::tuple<std::string, std::string, std::int64_t>> roams;  // most first
    std::int64_t pingPong;
    std::int64_t late;
    std::int64_t trouble;
    std::vector<std::pair<std::string, std::int64_t>> sticky;    // client, episodes
    std::vector<std::pair<std::string, std::int64_t>> presence;  // point, client-seconds
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const std::string kX = "02:00:00:00:00:01";
const std::string kY = "02:00:00:00:00:02";
const std::string kKeyTimeout =
    " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF.";
const std::string kLeaving =
    " - \xCA\xEB\xE8\xE5\xED\xF2 \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF.";

const RuleCase kRuleCases[] = {
    {"LateDisconnect",
     {{"10:00:00", kX, '+', "A"},
      {"10:00:10", kX, '+', "B"},             // A→B: the new point logs first
      {"10:00:15", kX, '-', "A", kDataLoss},  // A times X out: late, no trouble, X stays at B
      {"10:10:00", kY, '+', "C"}},
     {{"A", "B", 1}},
     0,
     1,
     0,
     {},
     {{"A", 10}, {"B", 590}}},
    {"LeaveFirstRoam",
     {{"10:00:00", kX, '+', "A"},
      {"10:00:30", kX, '-', "A", kLeaving},  // not trouble: the client left
      {"10:01:00", kX, '+', "B"},            // 30 s after A ended it: A→B
      {"10:05:00", kY, '+', "C"}},
     {{"A", "B", 1}},
     0,
     0,
     0,
     {},
     {{"A", 30}, {"B", 240}}},
    {"LeaveFirstAtTheLimit",
     {{"10:00:00", kX, '-', "A"}, {"10:01:00", kX, '+', "B"}},  // 60 s: within
     {{"A", "B", 1}},
     0,
     0,
     0,
     {},
     {{"B", 0}}},
    {"LeaveFirstPastTheLimit",
     {{"10:00:00", kX, '-', "A"}, {"10:01:01", kX, '+', "B"}},  // 61 s: no roam
     {},
     0,
     0,
     0,
     {},
     {}},
    {"LongStayThenRoam",
     {{"09:00:00", kX, '+', "A"},
      {"09:50:00", kX, '+', "B"},                // after 50 minutes at A: still a roam
      {"09:50:03", kX, '-', "A", kWeakSignal}},  // late: A's weak signal is not trouble
     {{"A", "B", 1}},
     0,
     1,
     0,
     {},
     {{"A", 3000}, {"B", 3}}},
    {"ReconnectAtTheSamePoint",
     {{"10:00:00", kX, '+', "A"},
      {"10:00:10", kX, '-', "A"},
      {"10:00:20", kX, '+', "A"},  // back at A: no roam
      {"10:00:30", kX, '+', "A"}},
     {},
     0,
     0,
     0,
     {},
     {{"A", 20}}},
    {"ClockBack",
     {{"10:00:00", kX, '+', "A"},
      {"10:00:05", kX, '-', "A"},
      {"09:59:50", kX, '+', "B"},   // 15 s before the disconnect: not within, no roam
      {"10:00:30", kX, '+', "A"}},  // at B: B→A
     {{"B", "A", 1}},
     0,
     0,
     0,
     {},
     {{"A", 5}, {"B", 40}}},
    {"PingPong",
     {{"10:00:00", kX, '+', "A"},
      {"10:00:20", kX, '+', "B"},  // A→B
      {"10:00:50", kX, '+', "A"},  // B→A 30 s after A→B: a ping-pong
      {"10:02:00", kX, '+', "B"},  // A→B 70 s after B→A: none
      {"10:02:10", kX, '-', "B"},
      {"10:02:30", kX, '+', "A"}},  // B→A, left first, 30 s after A→B: a ping-pong
     {{"A", "B", 2}, {"B", "A", 2}},
     2,
     0,
     0,
     {},
     {{"A", 20 + 70}, {"B", 30 + 10}}},
    {"Sticky",
     {{"10:00:00", kX, '+', "A"},
      {"10:10:00", kX, '-', "A", kWeakSignal},  // trouble...
      {"10:12:00", kX, '+', "B"},               // ...then elsewhere 120 s later: episode 1
      {"10:20:00", kX, '-', "B", kDataLoss},
      {"10:25:00", kX, '+', "C"},  // episode 2
      {"10:30:00", kX, '-', "C", kKeyTimeout},
      {"10:40:00", kX, '+', "A"},  // episode 3: a sticky client
      {"10:50:00", kX, '-', "A", kWeakSignal},
      {"10:50:30", kX, '+', "B"},  // 30 s later: a roam, no episode
      // Y: back at the same point, then a disconnect before the connect elsewhere: one episode.
      {"11:00:00", kY, '+', "A"},
      {"11:01:00", kY, '-', "A", kWeakSignal},
      {"11:05:00", kY, '+', "A"},
      {"11:06:00", kY, '-', "A", kWeakSignal},
      {"11:10:00", kY, '+', "B"},  // Y's one episode
      {"11:11:00", kY, '-', "B", kWeakSignal},
      {"11:12:00", kY, '-', "B"},
      {"11:20:00", kY, '+', "C"}},
     {{"A", "B", 1}},
     0,
     0,
     7,
     {{kX, 3}},
     {}},
    {"LetterCase",
     {{"10:00:00", "aa:bb:cc:dd:ee:01", '+', "AP-1"},
      {"10:00:10", "AA:BB:CC:DD:EE:01", '+', "ap-2"},  // one client, a roam AP-1→ap-2
      {"10:00:20", "Aa:Bb:cc:dd:ee:01", '-', "Ap-1"},  // late: it is at AP-2
      {"10:00:30", "aa:bb:cc:dd:ee:01", '-', "AP-2"}},
     {{"AP-1", "ap-2", 1}},
     0,
     1,
     0,
     {},
     {{"AP-1", 10}, {"ap-2", 20}}},
};

class Rules : public FiguresTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, GiveTheWorkedOutFigures) {
    const RuleCase& c = GetParam();
    std::vector<std::string> lines;
    for (const Step& s : c.steps) {
        lines.push_back(s.action == '+' ? Connect(s.time, s.mac, s.point)
                                        : Disconnect(s.time, s.mac, s.point, s.note));
    }
    const Figures f = Read(lines);
    std::vector<std::tuple<std::string, std::string, std::int64_t>> roams;
    for (const RoamFigures& r : f.roams) {
        roams.emplace_back(f.points[r.from].name, f.points[r.to].name, r.count);
    }
    EXPECT_EQ(roams, c.roams);
    EXPECT_EQ(f.pingPong, c.pingPong);
    EXPECT_EQ(f.late, c.late);
    EXPECT_EQ(f.trouble, c.trouble);
    std::vector<std::pair<std::string, std::int64_t>> sticky;
    for (const StickyClient& s : f.sticky) sticky.emplace_back(s.mac, s.episodes);
    EXPECT_EQ(sticky, c.sticky);
    for (const auto& [point, seconds] : c.presence) {
        EXPECT_EQ(Point(f, point).presenceSeconds, seconds) << point;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Rules, ::testing::ValuesIn(kRuleCases),
                         ::vestrel::testing::CaseName());

TEST_F(FiguresTest, StickyClientsNameTheirPoints) {
    const Figures f = Read({
        Disconnect("10:00:00", kX, "B", kWeakSignal),
        Connect("10:05:00", kX, "A"),
        Disconnect("10:10:00", kX, "B", kWeakSignal),  // late: it is at A
        Disconnect("10:20:00", kX, "A", kWeakSignal),
        Connect("10:25:00", kX, "C"),
        Disconnect("10:30:00", kX, "C", kDataLoss),
        Connect("10:35:00", kX, "A"),
        Disconnect("10:40:00", kX, "A", kWeakSignal),
        Connect("10:45:00", kX, "B"),
    });
    ASSERT_EQ(f.sticky.size(), 1u);
    EXPECT_EQ(f.sticky[0].episodes, 4);
    // A twice, then B and C by name; points are numbered by name: A 0, B 1, C 2.
    EXPECT_EQ(f.sticky[0].points,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 2}, {1, 1}, {2, 1}}));
}

TEST_F(FiguresTest, ProblemsRankPointsByTroublePerConnect) {
    std::vector<std::string> lines;
    int second = 0;
    const auto time = [&] {
        static char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", 8 + second / 3600, second / 60 % 60,
                      second % 60);
        second += 100;  // far apart: no roams
        return std::string(text);
    };
    // Busy: 100 connects, 10 drops (10 %); Sick: 20 connects, 8 drops (40 %); Tiny: 19 connects,
    // all dropped, too few to rank; Calm: 30 connects, no trouble but 30 leaves.
    const auto point = [&](const std::string& name, int connects, int drops,
                           const std::string& note) {
        for (int i = 0; i < connects; ++i) {
            const std::string mac = name + std::to_string(i);
            lines.push_back(Connect(time().c_str(), mac, name));
            if (i < drops) lines.push_back(Disconnect(time().c_str(), mac, name, note));
        }
    };
    point("Busy", 100, 10, kWeakSignal);
    point("Sick", 20, 8, kDataLoss);
    point("Tiny", 19, 19, kWeakSignal);
    point("Calm", 30, 30, kLeaving);
    const Figures f = Read(lines);
    std::vector<std::string> ranked;
    for (const std::size_t i : f.problemPoints) ranked.push_back(f.points[i].name);
    EXPECT_EQ(ranked, (std::vector<std::string>{"Sick", "Busy", "Calm"}));
    EXPECT_EQ(Point(f, "Tiny").trouble, 19);
    EXPECT_EQ(Point(f, "Calm").trouble, 0);
}

TEST_F(FiguresTest, PingPongPairsJoinBothWays) {
    const Figures f = Read({
        Connect("08:00:00", kX, "B"), Connect("08:00:10", kX, "A"),  // B→A
        Connect("08:00:20", kX, "B"),                                // A→B: ping-pong
        Connect("08:00:30", kX, "A"),                                // B→A: ping-pong
        Connect("09:00:00", kY, "C"), Connect("09:00:10", kY, "D"),  // C→D
        Connect("09:00:20", kY, "C"),                                // D→C: ping-pong
    });
    ASSERT_EQ(f.pingPongPairs.size(), 2u);
    EXPECT_EQ(f.points[f.pingPongPairs[0].a].name, "A");
    EXPECT_EQ(f.points[f.pingPongPairs[0].b].name, "B");
    EXPECT_EQ(f.pingPongPairs[0].pingPong, 2);
    EXPECT_EQ(f.points[f.pingPongPairs[1].a].name, "C");
    EXPECT_EQ(f.pingPongPairs[1].pingPong, 1);
}

TEST_F(FiguresTest, DeviceDaysKeepEveryEventWithinTheBudget) {
    ReportOptions options;
    options.deviceEvents = 100;
    const Figures f = Read(
        {
            Connect("08:00:00", kX, "A"),
            Connect("08:00:10", kX, "B"),
            Disconnect("08:00:15", kX, "A", kDataLoss),    // late
            Disconnect("08:05:00", kX, "B", kWeakSignal),  // trouble, then sticky
            Connect("08:10:00", kX, "C"),
            Connect("08:10:00", kY, "C"),
        },
        options);
    ASSERT_EQ(f.devices.devices.size(), 2u);
    EXPECT_EQ(f.devices.leftOut, 0);
    const DeviceDay& x = f.devices.devices[0];
    EXPECT_EQ(x.mac, kX);
    ASSERT_EQ(x.day.size(), 5u);
    EXPECT_EQ(x.day[1].flags, DeviceEvent::kRoam);
    EXPECT_EQ(x.day[1].other, 0);  // from A
    EXPECT_EQ(x.day[2].flags, DeviceEvent::kDisconnect | DeviceEvent::kLate);
    EXPECT_EQ(x.day[3].flags,
              DeviceEvent::kDisconnect | DeviceEvent::kTrouble | DeviceEvent::kSticky);
    EXPECT_EQ(f.devices.causes[static_cast<std::size_t>(x.day[3].other)], kWeakSignalText);
    EXPECT_EQ(x.day[4].point, 2);

    // A budget of 4 events: X reconnects at A five times, Y once at C. X's repeats are thinned
    // evenly down to the first, and its first and last events stay; Y's one fits.
    options.deviceEvents = 4;
    const Figures small = Read(
        {Connect("08:00:00", kX, "A"), Connect("08:00:10", kX, "A"), Connect("08:00:20", kX, "A"),
         Connect("08:00:30", kX, "A"), Connect("08:00:40", kX, "A"), Connect("08:00:50", kX, "A"),
         Connect("08:01:00", kY, "C")},
        options);
    const DeviceDay& sx = small.devices.devices[0];
    EXPECT_EQ(sx.events, 6);
    EXPECT_EQ(sx.plain, 6);
    ASSERT_EQ(sx.day.size(), 3u);
    EXPECT_EQ(sx.day[0].t, At(8, 0, 0));
    EXPECT_EQ(sx.day[1].t, At(8, 0, 10));
    EXPECT_EQ(sx.day[2].t, At(8, 0, 50));
    EXPECT_EQ(sx.plainLeftOut, 3);
    EXPECT_EQ(small.devices.devices[1].day.size(), 1u);
    EXPECT_EQ(small.devices.leftOut, 3);
}

// One client's walk, read with three roam windows.
struct RoamCase {
    const char* name;
    std::int64_t roamSeconds;
    std::vector<std::tuple<std::string, std::string, std::int64_t>> roams;
    std::int64_t pingPong;
    std::int64_t roamsOfX;
};

void PrintTo(const RoamCase& c, std::ostream* os) { *os << c.name; }

class RoamWindow : public FiguresTest, public ::testing::WithParamInterface<RoamCase> {};

TEST_P(RoamWindow, CountsRoamsAndPingPongs) {
    const std::string x = "02:00:00:00:00:01";
    const std::string y = "02:00:00:00:00:02";
    ReportOptions options;
    options.roamSeconds = GetParam().roamSeconds;
    const Figures f = Read(
        {
            Connect("08:00:00", x, "A"), Connect("08:00:30", x, "B"),  // A→B: it was at A
            Connect("08:01:00", x, "A"),  // B→A, 30 s after A→B: a ping-pong within 30 s
            Connect("08:03:00", x, "B"),  // A→B, 120 s after B→A
            Disconnect("08:03:10", x, "B"),
            Connect("08:03:50", x, "C"),  // B→C when the disconnect from B came within N
            Connect("08:04:00", y, "C"),
            Connect("08:04:20", y, "C"),  // the same point: never a roam
            Connect("08:04:50", y, "A"),  // C→A: it was at C
        },
        options);
    std::vector<std::tuple<std::string, std::string, std::int64_t>> roams;
    for (const RoamFigures& r : f.roams) {
        roams.emplace_back(f.points[r.from].name, f.points[r.to].name, r.count);
    }
    EXPECT_EQ(roams, GetParam().roams);
    EXPECT_EQ(f.pingPong, GetParam().pingPong);
    ASSERT_FALSE(f.busiest.empty());
    EXPECT_EQ(f.busiest[0].mac, x);
    EXPECT_EQ(f.busiest[0].roams, GetParam().roamsOfX);
    EXPECT_EQ(f.busiest[0].pointsVisited, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RoamWindow,
    ::testing::Values(
        // Most first, then by names.
        RoamCase{
            "Default60", 60, {{"A", "B", 2}, {"B", "A", 1}, {"B", "C", 1}, {"C", "A", 1}}, 1, 4},
        // 40 s after the disconnect is too late for B→C, and 30 s for a ping-pong.
        RoamCase{"Short20", 20, {{"A", "B", 2}, {"B", "A", 1}, {"C", "A", 1}}, 0, 3},
        // 08:03:00 is a ping-pong too, 120 s after the roam back at 08:01:00.
        RoamCase{
            "Long120", 120, {{"A", "B", 2}, {"B", "A", 1}, {"B", "C", 1}, {"C", "A", 1}}, 2, 4}),
    ::vestrel::testing::CaseName());

TEST_F(FiguresTest, PingPongNeedsTheWayBack) {
    const Figures f = Read({
        Connect("08:00:00", kA, "A"), Connect("08:00:10", kA, "B"),  // A→B
        Connect("08:00:20", kA, "C"),                                // B→C: onwards, not back
        Connect("08:00:30", kA, "B"),  // C→B: back, a ping-pong of B→C
        Connect("08:00:40", kA, "C"),  // B→C: back again, a ping-pong of C→B
    });
    EXPECT_EQ(f.pingPong, 2);
    ASSERT_EQ(f.roams.size(), 3u);
    EXPECT_EQ(f.points[f.roams[0].from].name, "B");  // B→C twice
    EXPECT_EQ(f.roams[0].count, 2);
    EXPECT_EQ(f.roams[0].pingPong, 1);
}

TEST_F(FiguresTest, TimeConnectedEndsAtTheNextEventOrTheLastStamp) {
    const std::string m = "02:00:00:00:00:01";
    const Figures f = Read({
        Connect("09:00:00", m, "A"), Connect("09:10:00", m, "B"),  // A: 600 s
        Disconnect("09:20:00", m, "B"),                            // B: 600 s
        Connect("09:30:00", m, "A"),                               // open to the last stamp: 900 s
        Connect("09:45:00", kC, "C"),                              // the last stamp
    });
    ASSERT_FALSE(f.busiest.empty());
    EXPECT_EQ(f.busiest[0].mac, m);
    // Longest first; points are numbered by name: A 0, B 1, C 2.
    EXPECT_EQ(f.busiest[0].secondsAt,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 1500}, {1, 600}}));
    EXPECT_EQ(Point(f, "A").presenceSeconds, 1500);
    EXPECT_EQ(Point(f, "B").presenceSeconds, 600);
    EXPECT_EQ(Point(f, "C").presenceSeconds, 0);
}

TEST_F(FiguresTest, ClockGoingBackMakesNoNegativeTime) {
    const Figures f = Read({
        Connect("10:00:00", kA, "A"),
        Connect("09:59:50", kA, "B"),  // the clock went back 10 s
        Connect("10:00:30", kA, "A"),
    });
    // Both are roams: each connect found the client at another point.
    ASSERT_EQ(f.roams.size(), 2u);
    EXPECT_EQ(f.first, At(9, 59, 50));
    EXPECT_EQ(f.last, At(10, 0, 30));
    EXPECT_EQ(f.busiest[0].secondsAt,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{1, 40}, {0, 0}}));
}

TEST_F(FiguresTest, OddLinesAreCountedAndSkipped) {
    const std::string bytes =
        "\xEF\xBB\xBF" + Connect("8:00:00", "m1", "P") + "\r\n" +       // behind a byte-order mark
        "junk\r\n" +                                                    // no event line
        "\r\n" +                                                        // empty
        "22.12.2026 8:00:0" + Connect("8:00:10", "m2", "P") + "\r\n" +  // a fragment in front
        Connect("8:00:20", "m3", "P") + "\n" +                          // LF only
        ComposeEventLine("31.02.2026 8:00:30", {"P", "m4", "connected", ""}) + "\r\n" +  // no date
        Connect("8:00:40", "m5", "P");  // still being written: no line end yet
    const Figures f = ReadBytes(bytes);
    EXPECT_EQ(f.lines, 8);  // the fragment is a line of its own
    EXPECT_EQ(f.skipped, 5);
    EXPECT_EQ(f.events, 3);
    EXPECT_EQ(f.clients, 3);
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_EQ(f.points[0].connects, 3);
    EXPECT_EQ(f.points[0].peak, 3);
    EXPECT_EQ(f.points[0].peakAt, At(8, 0, 20));
    EXPECT_EQ(f.last, At(8, 0, 20));
}

TEST_F(FiguresTest, EmptyFileAndFileWithoutEvents) {
    for (const std::string& bytes : {""s, "\xEF\xBB\xBF"s, "junk\r\nmore junk\r\n"s}) {
        const Figures f = ReadBytes(bytes);
        EXPECT_EQ(f.events, 0);
        EXPECT_EQ(f.skipped, f.lines);
        EXPECT_FALSE(f.first);
        EXPECT_FALSE(f.last);
        EXPECT_EQ(f.clients, 0);
        EXPECT_TRUE(f.points.empty());
        EXPECT_TRUE(f.busiest.empty());
        EXPECT_EQ(f.timeline.buckets, 0u);
    }
}

TEST_F(FiguresTest, SpellingsOfOneNameAreOneName) {
    const auto utf8 = [](const char* time, const std::string& mac, const std::string& verb,
                         const std::string& point) {
        return "2026-12-22 "s + time + " ID " + mac + verb + point;
    };
    const Figures f = Read({
        Connect("8:00:00", "aa:bb:cc:dd:ee:01", "AP-Hall"),
        Connect("8:00:10", "AA:BB:CC:DD:EE:01", "ap-hall"),
        utf8("08:00:20", "Aa:Bb:cc:dd:ee:01", " подключился к ", "AP-HALL"),
        Connect("8:00:30", "x1", "\xD1\xEA\xEB\xE0\xE4"),  // "Склад" in Windows-1251
        utf8("08:00:40", "x2", " подключился к ", "СКЛАД"),
        Disconnect("8:00:50", "x1", "\xF1\xEA\xEB\xE0\xE4", kWeakSignal),  // "склад"
        utf8("08:01:00", "x2", " отключился от ", "Склад - Слабый сигнал."),
    });
    EXPECT_EQ(f.events, 7);
    EXPECT_EQ(f.clients, 3);
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0].name, "AP-Hall");  // as first spelt
    EXPECT_EQ(f.points[0].connects, 3);
    EXPECT_EQ(f.points[1].name, "Склад");
    EXPECT_EQ(f.points[1].connects, 2);
    ASSERT_EQ(f.points[1].causes.size(), 1u);
    EXPECT_EQ(f.points[1].causes[0].cause, kWeakSignalText);
    EXPECT_EQ(f.points[1].causes[0].count, 2);
    EXPECT_TRUE(f.roams.empty());
    EXPECT_EQ(f.busiest[0].mac, "aa:bb:cc:dd:ee:01");
}

TEST_F(FiguresTest, CausesMostFirst) {
    const Figures f = Read({
        Disconnect("8:00:00", kA, "P", kDataLoss),
        Disconnect("8:00:01", kB, "P", kWeakSignal),
        Disconnect("8:00:02", kC, "P"),
        Disconnect("8:00:03", kA, "P", kWeakSignal),
    });
    ASSERT_EQ(f.points.size(), 1u);
    std::vector<std::pair<std::string, std::int64_t>> causes;
    for (const CauseCount& c : f.points[0].causes) causes.emplace_back(c.cause, c.count);
    EXPECT_EQ(causes, (std::vector<std::pair<std::string, std::int64_t>>{
                          {kWeakSignalText, 2}, {"", 1}, {kDataLossText, 1}}));
    EXPECT_EQ(f.points[0].peak, 0);  // disconnects only: nobody was ever there
}

TEST_F(FiguresTest, SeriesAndStripsPerBucket) {
    const Figures f = Read({
        Connect("10:00:00", kA, "P"),
        Connect("10:00:10", kB, "P"),
        Disconnect("10:00:20", kA, "P"),
        Disconnect("10:00:30", kB, "P"),
    });
    // 31 s: buckets of one second from 10:00:00.
    EXPECT_EQ(f.timeline.start, At(10, 0, 0));
    EXPECT_EQ(f.timeline.bucketSeconds, 1);
    ASSERT_EQ(f.timeline.buckets, 31u);
    std::vector<std::uint32_t> series(31, 1);
    for (int k = 10; k <= 20; ++k) series[k] = 2;  // the most at once within each second
    EXPECT_EQ(f.points[0].clientsOverTime, series);

    ASSERT_EQ(f.busiest.size(), 2u);
    std::vector<std::int32_t> a(31, -1);
    std::vector<std::int32_t> b(31, -1);
    for (int k = 0; k < 20; ++k) a[k] = 0;
    for (int k = 10; k < 30; ++k) b[k] = 0;
    EXPECT_EQ(f.busiest[0].strip, a);
    EXPECT_EQ(f.busiest[1].strip, b);
}

TEST_F(FiguresTest, StripCellsGoToThePointOfMostTime) {
    // Buckets of 2 s (1,001 s span): in [0, 2) the client is at A for 1 s and at B for 1 s
    // (ties: the first), in [2, 4) at B then C for 1 s each, in [4, 6) at C only.
    const Figures f = Read({
        Connect("10:00:00", kA, "A"), Connect("10:00:01", kA, "B"), Connect("10:00:03", kA, "C"),
        Disconnect("10:00:05", kA, "C"),
        Connect("10:16:40", kB, "D"),  // stretches the file to 1,000 s
    });
    ASSERT_EQ(f.timeline.bucketSeconds, 2);
    ASSERT_GE(f.busiest.size(), 1u);
    const std::vector<std::int32_t>& strip = f.busiest[0].strip;
    EXPECT_EQ(std::vector<std::int32_t>(strip.begin(), strip.begin() + 4),
              (std::vector<std::int32_t>{0, 1, 2, -1}));
}

TEST_F(FiguresTest, BusiestClientsAndChartedPointsAreLimited) {
    ReportOptions options;
    options.busiestClients = 2;
    options.chartedPoints = 1;
    const Figures f = Read(
        {
            Connect("8:00:00", kA, "Q"),
            Connect("8:10:00", kB, "P"),
            Connect("8:20:00", kB, "P"),
            Connect("8:30:00", kC, "P"),
            Connect("8:40:00", kC, "P"),
            Connect("8:50:00", kC, "P"),
        },
        options);
    ASSERT_EQ(f.busiest.size(), 2u);
    EXPECT_EQ(f.busiest[0].mac, kC);
    EXPECT_EQ(f.busiest[1].mac, kB);
    EXPECT_EQ(f.clients, 3);
    EXPECT_EQ(Point(f, "P").clientsOverTime.size(), f.timeline.buckets);
    EXPECT_TRUE(Point(f, "Q").clientsOverTime.empty());
}

struct SpanCase {
    LocalSeconds first;
    LocalSeconds last;
    std::int64_t step;
    std::size_t buckets;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.first << ".." << c.last; }

class Buckets : public ::testing::TestWithParam<SpanCase> {};

TEST_P(Buckets, RoundLengthsAndAtMostTheLimit) {
    const SpanCase& c = GetParam();
    const Timeline t = MakeTimeline(c.first, c.last, 1000);
    if (c.step > 0) {
        EXPECT_EQ(t.bucketSeconds, c.step);
        EXPECT_EQ(t.buckets, c.buckets);
    }
    EXPECT_LE(t.buckets, 1000u);
    EXPECT_LE(t.start, c.first);
    EXPECT_GT(t.End(), c.last);
    EXPECT_EQ(t.start % t.bucketSeconds, 0);
    EXPECT_EQ(t.BucketOf(c.last), t.buckets - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Buckets,
    ::testing::Values(SpanCase{0, 0, 1, 1}, SpanCase{0, 999, 1, 1000}, SpanCase{0, 1000, 2, 501},
                      SpanCase{7, 1006, 1, 1000}, SpanCase{100, 5000, 5, 981},
                      SpanCase{0, 30 * 86400, 3600, 721}, SpanCase{-86400, 86400, 300, 577},
                      SpanCase{0, 400 * 86400, 43200, 801},
                      SpanCase{0, 100LL * 365 * 86400, 0, 0}));  // beyond the round lengths

}  // namespace
}  // namespace vestrel::report
