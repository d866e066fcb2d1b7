// Who the trouble came from, when, and the devices' days past the page's budget, on files made by
// hand with the answers worked out here: the clients behind a point's trouble and its flag, the
// problem devices, the trouble by hour, the outages, and each device's true totals when its day
// is cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "monitor/event_line.h"
#include "report/figures.h"
#include "report/json_output.h"
#include "tests/report/run_report.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

// Windows-1251 notes as the writer appends them, and their texts in UTF-8.
const std::string kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
const std::string kKeyFailed =
    " - \xCE\xF8\xE8\xE1\xEA\xE0 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF.";
const std::string kDisabling =
    " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF2\xEE\xF7\xEA\xE8.";  // point configuration
const std::string kKeyFailedText = "Ошибка шифрования";
const std::string kWeakSignalText = "Слабый сигнал";
const std::string kDisablingText = "Настройка точки";

// "HH:MM:SS" of 22.12.2026 at `seconds` after midnight.
std::string Clock(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}
std::string Connect(int seconds, const std::string& mac, const std::string& point) {
    return ComposeEventLine("22.12.2026 " + Clock(seconds), {point, mac, "connected", ""});
}
std::string Disconnect(int seconds, const std::string& mac, const std::string& point,
                       const std::string& note = "") {
    return ComposeEventLine("22.12.2026 " + Clock(seconds), {point, mac, "disconnected", note});
}
std::string Mac(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", n / 256, n % 256);
    return text;
}

class TroubleTest : public ::testing::Test {
protected:
    Figures Read(const std::vector<std::string>& lines, const ReportOptions& options = {}) {
        return ReadFileLines(dir_, lines, options);
    }
    static const PointFigures& Point(const Figures& f, const std::string& name) {
        return PointNamed(f, name);
    }

    testing::TempDir dir_;
};

// Each point: 40 connects of its own clients, then trouble disconnects, `trouble[k]` of them from
// its k-th client. Nine calm points drop one client each (2.5 %): the site's median is 2.5 %, so
// a flag needs 7.5 % (three times it, and five points above) counting at most 3 drops from any
// one client, 10 such drops at least, and 5 clients.
TEST_F(TroubleTest, AFlagNeedsTroubleFromManyClients) {
    struct Case {
        std::string point;
        std::vector<int> trouble;  // from each client
        std::int64_t clients;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"OneGuest", {12}, 1, false},                   // 30 %, all from one wrong pass phrase
        {"Sick", {2, 2, 2, 2, 2, 2}, 6, true},          // 12 of 40 from six clients: 30 %
        {"FewClients", {4, 4, 4, 4}, 4, false},         // 16 of 40, but four clients only
        {"Capped", {12, 1, 1, 1, 1}, 5, false},         // 16 of 40; counted 3 + 4 = 7: under 10
        {"CappedStill", {10, 2, 2, 2, 2, 2}, 6, true},  // 20; counted 3 + 10 = 13 of 40: 32.5 %
    };
    std::vector<std::string> lines;
    int t = 8 * 3600;
    int macs = 0;
    const auto point = [&](const std::string& name, const std::vector<int>& trouble,
                           const std::string& note) {
        std::vector<std::string> clients;
        for (int i = 0; i < 40; ++i) {
            clients.push_back(Mac(macs++));
            lines.push_back(Connect(t += 20, clients.back(), name));
        }
        for (std::size_t k = 0; k < trouble.size(); ++k) {
            for (int n = 0; n < trouble[k]; ++n) {
                lines.push_back(Disconnect(t += 20, clients[k], name, note));
            }
        }
    };
    for (int i = 1; i <= 9; ++i) point("Calm" + std::to_string(i), {1}, kWeakSignal);
    for (const Case& c : cases)
        point(c.point, c.trouble, c.point == "OneGuest" ? kKeyFailed : kWeakSignal);
    const Figures f = Read(lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        const PointFigures& p = Point(f, c.point);
        std::int64_t trouble = 0;
        for (const int n : c.trouble) trouble += n;
        EXPECT_EQ(p.trouble, trouble);
        EXPECT_EQ(p.troubleClients, c.clients);
        EXPECT_EQ(p.flagged, c.flagged);
    }
    EXPECT_EQ(Point(f, "Calm1").troubleClients, 1);
    EXPECT_FALSE(Point(f, "Calm1").flagged);

    // The devices with 10 trouble disconnects or more, most first (ties by MAC): OneGuest's and
    // Capped's first clients (12 each), CappedStill's (10).
    ASSERT_EQ(f.problemDevices.size(), 3u);
    EXPECT_EQ(f.problemDevices[0].trouble, 12);
    EXPECT_EQ(f.points[f.problemDevices[0].points[0].first].name, "OneGuest");
    ASSERT_EQ(f.problemDevices[0].causes.size(), 1u);
    EXPECT_EQ(f.problemDevices[0].causes[0].cause, kKeyFailedText);
    EXPECT_EQ(f.problemDevices[0].causes[0].count, 12);
    EXPECT_EQ(f.problemDevices[1].trouble, 12);
    EXPECT_EQ(f.points[f.problemDevices[1].points[0].first].name, "Capped");
    EXPECT_EQ(f.problemDevices[2].trouble, 10);
    EXPECT_EQ(f.points[f.problemDevices[2].points[0].first].name, "CappedStill");

    // The JSON under its keys.
    const std::string json = FiguresJson(f);
    EXPECT_NE(json.find("{\"name\": \"Sick\", \"connects\": 40, \"trouble\": 12, "
                        "\"trouble_clients\": 6, \"flagged\": true}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"OneGuest\", \"connects\": 40, \"trouble\": 12, "
                        "\"trouble_clients\": 1, \"flagged\": false}"),
              std::string::npos);
    EXPECT_NE(json.find("\"devices\": [\n      {\"client\": \"" + f.problemDevices[0].mac +
                        "\", \"trouble\": 12, \"points\": [\"OneGuest\"], \"causes\": {\"" +
                        kKeyFailedText + "\": 12}},"),
              std::string::npos)
        << json;
}

// Trouble counts by the stamp's hour; a late disconnect is no trouble, and a client counts once.
TEST_F(TroubleTest, TroubleByHourAndItsClients) {
    const std::string x = Mac(1);
    const std::string y = Mac(2);
    const Figures f = Read({
        Connect(8 * 3600, x, "A"), Disconnect(8 * 3600 + 600, x, "A", kWeakSignal),  // 8 h
        Disconnect(8 * 3600 + 3000, x, "A", kWeakSignal),  // 8 h, the same client
        Connect(13 * 3600, y, "B"),
        Disconnect(13 * 3600 + 5, y, "A", kWeakSignal),  // late: y is at B
        Connect(13 * 3600 + 100, y, "A"), Disconnect(13 * 3600 + 300, y, "A", kKeyFailed),  // 13 h
        Disconnect(23 * 3600 + 3599, x, "A", kWeakSignal),                                  // 23 h
        Disconnect(23 * 3600 + 3599, x, "A"),  // no note: no trouble
    });
    const PointFigures& a = Point(f, "A");
    std::array<std::int64_t, 24> hours{};
    hours[8] = 2;
    hours[13] = 1;
    hours[23] = 1;
    EXPECT_EQ(a.troubleByHour, hours);
    EXPECT_EQ(a.trouble, 4);
    EXPECT_EQ(a.late, 1);
    EXPECT_EQ(a.troubleClients, 2);
    EXPECT_EQ(Point(f, "B").troubleClients, 0);
    const std::string json = FiguresJson(f);
    EXPECT_NE(json.find("\"trouble\": 4,\n      \"late\": 1,\n      \"trouble_clients\": 2,\n"
                        "      \"trouble_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, "
                        "0, 0, 0, 0, 0, 0, 0, 0, 1],\n"),
              std::string::npos)
        << json;
}

// Outages, one sequence each: who disconnected at which point when (seconds after 10:00), and
// the outages found.
struct OutageStep {
    int second;
    int client;
    std::string point;
    std::string note;
    bool connect = false;
};
struct OutageAnswer {
    std::string point;
    int at;  // seconds after 10:00
    std::int64_t clients;
    std::string cause;
};
struct OutageCase {
    const char* name;
    std::vector<OutageStep> steps;
    std::vector<OutageAnswer> outages;
};
void PrintTo(const OutageCase& c, std::ostream* os) { *os << c.name; }

// `n` clients from `first` at P, `every` seconds apart, from second `at`.
std::vector<OutageStep> Drops(int n, int first, int at, int every, const std::string& note = "",
                              const std::string& point = "P") {
    std::vector<OutageStep> steps;
    for (int k = 0; k < n; ++k) steps.push_back({at + k * every, first + k, point, note});
    return steps;
}
std::vector<OutageStep> Join(std::vector<std::vector<OutageStep>> parts) {
    std::vector<OutageStep> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const OutageCase kOutageCases[] = {
    // Five clients within 10 s (0, 2, 4, 6, 8 and the fifth at 10): an outage from the first.
    {"FiveWithinTen",
     Join({Drops(4, 0, 0, 2, kDisabling), Drops(1, 4, 10, 1)}),
     {{"P", 0, 5, kDisablingText}}},
    // Over 11 s: no window of 10 s holds five.
    {"FiveOverEleven", Join({Drops(4, 0, 0, 2), Drops(1, 4, 11, 1)}), {}},
    // Four clients, one of them twice: four clients only.
    {"FourClientsFiveDrops", Join({Drops(4, 0, 0, 1), Drops(1, 0, 5, 1)}), {}},
    // Twelve in one second, one more at 8 s and one at 17 s: an outage of the 13 within 10 s of
    // its first; the later ones (17 s, 28 s) are too few for one of their own. The commonest note
    // wins.
    {"OneBurstAndStragglers",
     Join({Drops(12, 0, 0, 0, kDisabling), Drops(2, 12, 8, 9, kWeakSignal), Drops(1, 20, 28, 1)}),
     {{"P", 0, 13, kDisablingText}}},
    // Ten clients over 20 s, one every 2 s: the first outage takes 0..10 s (six), the rest
    // (12..18 s) are four: none of their own.
    {"ALongTrickle", Drops(10, 0, 0, 2), {{"P", 0, 6, ""}}},
    // Clients that roamed away, logged late by their old point, are no outage.
    {"LateDisconnectsAreNone",
     Join({{{0, 0, "Q", "", true},
            {0, 1, "Q", "", true},
            {0, 2, "Q", "", true},
            {0, 3, "Q", "", true},
            {0, 4, "Q", "", true}},
           Drops(5, 0, 1, 1)}),
     {}},
    // Two points at once: the one with more clients first.
    {"TwoPoints",
     Join({Drops(5, 0, 0, 1, "", "P"), Drops(6, 10, 100, 1, kWeakSignal, "R")}),
     {{"R", 100, 6, kWeakSignalText}, {"P", 0, 5, ""}}},
};

class Outages : public TroubleTest, public ::testing::WithParamInterface<OutageCase> {};

TEST_P(Outages, AreFoundAsWorkedOut) {
    std::vector<std::string> lines;
    for (const OutageStep& s : GetParam().steps) {
        const int t = 10 * 3600 + s.second;
        lines.push_back(s.connect ? Connect(t, Mac(s.client), s.point)
                                  : Disconnect(t, Mac(s.client), s.point, s.note));
    }
    const Figures f = Read(lines);
    std::vector<std::tuple<std::string, LocalSeconds, std::int64_t, std::string>> found;
    for (const Outage& o : f.outages) {
        found.emplace_back(f.points[o.point].name, o.at, o.clients, o.cause);
    }
    std::vector<std::tuple<std::string, LocalSeconds, std::int64_t, std::string>> wanted;
    for (const OutageAnswer& a : GetParam().outages) {
        wanted.emplace_back(a.point, FromCivil(2026, 12, 22, 10, 0, a.at), a.clients, a.cause);
    }
    EXPECT_EQ(found, wanted);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Outages, ::testing::ValuesIn(kOutageCases),
                         ::vestrel::testing::CaseName());

TEST_F(TroubleTest, OutagesInTheJson) {
    std::vector<std::string> lines;
    for (int k = 0; k < 5; ++k)
        lines.push_back(Disconnect(10 * 3600 + 15 * 60, Mac(k), "AP-1", kDisabling));
    const std::string json = FiguresJson(Read(lines));
    EXPECT_NE(json.find("\"outages\": [\n      {\"point\": \"AP-1\", \"at\": "
                        "\"2026-12-22T10:15:00\", \"clients\": 5, \"cause\": \"" +
                        kDisablingText + "\"}\n    ]"),
              std::string::npos)
        << json;
}

// Past the budget: X's day of 45 events (42 plain, of them 40 repeats at the same point; a roam,
// a trouble disconnect that began a sticky episode, a late disconnect) and Y's of 3, in a budget
// of 20. Every event that is not plain stays, both ends of X's day stay, Y (few events) keeps all,
// and the totals are the tables' totals whatever was cut.
TEST_F(TroubleTest, DeviceDaysPastTheBudgetKeepWhatMattersAndTheTrueTotals) {
    const std::string x = Mac(1);
    const std::string y = Mac(2);
    std::vector<std::string> lines;
    int t = 8 * 3600;
    lines.push_back(Connect(t, y, "P"));
    lines.push_back(Connect(t += 10, y, "P"));
    lines.push_back(Disconnect(t += 10, y, "P"));
    lines.push_back(Connect(t += 60, x, "A"));
    for (int i = 0; i < 30; ++i) lines.push_back(Connect(t += 60, x, "A"));  // repeats
    lines.push_back(Connect(t += 60, x, "B"));                               // roam A→B
    for (int i = 0; i < 10; ++i) lines.push_back(Connect(t += 60, x, "B"));  // repeats
    lines.push_back(Disconnect(t += 60, x, "B", kWeakSignal));               // trouble...
    lines.push_back(Connect(t += 600, x, "C"));                              // ...and sticky; plain
    const int lastOfX = t += 5;
    lines.push_back(Disconnect(lastOfX, x, "B"));  // late: x is at C
    ReportOptions options;
    options.deviceEvents = 20;
    const Figures f = Read(lines, options);
    ASSERT_EQ(f.devices.devices.size(), 2u);
    const DeviceDay& dx = f.devices.devices[0];
    const DeviceDay& dy = f.devices.devices[1];
    ASSERT_EQ(dx.mac, x);
    EXPECT_EQ(dx.events, 45);
    EXPECT_EQ(dx.roams, 1);
    EXPECT_EQ(dx.points, 3);
    EXPECT_EQ(dx.plain, 42);
    // The busiest clients' table counts the same.
    ASSERT_EQ(f.busiest[0].mac, x);
    EXPECT_EQ(f.busiest[0].events, dx.events);
    EXPECT_EQ(f.busiest[0].roams, dx.roams);
    EXPECT_EQ(static_cast<std::int64_t>(f.busiest[0].pointsVisited), dx.points);

    EXPECT_LE(dx.day.size() + dy.day.size(), 20u);
    EXPECT_EQ(dx.markedLeftOut, 0);
    EXPECT_GT(dx.plainLeftOut, 0);
    EXPECT_EQ(f.devices.leftOut, dx.plainLeftOut);
    std::int64_t keptPlain = 0;
    std::vector<std::uint8_t> marked;
    for (const DeviceEvent& e : dx.day) {
        const auto m = e.flags & (DeviceEvent::kRoam | DeviceEvent::kTrouble | DeviceEvent::kLate |
                                  DeviceEvent::kSticky);
        if (m) {
            marked.push_back(static_cast<std::uint8_t>(m));
        } else {
            ++keptPlain;
        }
    }
    EXPECT_EQ(dx.plain - dx.plainLeftOut, keptPlain);
    EXPECT_EQ(marked, (std::vector<std::uint8_t>{DeviceEvent::kRoam,
                                                 DeviceEvent::kTrouble | DeviceEvent::kSticky,
                                                 DeviceEvent::kLate}));
    // The whole span: its first and last events; the connect at C (no repeat) too, and repeats
    // kept before the roam as well as after it.
    EXPECT_EQ(dx.day.front().t, FromCivil(2026, 12, 22, 8, 1, 20));
    EXPECT_EQ(dx.day.back().t, FromCivil(2026, 12, 22, 0, 0, lastOfX));
    const auto at = [&](const char* name) {
        for (std::size_t i = 0; i < f.points.size(); ++i) {
            if (f.points[i].name == name) return static_cast<std::int32_t>(i);
        }
        return -1;
    };
    std::size_t atA = 0, atB = 0, atC = 0;
    for (const DeviceEvent& e : dx.day) {
        atA += e.point == at("A");
        atB += e.point == at("B") && (e.flags & DeviceEvent::kDisconnect) == 0;
        atC += e.point == at("C");
    }
    EXPECT_GE(atA, 2u);
    EXPECT_GE(atB, 2u);
    EXPECT_EQ(atC, 1u);
    EXPECT_EQ(dy.events, 3);
    EXPECT_EQ(dy.day.size(), 3u);
    EXPECT_EQ(dy.plainLeftOut, 0);
    EXPECT_EQ(f.devices.pointDevices, (std::vector<std::int64_t>{1, 1, 1, 1}));  // A, B, C, P
}

// When the roams alone overrun the budget, they are thinned too, evenly, and said.
TEST_F(TroubleTest, RoamsBeyondTheBudgetAreThinnedAndCounted) {
    const std::string x = Mac(1);
    std::vector<std::string> lines;
    int t = 8 * 3600;
    for (int i = 0; i < 40; ++i) lines.push_back(Connect(t += 120, x, i % 2 ? "B" : "A"));
    ReportOptions options;
    options.deviceEvents = 10;
    const Figures f = Read(lines, options);
    ASSERT_EQ(f.devices.devices.size(), 1u);
    const DeviceDay& d = f.devices.devices[0];
    EXPECT_EQ(d.events, 40);
    EXPECT_EQ(d.roams, 39);
    EXPECT_EQ(d.plain, 1);  // the first connect
    EXPECT_LE(d.day.size(), 10u);
    EXPECT_EQ(d.plainLeftOut, 0);
    EXPECT_EQ(d.markedLeftOut, 40 - static_cast<std::int64_t>(d.day.size()));
    EXPECT_EQ(d.day.front().t, FromCivil(2026, 12, 22, 8, 2, 0));
    EXPECT_EQ(d.day.back().t, FromCivil(2026, 12, 22, 8, 0, 40 * 120));
}

// Within the budget nothing is cut and nothing is said to be.
TEST_F(TroubleTest, DeviceDaysWithinTheBudgetKeepEveryEvent) {
    ReportOptions options;
    options.deviceEvents = 6;
    const Figures f =
        Read({Connect(8 * 3600, Mac(1), "A"), Connect(8 * 3600 + 10, Mac(1), "A"),
              Connect(8 * 3600 + 20, Mac(1), "B"), Connect(8 * 3600 + 30, Mac(2), "B"),
              Disconnect(8 * 3600 + 40, Mac(2), "B"), Disconnect(8 * 3600 + 50, Mac(2), "B")},
             options);
    EXPECT_EQ(f.devices.leftOut, 0);
    ASSERT_EQ(f.devices.devices.size(), 2u);
    EXPECT_EQ(f.devices.devices[0].day.size(), 3u);
    EXPECT_EQ(f.devices.devices[1].day.size(), 3u);
    EXPECT_EQ(f.devices.devices[0].plain, 2);
}

}  // namespace
}  // namespace vestrel::report
