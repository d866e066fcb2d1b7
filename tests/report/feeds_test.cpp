// The report's feeds into the tools a site runs, checked by those tools themselves: the event rows
// loaded into a real SQLite (Debian's sqlite3) count what --json counts, the metrics pass the real
// promtool (Debian's prometheus), and --fail-on gives the exit codes and lines a check reads. The
// zone of the rows is Europe/Berlin (the test's TZ), so winter and summer stamps differ.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/event_line.h"
#include "report/checks.h"
#include "report/command_line.h"
#include "report/figures.h"
#include "report/zone.h"
#include "tests/report/run_report.h"
#include "tests/report/sample_log.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;
using ::vestrel::testing::ReadFile;

// The note exactly as it stands in a log line: the separator, Windows-1251 bytes, and the full
// stop. Readers drop the separator and the stop and turn the bytes into UTF-8, so the rows show
// the cause as "Слабый сигнал".
const std::string kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";

// Composes the line with the monitor's own ComposeEventLine, so the tests read what the writer
// really produces, and adds the CRLF that ends a line of the log. An empty note gives a disconnect
// without a cause.
std::string Line(const std::string& stamp, const std::string& mac, const char* action,
                 const std::string& point, const std::string& note = "") {
    return ComposeEventLine(stamp, {point, mac, action, note}) + "\r\n";
}

std::string WriteFile(const testing::TempDir& dir, const std::string& name,
                      const std::string& bytes) {
    // Binary mode keeps the CRLFs and the Windows-1251 bytes as given. The stream is a temporary,
    // so it is flushed and closed at the end of its statement, before a caller hands the path to
    // another program. A file of the same name is replaced.
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

struct ShellResult {
    // The exit code of the shell, or -1 if it did not end by exiting, for instance when a signal
    // killed it.
    int code;
    std::string output;  // standard output and error
};

// Runs `command` with sh, its output into a file of `dir`.
ShellResult Shell(const testing::TempDir& dir, const std::string& command) {
    // Each call in the same folder reuses this file, so the output is read back into the result
    // before returning.
    const std::string output = dir.File("shell-output");
    // The redirection is put behind the whole text, so in a pipeline or a list of commands it
    // would catch the last command alone. Commands passed here are single ones, with at most a "<"
    // of their own.
    const int status = std::system((command + " >'" + output + "' 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(output)};
}

// Enough for the paths of the temporary folder; a path that itself holds a single quote would end
// the quoting early.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A generated school day's file with its sick point, AP-Office-3.
std::string SickDay(const testing::TempDir& dir) {
    const std::string path = dir.File("Mikrotik.txt");
    testing::SampleOptions options;
    // One day only: the README query's test expects the hour of every row to begin with
    // 2026-12-21T.
    options.days = 1;
    testing::WriteSampleLog(path, options);
    return path;
}

// A small quiet day: roams and a client leaving, no trouble.
std::string QuietDay(const testing::TempDir& dir) {
    // Four events, which the standard output test counts as five lines with the header. m1 moves
    // from AP-1 to AP-2 after 20 seconds and leaves in good order an hour later, so there is a
    // roam but no trouble for a check to find.
    return WriteFile(dir, "quiet.txt",
                     Line("22.12.2026 8:00:00", "m1", "connected", "AP-1") +
                         Line("22.12.2026 8:00:20", "m1", "connected", "AP-2") +
                         Line("22.12.2026 8:01:00", "m2", "connected", "AP-2") +
                         Line("22.12.2026 9:00:00", "m1", "disconnected", "AP-2"));
}

// A hand-made day with one sick point: four calm points with 2 weak-signal drops in 40 connects
// each, and AP-3-07 with 30 in 40, from 15 clients, two each (far above the site whichever way
// a point's trouble is counted).
std::string FlaggedDay(const testing::TempDir& dir) {
    std::string lines;
    int minute = 0;
    // Each call takes the next minute from 8:00, so the lines are in time order. Five points with
    // 40 visits of two lines make 400 stamps; the last is minute 399, 14:39, well before midnight.
    // Minute 65 becomes 9:05:00, the zero added because 5 is below 10.
    const auto stamp = [&] {
        const int m = minute++;
        return "22.12.2026 " + std::to_string(8 + m / 60) + ":" + (m % 60 < 10 ? "0" : "") +
               std::to_string(m % 60) + ":00";
    };
    // A connect and, one minute later, the disconnect. The client is gone before the next visit
    // begins, so visits do not overlap and make no late disconnects.
    const auto visit = [&](const std::string& point, const std::string& mac, bool weak) {
        lines += Line(stamp(), mac, "connected", point);
        lines += Line(stamp(), mac, "disconnected", point, weak ? kWeakSignal : "");
    };
    for (const char* point : {"AP-1-01", "AP-1-02", "AP-2-01", "AP-2-02", "AP-3-07"}) {
        const bool sick = std::string(point) == "AP-3-07";
        for (int i = 0; i < 40; ++i) {
            // The point's name is part of the MAC, so no client is seen at two points and none
            // roams. At the sick point i % 25 gives 25 clients: the 30 weak drops are two each for
            // m0 to m4 and one each for m5 to m24. Nobody visits more than twice, so nobody
            // reaches the three sticky returns that make a sticky client, and the flagged point is
            // the only finding.
            const std::string mac = std::string(point) + "-m" + std::to_string(sick ? i % 25 : i);
            visit(point, mac, sick ? i < 30 : i < 2);
        }
    }
    return WriteFile(dir, "sick.txt", lines);
}

// A generated day with its incidents: a guest failing the key exchange 40 times at AP-Canteen
// (a problem device) and AP-Meeting switched off at 10:15 (an outage).
std::string IncidentDay(const testing::TempDir& dir) {
    const std::string path = dir.File("incidents.txt");
    testing::SampleOptions options;
    options.days = 1;
    options.incidents = true;
    testing::WriteSampleLog(path, options);
    return path;
}

// What sqlite3 printed for `sql` run on a database in `dir`, one value per line (list mode).
std::vector<std::string> Sqlite(const testing::TempDir& dir, const std::string& sql) {
    // The SQL goes through a file because .import is a command of the sqlite3 shell that needs a
    // line of its own, and the quotes in the queries would clash with the shell's. The database
    // stays in the folder: a second call there would find the table events already made and import
    // the header as a row, so each test calls this once.
    const std::string script = WriteFile(dir, "script.sql", sql);
    const ShellResult r = Shell(
        dir, "sqlite3 -batch -bail " + Quoted(dir.File("events.db")) + " < " + Quoted(script));
    // EXPECT, not ASSERT, since gtest's ASSERT macros return without a value and do not compile in
    // a function that returns one. With -bail sqlite3 stops at the first error; its message is
    // then among the lines, so callers check how many they got before indexing.
    EXPECT_EQ(r.code, 0) << r.output;
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EventRows, LoadedIntoSqliteTheyCountWhatTheJsonCounts) {
    testing::TempDir dir;
    const std::string log = SickDay(dir);
    const std::string rows = dir.File("events.csv");
    // The JSON goes to standard output and the rows to the file in one run, so both come from the
    // same reading of the log.
    const RunResult run = RunWith({"--json", "--events", rows, log});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const std::string json = WriteFile(dir, "figures.json", run.out);

    // The rows as sqlite3's .import makes a table of them, their header naming the columns; the
    // JSON through SQLite's own JSON functions.
    const std::vector<std::string> counts = Sqlite(
        dir,
        ".import --csv " + rows + " events\n" +
            "SELECT count(*) FROM events;\n"
            "SELECT count(*) FROM events WHERE roam = 1;\n"
            "SELECT count(*) FROM events WHERE trouble = 1;\n"
            "SELECT count(*) FROM events WHERE late = 1;\n"
            "SELECT count(*) FROM events WHERE ping_pong = 1;\n"
            "SELECT count(*) FROM (SELECT client FROM events WHERE sticky = 1 GROUP BY client"
            " HAVING count(*) >= 3);\n"
            "SELECT coalesce(sum(n), 0) FROM (SELECT count(*) AS n FROM events"
            " WHERE sticky = 1 GROUP BY client HAVING n >= 3);\n"
            "CREATE TABLE figures AS SELECT readfile('" +
            json +
            "') AS j;\n"
            "SELECT json_extract(j, '$.events') FROM figures;\n"
            "SELECT sum(json_extract(r.value, '$.count')) FROM figures, json_each(j, '$.roams')"
            " AS r;\n"
            "SELECT sum(json_extract(p.value, '$.trouble')) FROM figures,"
            " json_each(j, '$.points') AS p;\n"
            "SELECT json_extract(j, '$.ping_pong') FROM figures;\n"
            "SELECT sum(json_extract(p.value, '$.late')) FROM figures,"
            " json_each(j, '$.points') AS p;\n"
            "SELECT json_array_length(j, '$.problems.sticky') FROM figures;\n"
            "SELECT coalesce(sum(json_extract(s.value, '$.episodes')), 0) FROM figures,"
            " json_each(j, '$.problems.sticky') AS s;\n");
    // Seven values from the rows, then seven from the JSON. The size must hold before the indexes
    // below mean anything.
    ASSERT_EQ(counts.size(), 14u);
    EXPECT_EQ(counts[0], counts[7]) << "events";
    EXPECT_EQ(counts[1], counts[8]) << "roams";
    EXPECT_EQ(counts[2], counts[9]) << "trouble";
    // The JSON queries ask for the ping-pongs before the late disconnects, while the rows' queries
    // have them the other way round, so these two pairs cross: 3 with 11 and 4 with 10.
    EXPECT_EQ(counts[3], counts[11]) << "late";
    EXPECT_EQ(counts[4], counts[10]) << "ping-pongs";
    // The rows mark each sticky return, but the JSON lists a client only from three returns on.
    // The rows' queries therefore group by client and keep groups of three or more; a client with
    // two marked rows counts neither here nor in the episodes.
    EXPECT_EQ(counts[5], counts[12]) << "sticky clients";
    EXPECT_EQ(counts[6], counts[13]) << "their episodes";
    // A day with all of it, so that equal counts say something.
    EXPECT_GT(std::stoll(counts[1]), 100);
    // Two empty counts would also be equal, so the sample day must hold real trouble, late
    // disconnects and sticky clients.
    EXPECT_GT(std::stoll(counts[2]), 50);
    EXPECT_GT(std::stoll(counts[3]), 0);
    EXPECT_GT(std::stoll(counts[5]), 0);
}

// A CAPsMAN day of RouterOS 7's own lines (raw_day.py's datagrams): the rows count the roams,
// band changes and trouble of --json, and the radios' bands are read from their names.
TEST(EventRows, ACapsmanDayLoadedIntoSqlite) {
    testing::TempDir dir;
    const std::string day = dir.File("day.datagrams");
    // The script writes the day's datagrams and a file of answers; this test reads only the
    // datagrams and compares the program's two outputs with each other.
    const ShellResult made = Shell(dir, "python3 " VESTREL_REPORT_TESTS "/raw_day.py " +
                                            Quoted(day) + " " + Quoted(dir.File("answers.json")));
    ASSERT_EQ(made.code, 0) << made.output;
    const std::string rows = dir.File("events.csv");
    const RunResult run = RunWith({"--json", "--events", rows, day});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const std::string json = WriteFile(dir, "figures.json", run.out);
    const std::vector<std::string> counts = Sqlite(
        dir,
        ".import --csv " + rows + " events\n" +
            "SELECT count(*) || ' ' || sum(roam = 1) || ' ' || sum(band_change = 1) || ' ' ||"
            " sum(trouble = 1) || ' ' || sum(event = 'roamed') || ' ' || sum(signal <> '')"
            " FROM events;\n"
            "SELECT DISTINCT band FROM events ORDER BY band;\n"
            "CREATE TABLE figures AS SELECT readfile('" +
            json +
            "') AS j;\n"
            "SELECT json_extract(j, '$.events') || ' ' ||"
            " (SELECT sum(json_extract(r.value, '$.count')) FROM json_each(j, '$.roams') AS r)"
            " || ' ' || json_extract(j, '$.band_changes') || ' ' ||"
            " (SELECT sum(json_extract(p.value, '$.trouble')) FROM json_each(j, '$.points') AS p)"
            " FROM figures;\n");
    // One line of six counts from the rows, one line per band, one line of four counts from the
    // JSON. A radio whose band could not be read would add a band line of its own and fail here.
    ASSERT_EQ(counts.size(), 4u);
    std::istringstream fromRows(counts[0]);
    std::int64_t events = 0, roams = 0, bandChanges = 0, trouble = 0, roamed = 0, signals = 0;
    fromRows >> events >> roams >> bandChanges >> trouble >> roamed >> signals;
    // The first four numbers are put together again in the order of the JSON line. The other two,
    // the "roamed" events and the rows with a signal, have no partner there and are checked on
    // their own.
    EXPECT_EQ(std::to_string(events) + " " + std::to_string(roams) + " " +
                  std::to_string(bandChanges) + " " + std::to_string(trouble),
              counts[3]);
    EXPECT_GT(roamed, 0);
    EXPECT_GT(bandChanges, 0);
    EXPECT_GT(trouble, 0);
    EXPECT_EQ(signals, events);  // every line of the day carries its signal
    // The lines between the two counts are the bands, sorted as text, so "2.4" stands before "5".
    EXPECT_EQ(std::vector<std::string>(counts.begin() + 1, counts.begin() + 3),
              (std::vector<std::string>{"2.4", "5"}));
}

TEST(EventRows, TheReadmeQueryGivesEachPointsTroubleByTheHour) {
    testing::TempDir dir;
    const std::string log = SickDay(dir);
    const std::string rows = dir.File("events.csv");
    ASSERT_EQ(RunWith({"--events", rows, log}).code, kExitOk);
    // The README's query, summed back per point.
    const std::vector<std::string> hours = Sqlite(
        dir, ".import --csv " + rows +
                 " events\n"
                 "SELECT point, substr(time, 1, 13) AS hour, count(*) AS trouble\n"
                 "FROM events WHERE trouble = 1 GROUP BY point, hour ORDER BY point, hour;\n");
    // The same log read directly through the library gives the totals that the query's rows must
    // add up to.
    const Figures figures = ReadFigures(log);
    std::map<std::string, std::int64_t> perPoint;
    for (const std::string& line : hours) {
        // A line looks like "AP-1|2026-12-21T08|3": the name ends at the first bar and the count
        // follows the last. If both searches find the same bar, or none, the line has fewer than
        // three columns and the test stops.
        const auto bar = line.find('|');
        const auto last = line.rfind('|');
        ASSERT_NE(bar, last) << line;
        // Eleven characters cover the date and the T and leave out the two digits of the hour.
        EXPECT_EQ(line.substr(bar + 1, 11), "2026-12-21T") << line;
        perPoint[line.substr(0, bar)] += std::stoll(line.substr(last + 1));
    }
    std::map<std::string, std::int64_t> expected;
    for (const PointFigures& p : figures.points) {
        // The query selects only rows with trouble, so a point without any is missing from its
        // result. It is left out here too, or the maps would differ by entries of zero.
        if (p.trouble > 0) expected[p.name] = p.trouble;
    }
    EXPECT_EQ(perPoint, expected);
    // The product is worked out first, so this asks for more than four hours with trouble per
    // point on average: with ten points, more than 40 rows.
    EXPECT_GT(hours.size(), 8 * expected.size() / 2);  // a working day's hours at most points
}

TEST(EventRows, EachRowSaysWhatTheRulesMadeOfItsEvent) {
    testing::TempDir dir;
    // A roam and a ping-pong, a late disconnect, a trouble disconnect and a sticky return, a name
    // with a comma and quotes, a Windows-1251 name, and a summer stamp.
    const std::string log =
        WriteFile(dir, "Mikrotik.txt",
                  Line("22.12.2026 8:00:00", "m1", "connected", "AP-1") +
                      Line("22.12.2026 8:00:20", "m1", "connected", "AP-2") +
                      Line("22.12.2026 8:00:40", "m1", "connected", "AP-1") +
                      Line("22.12.2026 8:00:50", "m1", "disconnected", "AP-2") +
                      Line("22.12.2026 8:05:00", "m1", "disconnected", "AP-1", kWeakSignal) +
                      Line("22.12.2026 8:09:00", "m1", "connected", "Hall,\"east\"") +
                      Line("22.12.2026 8:10:00", "m2", "connected", "\xC7\xE0\xEB") +
                      Line("01.07.2027 12:00:00", "m2", "disconnected", "\xC7\xE0\xEB"));
    const std::string rows = dir.File("events.csv");
    ASSERT_EQ(RunWith({"--events", rows, log}).code, kExitOk);
    // How m1's rows come about: at 8:00:20 it connects at AP-2 while still at AP-1, a roam; at
    // 8:00:40 it is back, a roam and a ping-pong. The disconnect from AP-2 at 8:00:50 comes when
    // it is already at AP-1, so it is late and not trouble. The weak drop at 8:05 is trouble, and
    // the connect four minutes later is the sticky return, without a from_point because the client
    // had left. The name with a comma is quoted and its quotes doubled.
    EXPECT_EQ(ReadFile(rows),
              "time,client,point,radio,band,event,from_point,roam,band_change,ping_pong,late,"
              "trouble,sticky,cause,signal\n"
              "2026-12-22T08:00:00+01:00,m1,AP-1,,,connect,,0,0,0,0,0,0,,\n"
              "2026-12-22T08:00:20+01:00,m1,AP-2,,,connect,AP-1,1,0,0,0,0,0,,\n"
              "2026-12-22T08:00:40+01:00,m1,AP-1,,,connect,AP-2,1,0,1,0,0,0,,\n"
              "2026-12-22T08:00:50+01:00,m1,AP-2,,,disconnect,,0,0,0,1,0,0,,\n"
              "2026-12-22T08:05:00+01:00,m1,AP-1,,,disconnect,,0,0,0,0,1,0,Слабый сигнал,\n"
              "2026-12-22T08:09:00+01:00,m1,\"Hall,\"\"east\"\"\",,,connect,,0,0,0,0,0,1,,\n"
              "2026-12-22T08:10:00+01:00,m2,Зал,,,connect,,0,0,0,0,0,0,,\n"
              "2027-07-01T12:00:00+02:00,m2,Зал,,,disconnect,,0,0,0,0,0,0,,\n");

    // SQLite reads the quoting back, and reads the times with their offsets as instants.
    const std::vector<std::string> back =
        Sqlite(dir, ".import --csv " + rows +
                        " events\n"
                        "SELECT DISTINCT point FROM events ORDER BY rowid;\n"
                        "SELECT strftime('%s', time) FROM events WHERE client = 'm2';\n");
    // Ordering by rowid keeps the points in the order of their first rows. FromCivil counts its
    // fields as they stand and UnixSeconds takes them as local time, so 12:00 in summer, at
    // +02:00, must be the instant that FromCivil gives for 10:00.
    EXPECT_EQ(back,
              (std::vector<std::string>{"AP-1", "AP-2", "Hall,\"east\"", "Зал",
                                        std::to_string(UnixSeconds(FromCivil(2026, 12, 22, 8, 10))),
                                        std::to_string(FromCivil(2027, 7, 1, 10, 0))}));
    EXPECT_EQ(std::to_string(FromCivil(2027, 7, 1, 10, 0)),
              std::to_string(UnixSeconds(FromCivil(2027, 7, 1, 12, 0))));

    // JSON lines: the same row as an object a line, read by Python's own JSON reader.
    const std::string lines = dir.File("events.ndjson");
    // Only the file's name differs from the run before: .ndjson instead of .csv selects JSON
    // lines.
    ASSERT_EQ(RunWith({"--events", lines, log}).code, kExitOk);
    const std::string text = ReadFile(lines);
    // The flags are the numbers 0 and 1, a missing radio, band or cause is an empty string, and a
    // missing signal is null, so that it cannot be taken for a measured value.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              R"({"time": "2026-12-22T08:00:00+01:00", "client": "m1", "point": "AP-1", )"
              R"("radio": "", "band": "", "event": "connect", "from_point": "", "roam": 0, )"
              R"("band_change": 0, "ping_pong": 0, "late": 0, "trouble": 0, "sticky": 0, )"
              R"("cause": "", "signal": null})");
    // The line break inside the script is needed, because Python does not accept a for statement
    // after "import" on the same line.
    const ShellResult parsed =
        Shell(dir,
              "python3 -c 'import json,sys\nfor l in open(sys.argv[1], encoding=\"utf-8\"): "
              "r = json.loads(l); print(r[\"point\"], r[\"trouble\"], r[\"cause\"])' " +
                  Quoted(lines));
    EXPECT_EQ(parsed.code, 0) << parsed.output;
    // print puts a space between its arguments, so a row with an empty cause ends in a space after
    // the trouble flag.
    EXPECT_EQ(parsed.output,
              "AP-1 0 \nAP-2 0 \nAP-1 0 \nAP-2 0 \nAP-1 1 Слабый сигнал\nHall,\"east\" 0 \n"
              "Зал 0 \nЗал 0 \n");
}

// The access points' own lines, as rsyslog keeps them: the radio and its band, "roamed to"
// between two radios of one point (a band change), the signal, and a weak "connection lost".
TEST(EventRows, TheAccessPointsOwnLinesWithTheirRadiosAndSignals) {
    testing::TempDir dir;
    const std::string log = WriteFile(
        dir, "routeros.log",
        "2027-01-03T10:00:00+00:00 AP-1 wireless,info 02:1A:2B:3C:4D:5E@wlan1-2g connected, "
        "signal strength -60\n"
        "2027-01-03T10:00:30+00:00 AP-1 wireless,info 02:1A:2B:3C:4D:5E@wlan1-2g roamed to "
        "02:1A:2B:3C:4D:5E@wlan2-5g, signal strength -55\n"
        "2027-01-03T10:01:00+00:00 AP-2 wireless,info 02:1A:2B:3C:4D:5E@wlan2-5g connected, "
        "signal strength -70\n"
        "2027-01-03T10:02:00+00:00 AP-2 wireless,info 02:1A:2B:3C:4D:5E@wlan2-5g disconnected, "
        "connection lost, signal strength -88\n"
        "2027-01-03T10:03:00+00:00 AP-1 wireless,info 02:1A:2B:3C:4D:5E@wlan1-2g connected\n");
    const RunResult run = RunWith({"--events", "-", log});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    // The "roamed to" row names the radio arrived at, wlan2-5g, and is a band change but no roam,
    // since the point stays AP-1. The connect at AP-2 without a disconnect before it is a roam
    // from AP-1. The lost connection at -88 is trouble with an empty cause. The connect at AP-1
    // one minute after that drop still counts as a roam from AP-2, and its line has no signal, so
    // the last field is empty.
    EXPECT_EQ(run.out,
              "time,client,point,radio,band,event,from_point,roam,band_change,ping_pong,late,"
              "trouble,sticky,cause,signal\n"
              "2027-01-03T10:00:00+01:00,02:1A:2B:3C:4D:5E,AP-1,wlan1-2g,2.4,connect,,0,0,0,0,0,0,,"
              "-60\n"
              "2027-01-03T10:00:30+01:00,02:1A:2B:3C:4D:5E,AP-1,wlan2-5g,5,roamed,,0,1,0,0,0,0,,"
              "-55\n"
              "2027-01-03T10:01:00+01:00,02:1A:2B:3C:4D:5E,AP-2,wlan2-5g,5,connect,AP-1,1,0,0,0,0,"
              "0,,-70\n"
              "2027-01-03T10:02:00+01:00,02:1A:2B:3C:4D:5E,AP-2,wlan2-5g,5,disconnect,,0,0,0,0,1,"
              "0,,-88\n"
              "2027-01-03T10:03:00+01:00,02:1A:2B:3C:4D:5E,AP-1,wlan1-2g,2.4,connect,AP-2,1,0,0,0,"
              "0,0,,\n");
    // The metrics of the same lines: the weak drop, the band change, the arrivals' medians.
    const RunResult metrics = RunWith({"--prometheus", "-", log});
    // The line break in each sample makes the match cover the whole value, so a 1 does not match a
    // 10. AP-1's median is -60: the -55 of the band change within the point does not move it, and
    // the last connect brought no signal.
    for (const char* sample : {"vestrel_point_weak_drops_total{point=\"AP-2\"} 1\n",
                               "vestrel_point_band_changes_total{point=\"AP-1\"} 1\n",
                               "vestrel_point_arrival_signal_median_dbm{point=\"AP-1\"} -60\n",
                               "vestrel_point_arrival_signal_median_dbm{point=\"AP-2\"} -70\n"}) {
        EXPECT_NE(metrics.out.find(sample), std::string::npos) << sample << metrics.out;
    }
    // promtool reads the metrics from standard input, as the exporter's text would be piped to it.
    const ShellResult check =
        Shell(dir, "promtool check metrics < " + Quoted(WriteFile(dir, "m.prom", metrics.out)));
    EXPECT_EQ(check.code, 0) << check.output;
}

TEST(EventRows, ToStandardOutputAndNotOverTheHistory) {
    testing::TempDir dir;
    const std::string log = QuietDay(dir);
    RunResult run = RunWith({"--events", "-", log});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "time,client,point,radio,band,event,from_point,roam,band_change,ping_pong,late,"
              "trouble,sticky,cause,signal");
    // The header and QuietDay's four events.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);

    const std::string before = ReadFile(log);
    run = RunWith({"--events", log, log});
    // Naming the input as the output is refused as a failed run, and the bytes are compared
    // afterwards to show that the log was not truncated on the way.
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("--events " + log + " is the input"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(log), before);
    // An unwritable folder fails before the reading, and leaves nothing behind.
    run = RunWith({"--events", dir.File("missing/events.csv"), log});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("cannot write " + dir.File("missing/events.csv")), std::string::npos)
        << run.err;
}

TEST(Metrics, PassPromtoolAndNameTheSickPoint) {
    testing::TempDir dir;
    const std::string log = SickDay(dir);
    // The metrics get a folder of their own, because the log and the shell's output file lie in
    // the temporary folder and would spoil the listing at the end.
    std::filesystem::create_directory(dir.File("textfile"));
    const std::string metrics = dir.File("textfile/vestrel.prom");
    const RunResult run = RunWith({"--prometheus", metrics, log});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(run.out.empty());
    const ShellResult check = Shell(dir, "promtool check metrics < " + Quoted(metrics));
    EXPECT_EQ(check.code, 0) << check.output;
    // Any remark of promtool fails the test, even one that leaves the exit code at 0.
    EXPECT_EQ(check.output, "");

    const std::string text = ReadFile(metrics);
    const Figures figures = ReadFigures(log);
    const std::vector<std::size_t> flagged = FlaggedPoints(figures);
    // Every point has a sample, 0 as well as 1, so a point that recovers goes back to 0 instead of
    // vanishing. FlaggedPoints gives indexes into figures.points, hence the search for i.
    for (std::size_t i = 0; i < figures.points.size(); ++i) {
        const bool far = std::find(flagged.begin(), flagged.end(), i) != flagged.end();
        EXPECT_NE(text.find("vestrel_point_flagged{point=\"" + figures.points[i].name + "\"} " +
                            (far ? "1" : "0") + "\n"),
                  std::string::npos)
            << figures.points[i].name;
    }
    for (const PointFigures& p : figures.points) {
        EXPECT_NE(text.find("vestrel_point_trouble_total{point=\"" + p.name + "\"} " +
                            std::to_string(p.trouble) + "\n"),
                  std::string::npos)
            << p.name;
    }
    // The last event's local time has to come out as Unix seconds. Taking its value is valid
    // because the sample day has events.
    EXPECT_NE(text.find("vestrel_last_event_timestamp_seconds " +
                        std::to_string(UnixSeconds(*figures.last)) + "\n"),
              std::string::npos);
    // The sick point of a hand-made day is flagged.
    const RunResult sick = RunWith({"--prometheus", "-", FlaggedDay(dir)});
    // The generated day may have no flagged point by the rules, in which case the loop above sees
    // only zeros. The hand-made day makes sure that a 1 is written too, with its 30 weak drops as
    // the trouble.
    EXPECT_NE(sick.out.find("vestrel_point_flagged{point=\"AP-3-07\"} 1\n"), std::string::npos)
        << sick.out;
    EXPECT_NE(sick.out.find("vestrel_point_trouble_total{point=\"AP-3-07\"} 30\n"),
              std::string::npos);
    // The temporary file was renamed: the folder holds the metrics alone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("textfile"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"vestrel.prom"});
}

TEST(Metrics, LabelValuesFromTheNetworkAreEscaped) {
    testing::TempDir dir;
    const std::string log =
        WriteFile(dir, "Mikrotik.txt",
                  Line("22.12.2026 8:00:00", "m1", "connected", "a\"b\\c") +
                      Line("22.12.2026 8:00:20", "m1", "connected", "\xC7\xE0\xEB{x=\"1\"}"));
    const RunResult run = RunWith({"--prometheus", "-", log});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    // Two connects 20 seconds apart make one roam, which puts both names into one sample. Quotes
    // and backslashes get a backslash in front, the braces stay as they are, and the Windows-1251
    // name comes out in UTF-8.
    EXPECT_NE(run.out.find("vestrel_roams_total{from=\"a\\\"b\\\\c\",to=\"Зал{x=\\\"1\\\"}\"} 1\n"),
              std::string::npos)
        << run.out;
    const std::string metrics = WriteFile(dir, "out.prom", run.out);
    const ShellResult check = Shell(dir, "promtool check metrics < " + Quoted(metrics));
    EXPECT_EQ(check.code, 0) << check.output;
}

struct FailOnCase {
    const char* name;
    bool sick;  // FlaggedDay, else QuietDay
    // The arguments without the log, which the test adds at the end.
    std::vector<std::string> args;
    int code;
    // An empty string matches any output, so those cases check the exit code alone.
    const char* out;  // the start of standard output
};

// The instantiation's prefix names this suite "Checks/FailOn", so the plain tests of the suite
// FailOn below do not mix with the fixture.
class FailOn : public ::testing::TestWithParam<FailOnCase> {};

TEST_P(FailOn, ExitCodeAndLines) {
    testing::TempDir dir;
    const std::string log = GetParam().sick ? FlaggedDay(dir) : QuietDay(dir);
    std::vector<std::string> args = GetParam().args;
    // The log comes after the case's own arguments, so "Unreadable" passes two inputs, and the
    // readable one does not save the run from failing.
    args.push_back(log);
    const RunResult run = RunWith(args);
    EXPECT_EQ(run.code, GetParam().code) << run.err;
    EXPECT_EQ(run.out.substr(0, std::string(GetParam().out).size()), GetParam().out) << run.out;
    EXPECT_EQ(run.out.empty() || run.out.back() == '\n', true);
}

// 75 % is FlaggedDay's 30 weak drops in 40 connects. --fail-on prints its result on standard
// output, so --json, which also writes there, is a usage error, as are two outputs with the same
// file name.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailOn,
    ::testing::Values(
        FailOnCase{"SickPointFlagged",
                   true,
                   {"--fail-on", "flagged"},
                   kExitFound,
                   "VESTREL CRITICAL - 1 point flagged: AP-3-07 75 % trouble\n"},
        FailOnCase{"QuietDay", false, {"--fail-on", "flagged,sticky"}, kExitOk, "VESTREL OK\n"},
        FailOnCase{
            "Unreadable", false, {"--fail-on", "flagged", "/nonexistent/x.txt"}, kExitFailed, ""},
        FailOnCase{"UnknownCheck", false, {"--fail-on", "flagged,weather"}, kExitUsage, ""},
        FailOnCase{"TwoOutputsInOneFile",
                   false,
                   {"--fail-on", "flagged", "--events", "x.csv", "--prometheus", "x.csv"},
                   kExitUsage,
                   ""},
        FailOnCase{
            "TwoOnStandardOutput", false, {"--fail-on", "flagged", "--json"}, kExitUsage, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailOn, OneLinePerCheckThatFoundSomething) {
    testing::TempDir dir;
    const std::string log = SickDay(dir);
    const Figures figures = ReadFigures(log);
    ASSERT_FALSE(figures.sticky.empty());
    const RunResult run = RunWith({"--fail-on", "sticky,flagged", "-o", dir.File("r.html"), log});
    EXPECT_EQ(run.code, kExitFound);
    std::istringstream lines(run.out);
    std::string sticky;
    std::string flagged;
    // If the day has no flagged point, this read fails and leaves the string empty, and peek()
    // still returns EOF, so the checks below serve both cases.
    std::getline(lines, sticky);
    std::getline(lines, flagged);
    EXPECT_TRUE(lines.peek() == EOF) << run.out;
    const std::string count = std::to_string(figures.sticky.size());
    // The plural is fixed in the expected text, so the sample day must have more than one sticky
    // client.
    EXPECT_TRUE(sticky.starts_with("VESTREL CRITICAL - " + count + " sticky clients: ")) << sticky;
    EXPECT_NE(sticky.find(figures.sticky.front().mac + " " +
                          std::to_string(figures.sticky.front().episodes) + " episodes at "),
              std::string::npos);
    // The flagged points, if the day has any, on their own line after the sticky clients'.
    const std::vector<std::size_t> points = FlaggedPoints(figures);
    if (points.empty()) {
        EXPECT_EQ(flagged, "");
    } else {
        // The first point named is the first of FlaggedPoints, and the noun follows the number: "1
        // point", "2 points".
        EXPECT_TRUE(flagged.starts_with("VESTREL CRITICAL - " + std::to_string(points.size()) +
                                        (points.size() == 1 ? " point" : " points") +
                                        " flagged: " + figures.points[points.front()].name + " "))
            << flagged;
        EXPECT_TRUE(flagged.ends_with(" % trouble")) << flagged;
    }
    // The page asked for with -o was written beside.
    EXPECT_NE(ReadFile(dir.File("r.html")).find("<html"), std::string::npos);
}

// The outage and the problem devices of a day with incidents, each on its line; none on a
// quiet day.
TEST(FailOn, OutagesAndProblemDevices) {
    testing::TempDir dir;
    const std::string log = IncidentDay(dir);
    const Figures figures = ReadFigures(log);
    ASSERT_FALSE(figures.outages.empty());
    ASSERT_FALSE(figures.problemDevices.empty());
    RunResult run = RunWith({"--fail-on", "outage,devices", log});
    EXPECT_EQ(run.code, kExitFound);
    std::istringstream lines(run.out);
    std::string outage;
    std::string devices;
    std::getline(lines, outage);
    std::getline(lines, devices);
    EXPECT_TRUE(lines.peek() == EOF) << run.out;
    const Outage& o = figures.outages.front();
    // o.point is an index into figures.points, not a name. The expected start is built from the
    // figures, so it follows the sample's numbers.
    EXPECT_TRUE(outage.starts_with("VESTREL CRITICAL - " + std::to_string(figures.outages.size()) +
                                   (figures.outages.size() == 1 ? " outage: " : " outages: ") +
                                   figures.points[o.point].name + " " + std::to_string(o.clients) +
                                   " clients at " + IsoLocal(o.at)))
        << outage;
    // The outage built into the sample is checked by fixed values as well, since a mistake in the
    // figures would otherwise appear on both sides of the comparison above.
    EXPECT_NE(outage.find("AP-Meeting 12 clients at 2026-12-21T10:15"), std::string::npos)
        << outage;
    const ProblemDevice& d = figures.problemDevices.front();
    EXPECT_TRUE(devices.starts_with(
        "VESTREL CRITICAL - " + std::to_string(figures.problemDevices.size()) +
        " problem devices: " + d.mac + " " + std::to_string(d.trouble) + " trouble at "))
        << devices;

    run = RunWith({"--fail-on", "outage,devices", QuietDay(dir)});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, "VESTREL OK\n");
}

// The README's cron line and contrib/'s Nagios plugin, with the real program.
TEST(FailOn, TheCronLineAndTheNagiosPlugin) {
    testing::TempDir dir;
    const std::string sick = FlaggedDay(dir);
    const std::string quiet = QuietDay(dir);
    // The folder of the built program goes in front of the search path, so that the cron line and
    // the plugin, which call vestrel-report by its bare name, find this build and not an installed
    // one.
    const std::string path =
        "PATH=" + std::filesystem::path(VESTREL_REPORT_PROGRAM).parent_path().string() +
        ":\"$PATH\" ";
    // Cron sends mail when a job prints something. The line therefore collects standard output and
    // error and echoes them only when the program exits with other than 0. The exit code seen here
    // would be echo's, so the checks look at the output. The file's name stands unquoted inside
    // the quoted script and must hold no spaces.
    const auto cron = [&](const std::string& file) {
        return Shell(dir, path + "sh -c 'out=$(vestrel-report --fail-on flagged,sticky " + file +
                              " 2>&1) || echo \"$out\"'");
    };
    EXPECT_EQ(cron(quiet).output, "");
    EXPECT_EQ(cron(sick).output, "VESTREL CRITICAL - 1 point flagged: AP-3-07 75 % trouble\n");
    EXPECT_TRUE(cron(dir.File("missing.txt")).output.starts_with("vestrel-report: "));

    const std::string plugin = path + VESTREL_CONTRIB "/nagios/check_vestrel ";
    ShellResult r = Shell(dir, plugin + "flagged " + Quoted(sick));
    // The plugin's exit codes are those Nagios expects: 0 for OK, 2 for critical, 3 for unknown.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.output, "VESTREL CRITICAL - 1 point flagged: AP-3-07 75 % trouble\n");
    r = Shell(dir, plugin + "flagged,sticky " + Quoted(quiet));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "VESTREL OK\n");
    r = Shell(dir, plugin + "flagged " + Quoted(dir.File("missing.txt")));
    EXPECT_EQ(r.code, 3);
    // A run that fails is neither OK nor critical: the program's own message is passed on behind
    // "VESTREL UNKNOWN - ".
    EXPECT_TRUE(r.output.starts_with("VESTREL UNKNOWN - vestrel-report: ")) << r.output;
    r = Shell(dir, plugin + "weather " + Quoted(quiet));
    EXPECT_EQ(r.code, 3);
    // An unknown check must also give a single line, the form a Nagios status takes.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

}  // namespace
}  // namespace vestrel::report
