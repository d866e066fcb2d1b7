// The report on the access points' own lines, file to figures: CAPsMAN's names with spaces and an
// SSID suffix, "roamed to", signals and "connection lost"; RouterOS's own log of each access point
// named after its file; --points for names that say nothing. Every answer is worked out by hand
// beside its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "report/figures.h"
#include "report/html_page.h"
#include "report/json_output.h"
#include "report/page_assets.h"
#include "report/sha256.h"
#include "report/text.h"
#include "tests/report/run_report.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

std::string WriteFile(const testing::TempDir& dir, const std::string& name,
                      const std::vector<std::string>& lines) {
    const std::string path = dir.File(name);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    return path;
}

std::int64_t RoamsBetween(const Figures& f, const std::string& from, const std::string& to) {
    for (const RoamFigures& r : f.roams) {
        if (f.points[r.from].name == from && f.points[r.to].name == to) return r.count;
    }
    return 0;
}

TEST(RawFigures, CapsmanNamesWithSpacesAndSsidRoamedToAndSignals) {
    testing::TempDir dir;
    const std::string a = "02:00:00:00:00:0A";
    const std::string b = "02:00:00:00:00:0B";
    const std::string hall2 = "hall-2g(Office WiFi)";
    const std::string hall5 = "hall-5g(Office WiFi)";
    const std::string store = "Store room cAP-5g(Office WiFi)";
    const auto line = [](const char* time, const std::string& text) {
        return std::string("<30>Mar 16 ") + time + " Router wireless,info " + text;
    };
    const std::string path = WriteFile(
        dir, "capsman.log",
        {
            line("08:00:00", a + "@" + hall2 + " connected, signal strength -60"),
            // Between the two radios of the hall: a band change.
            line("08:01:00",
                 a + "@" + hall2 + " roamed to " + a + "@" + hall5 + ", signal strength -50"),
            // To the store: a roam arriving weak, and back within 60 s: a ping-pong.
            line("08:02:00",
                 a + "@" + hall5 + " roamed to " + a + "@" + store + ", signal strength -80"),
            line("08:02:30",
                 a + "@" + store + " roamed to " + a + "@" + hall5 + ", signal strength -70"),
            line("08:03:00", b + "@" + store + " connected, signal strength -65"),
            // A weak drop (trouble), then the next point more than 60 s later: sticky.
            line("08:10:00",
                 b + "@" + store + " disconnected, connection lost, signal strength -82"),
            line("08:20:00", b + "@" + hall2 + " connected, signal strength -55"),
            // A strong one is no trouble.
            line("08:21:00",
                 a + "@" + hall5 + " disconnected, connection lost, signal strength -70"),
            "<30>Mar 16 08:21:30 Router system,info user admin logged in via winbox",
            line("08:22:00", a + "@" + hall5 + " connected, signal strength -90"),
        });
    ReportOptions options;
    options.deviceEvents = 100;
    const Figures f = ReadFigures(path, options);

    EXPECT_EQ(f.lines, 10);
    EXPECT_EQ(f.skipped, 1);
    EXPECT_EQ(f.events, 9);
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0].name, "hall");
    EXPECT_EQ(f.points[1].name, "Store room cAP");
    EXPECT_EQ(RoamsBetween(f, "hall", "Store room cAP"), 1);
    EXPECT_EQ(RoamsBetween(f, "Store room cAP", "hall"), 1);
    EXPECT_EQ(f.pingPong, 1);
    EXPECT_EQ(f.bandChanges, 1);
    EXPECT_TRUE(f.signalKnown);

    const PointFigures& hall = PointNamed(f, "hall");
    EXPECT_EQ(hall.connects, 5);  // two connects, three arrivals by "roamed to"
    EXPECT_EQ(hall.disconnects, 1);
    EXPECT_EQ(hall.trouble, 0);
    EXPECT_EQ(hall.bandChanges, 1);
    EXPECT_EQ(hall.weakDrops, 0);
    // -90 -70 -60 -55 -50: the median -60, one weak.
    EXPECT_EQ(hall.signal.arrivals, 5);
    EXPECT_EQ(hall.signal.median, -60);
    EXPECT_EQ(hall.signal.weak, 1);
    EXPECT_EQ(hall.signal.spread, (std::array<int, 5>{-90, -70, -60, -55, -50}));
    ASSERT_EQ(hall.radios.size(), 2u);
    EXPECT_EQ(hall.radios[0].interface, hall2);
    EXPECT_EQ(hall.radios[0].band, "2.4");
    EXPECT_EQ(hall.radios[1].interface, hall5);
    EXPECT_EQ(hall.radios[1].band, "5");

    const PointFigures& room = PointNamed(f, "Store room cAP");
    EXPECT_EQ(room.connects, 2);
    EXPECT_EQ(room.trouble, 1);
    EXPECT_EQ(room.weakDrops, 1);
    // -80 -65: the lower middle.
    EXPECT_EQ(room.signal.arrivals, 2);
    EXPECT_EQ(room.signal.median, -80);
    EXPECT_EQ(room.signal.weak, 1);
    ASSERT_EQ(room.radios.size(), 1u);
    EXPECT_EQ(room.radios[0].band, "5");

    // The device's day keeps each event's signal and what the rules made of it.
    ASSERT_EQ(f.devices.devices.size(), 2u);
    const DeviceDay& dayB = f.devices.devices[1];
    EXPECT_EQ(dayB.mac, b);
    ASSERT_EQ(dayB.day.size(), 3u);
    EXPECT_EQ(dayB.day[0].signal, -65);
    EXPECT_EQ(dayB.day[1].signal, -82);
    EXPECT_EQ(dayB.day[1].flags, DeviceEvent::kDisconnect | DeviceEvent::kTrouble |
                                     DeviceEvent::kWeak | DeviceEvent::kSticky);
    const DeviceDay& dayA = f.devices.devices[0];
    ASSERT_EQ(dayA.day.size(), 6u);
    EXPECT_EQ(dayA.day[1].flags, DeviceEvent::kBandChange);
    EXPECT_EQ(dayA.day[2].flags, DeviceEvent::kRoam | DeviceEvent::kWeak);
    EXPECT_EQ(dayA.day[3].flags, DeviceEvent::kRoam | DeviceEvent::kPingPong);

    ASSERT_EQ(f.sources.size(), 1u);
    EXPECT_EQ(f.sources[0].format, "datagram");
    EXPECT_EQ(f.sources[0].lines, 10);
    EXPECT_EQ(f.sources[0].events, 9);

    ASSERT_EQ(f.weakRoams.size(), 1u);
    EXPECT_EQ(f.points[f.weakRoams[0].to].name, "Store room cAP");
    EXPECT_EQ(f.weakRoams[0].count, 1);

    // The page: its signal part, the files read, and the devices' days with a signal an event
    // (the data says five numbers an event, for the one script).
    const std::string page = RenderPage(f, "capsman.log");
    EXPECT_NE(page.find("<h2>Signal and coverage</h2>"), std::string::npos);
    EXPECT_NE(page.find("Read: capsman.log (datagram, 10 lines, 9 events)."), std::string::npos);
    EXPECT_NE(page.find("Store room cAP</a> <b>1</b> <span class=\"counts\">of 1 disconnect"),
              std::string::npos);
    EXPECT_NE(page.find("\u2192 Store room cAP</a> <b>1</b> <span class=\"counts\">of 1 roam"),
              std::string::npos);
    EXPECT_NE(page.find("id=\"signal\" xmlns"), std::string::npos);  // the spread drawn
    EXPECT_NE(page.find("{\"start\":" + std::to_string(f.timeline.start) + ",\"width\":5,"),
              std::string::npos);
    // B's day: three events of five numbers, the signals last.
    const auto deviceAt = page.find("[\"" + f.devices.devices[1].mac + "\",3,");
    ASSERT_NE(deviceAt, std::string::npos);
    const auto dayAt = page.find(",[", deviceAt) + 2;
    const std::string events = page.substr(dayAt, page.find("]]", dayAt) - dayAt);
    EXPECT_EQ(std::count(events.begin(), events.end(), ','), 3 * 5 - 1) << events;
    EXPECT_NE(events.find(",-65,"), std::string::npos) << events;
    EXPECT_TRUE(events.ends_with(",-55")) << events;
}

// Each access point's own log names no host: its point is its file's name. The disconnect at the
// hall and the connect at the office 5 s later are a roam across the two files.
TEST(RawFigures, EachAccessPointsOwnLogIsTheFilesPoint) {
    testing::TempDir dir;
    const std::string mac = "02:00:00:00:00:01";
    const std::string hall =
        WriteFile(dir, "Hall.log",
                  {"2026-02-04 09:00:00 wireless,info " + mac +
                       "@wifi1 connected, signal "
                       "strength -60",
                   "2026-02-04 09:10:00 wireless,info " + mac +
                       "@wifi1 disconnected, connection lost, signal strength -70"});
    const std::string office = WriteFile(
        dir, "Office.log",
        {"2026-02-04 09:10:05 wireless,info " + mac + "@wifi2 connected, signal strength -62"});
    const Figures f = ReadFigures(std::vector<std::string>{office, hall});
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0].name, "Hall");
    EXPECT_EQ(f.points[1].name, "Office");
    EXPECT_EQ(RoamsBetween(f, "Hall", "Office"), 1);
    EXPECT_EQ(f.points[0].trouble, 0);
    ASSERT_EQ(f.points[1].radios.size(), 1u);
    EXPECT_EQ(f.points[1].radios[0].interface, "wifi2");
    EXPECT_EQ(f.points[1].radios[0].band, "");
    // In the command line's order.
    ASSERT_EQ(f.sources.size(), 2u);
    EXPECT_EQ(f.sources[0].file, office);
    EXPECT_EQ(f.sources[0].format, "routeros-log");
    EXPECT_EQ(f.sources[0].lines, 1);
    EXPECT_EQ(f.sources[1].file, hall);
    EXPECT_EQ(f.sources[1].events, 2);
}

// A year-less stamp takes the year of its file's last change, the year before for a date after
// it: a file that crossed New Year, changed at noon on 1 January 2027 (local time).
TEST(RawFigures, YearlessStampsTakeTheirFilesYear) {
    testing::TempDir dir;
    const std::string mac = "02:00:00:00:00:01";
    const std::string path =
        WriteFile(dir, "newyear.log",
                  {"Dec 31 23:59:50 AP-Hall " + mac + "@wlan1: connected, signal strength -60",
                   "Jan  1 00:00:10 AP-Hall " + mac +
                       "@wlan1: disconnected, too weak signal, signal "
                       "strength -80"});
    // The moment whose local time is 2027-01-01 12:00.
    const auto utcNoon = std::chrono::sys_seconds(std::chrono::seconds(FromCivil(2027, 1, 1, 12)));
    const auto offset = LocalTimeOf(utcNoon) - FromCivil(2027, 1, 1, 12);
    const auto changed = utcNoon - std::chrono::seconds(offset);
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(changed));
    Figures f = ReadFigures(path);
    ASSERT_TRUE(f.first && f.last);
    EXPECT_EQ(IsoLocal(*f.first), "2026-12-31T23:59:50");
    EXPECT_EQ(IsoLocal(*f.last), "2027-01-01T00:00:10");
    EXPECT_EQ(f.sources[0].format, "rsyslog");
    EXPECT_EQ(f.trouble, 1);
    EXPECT_FALSE(f.dateOrders.empty());

    // The same lines in a file changed on 31 December: 1 January is then of the year before.
    std::filesystem::last_write_time(
        path, std::chrono::file_clock::from_sys(changed - std::chrono::hours(24)));
    f = ReadFigures(path);
    EXPECT_EQ(IsoLocal(*f.first), "2026-01-01T00:00:10");
    EXPECT_EQ(IsoLocal(*f.last), "2026-12-31T23:59:50");
}

// Names that say nothing of their access point: each radio is a point of its own, until
// --points names them.
TEST(RawFigures, PointsFileNamesTheRadiosPoints) {
    testing::TempDir dir;
    const std::string mac = "02:00:00:00:00:01";
    const auto line = [&](const char* time, const std::string& text) {
        return std::string("2027-01-03T") + time + ".000000+01:00 Router wireless,info " + mac +
               text;
    };
    const std::string log = WriteFile(
        dir, "raw.log",
        {line("08:00:00", "@cap17-a connected, signal strength -60"),
         line("08:01:00", "@cap17-a roamed to " + mac + "@cap17-b, signal strength -58"),
         line("08:02:00", "@cap17-b roamed to " + mac + "@cap18-a, signal strength -77")});
    const std::string points =
        WriteFile(dir, "points.txt", {"# the site", "cap17-* = Reception", "", "cap18-a = Lab"});

    const RunResult plain = RunWith({"--json", log});
    ASSERT_EQ(plain.code, kExitOk) << plain.err;
    EXPECT_NE(plain.out.find(R"({"from": "cap17-a", "to": "cap17-b", "count": 1})"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("\"band_changes\": 0,\n  \"problems\""), std::string::npos);

    const RunResult named = RunWith({"--json", "--points", points, log});
    ASSERT_EQ(named.code, kExitOk) << named.err;
    EXPECT_NE(named.out.find(R"({"from": "Reception", "to": "Lab", "count": 1})"),
              std::string::npos)
        << named.out;
    EXPECT_EQ(named.out.find("cap17-a\", \"to"), std::string::npos);
    EXPECT_NE(named.out.find("\"band_changes\": 1,\n  \"problems\""), std::string::npos);
    EXPECT_NE(named.out.find(R"("signal": {"arrivals": 1, "median": -77, "weak": 1})"),
              std::string::npos);
    EXPECT_NE(named.out.find(R"({"file": )" + JsonQuoted(log) +
                             R"(, "format": "rsyslog-iso", "lines": 3)"),
              std::string::npos);

    // --weak-dbm -80: -77 is no longer weak.
    const RunResult lenient = RunWith({"--json", "--weak-dbm", "-80", "--points", points, log});
    EXPECT_NE(lenient.out.find(R"("signal": {"arrivals": 1, "median": -77, "weak": 0})"),
              std::string::npos);

    const std::string bad = WriteFile(dir, "bad.txt", {"cap17-* = Reception", "cap18-a"});
    const RunResult wrong = RunWith({"--json", "--points", bad, log});
    EXPECT_EQ(wrong.code, kExitFailed);
    EXPECT_NE(wrong.err.find("line 2"), std::string::npos) << wrong.err;
    EXPECT_TRUE(wrong.out.empty());
    const RunResult missing = RunWith({"--json", "--points", dir.File("none.txt"), log});
    EXPECT_EQ(missing.code, kExitFailed);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vestrel::report
