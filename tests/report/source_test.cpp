// The report's inputs: files read on every core give the figures of one reading after the other;
// gzip files of several members, cut short or damaged; empty files and files without an event
// line said on standard error and on the page; the file's time for year-less stamps; `-o -`.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/event_line.h"
#include "report/command_line.h"
#include "report/figures.h"
#include "report/json_output.h"
#include "report/line_source.h"
#include "report/output_file.h"
#include "tests/report/run_report.h"
#include "tests/report/sample_log.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using ::vestrel::testing::ReadFile;
using namespace std::string_literals;

std::string Line(const char* time, const std::string& mac, const char* action,
                 const std::string& point) {
    return ComposeEventLine("22.12.2026 "s + time, {point, mac, action, ""}) + "\r\n";
}

// "m17": a client of its own for each number (built so that GCC 12 sees no overlap).
std::string Numbered(int i) {
    std::string mac = std::to_string(i);
    mac.insert(mac.begin(), 'm');
    return mac;
}

std::string Gzip(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Write(const testing::TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> LinesOf(const std::string& path, bool* cut = nullptr) {
    LineSource source(path);
    std::vector<std::string> lines;
    SourceLine line;
    while (source.Next(line)) lines.emplace_back(line.text);
    if (cut != nullptr) *cut = source.CutShort();
    return lines;
}

// --- Reading on every core ---------------------------------------------------------------------

// Twelve days of one site in files of three stamp forms, some compressed, named in no order: the
// figures with one reader and with many are the same, byte for byte, page budget cut included.
TEST(ParallelReading, GivesTheFiguresOfOneReadingAfterTheOther) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int day = 0; day < 12; ++day) {
        testing::SampleOptions o;
        o.clients = 150;
        o.days = 1;
        o.seed = 40 + static_cast<std::uint64_t>(day);
        o.stamps = day % 3 == 0   ? testing::SampleStamps::Russian
                   : day % 3 == 1 ? testing::SampleStamps::UnitedStates
                                  : testing::SampleStamps::Iso;
        o.start = FromCivil(2026, 12, 1) + day * 86400LL;
        const std::string path = dir.File("day" + std::to_string(day) + ".txt");
        testing::WriteSampleLog(path, o);
        if (day % 2 == 1) {
            const std::string gz = path + ".gz";
            std::ofstream(gz, std::ios::binary) << Gzip(ReadFile(path));
            std::filesystem::remove(path);
            paths.push_back(gz);
        } else {
            paths.push_back(path);
        }
    }
    std::reverse(paths.begin(), paths.end());  // newest first, as the shell names rotated files
    std::swap(paths[2], paths[7]);
    for (const std::size_t budget : {std::size_t{0}, std::size_t{5000}}) {
        ReportOptions one;
        one.readers = 1;
        one.deviceEvents = budget;
        ReportOptions many = one;
        many.readers = 8;
        // The event rows too, which read the names as the rules give each event.
        std::string rowsOne;
        std::string rowsMany;
        one.eventRows = [&](std::string_view bytes) { rowsOne.append(bytes); };
        many.eventRows = [&](std::string_view bytes) { rowsMany.append(bytes); };
        const Figures serial = ReadFigures(paths, one);
        const Figures parallel = ReadFigures(paths, many);
        EXPECT_GT(rowsOne.size(), 100000u);
        EXPECT_TRUE(rowsMany == rowsOne);
        ASSERT_GT(serial.events, 10000);
        EXPECT_EQ(FiguresJson(parallel), FiguresJson(serial));
        ASSERT_EQ(parallel.devices.devices.size(), serial.devices.devices.size());
        for (std::size_t i = 0; i < serial.devices.devices.size(); ++i) {
            const auto& a = serial.devices.devices[i];
            const auto& b = parallel.devices.devices[i];
            ASSERT_EQ(a.mac, b.mac);
            ASSERT_EQ(a.day.size(), b.day.size()) << a.mac;
            for (std::size_t k = 0; k < a.day.size(); ++k) {
                ASSERT_EQ(a.day[k].t, b.day[k].t);
                ASSERT_EQ(a.day[k].flags, b.day[k].flags);
            }
        }
        EXPECT_EQ(parallel.busiest.size(), serial.busiest.size());
        EXPECT_EQ(parallel.dateOrders, serial.dateOrders);
    }
}

// A name spelt in two letter cases keeps its first spelling in the history (the file of the
// earliest stamps, the last on this command line), whichever worker finished first, so that a
// rotated history spells it as the single file joined from it does.
TEST(ParallelReading, NamesKeepTheirFirstSpelling) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        const std::string point = i == 0 ? "Hall-AP" : (i % 2 ? "HALL-ap" : "hall-AP");
        const std::string mac = i == 0 ? "aa:bb:cc:dd:ee:01" : "AA:BB:CC:DD:EE:01";
        std::string text;
        for (int k = 0; k < 2000; ++k) {
            char time[16];
            std::snprintf(time, sizeof time, "%d:%02d:%02d", 14 - i, k / 60 % 60, k % 60);
            text +=
                Line(time, k % 2 ? mac : Numbered(k), k % 3 ? "connected" : "disconnected", point);
        }
        paths.push_back(Write(dir, Numbered(i) + ".txt", text));
    }
    ReportOptions many;
    many.readers = 6;
    const Figures f = ReadFigures(paths, many);
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_EQ(f.points[0].name, "HALL-ap");
    EXPECT_EQ(f.busiest.front().mac, "AA:BB:CC:DD:EE:01");
    ReportOptions one;
    one.readers = 1;
    EXPECT_EQ(FiguresJson(ReadFigures(paths, one)), FiguresJson(f));
}

// RouterOS lines of a controller whose radios keep coming (a new access point every few hundred
// lines, as CAPsMAN names them): the event rows, which name each event's radio as it is taken,
// are the same with one reader and with eight, though the radios' table grows as they are read.
TEST(ParallelReading, EventRowsNameRadiosFirstSeenLate) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int f = 0; f < 3; ++f) {
        std::string text;
        for (int i = 0; i < 30000; ++i) {
            char line[160];
            std::snprintf(
                line, sizeof line,
                "Mar %2d %02d:%02d:%02d Router wireless,info 02:00:00:00:%02X:%02X@5G-cAP-%d: "
                "%s, signal strength -%d\n",
                10 + f, 8 + i / 3600, i / 60 % 60, i % 60, i % 200, f, i / 300,
                i % 3 ? "connected" : "disconnected", 50 + i % 40);
            text += line;
        }
        paths.push_back(Write(dir, "ap" + std::to_string(f) + ".log", text));
    }
    ReportOptions one;
    one.readers = 1;
    ReportOptions many = one;
    many.readers = 8;
    std::string rowsOne;
    std::string rowsMany;
    one.eventRows = [&](std::string_view bytes) { rowsOne.append(bytes); };
    many.eventRows = [&](std::string_view bytes) { rowsMany.append(bytes); };
    const Figures serial = ReadFigures(paths, one);
    const Figures parallel = ReadFigures(paths, many);
    ASSERT_EQ(serial.events, 90000);
    EXPECT_NE(rowsOne.find(",5G-cAP-99,"), std::string::npos);
    EXPECT_TRUE(rowsMany == rowsOne);
    EXPECT_EQ(FiguresJson(parallel), FiguresJson(serial));
}

// A file that cannot be read fails the run with its name, whichever worker met it.
TEST(ParallelReading, AFileThatCannotBeReadFailsTheRun) {
    testing::TempDir dir;
    std::vector<std::string> args = {"--json"};
    for (int i = 0; i < 5; ++i) {
        args.push_back(
            Write(dir, Numbered(i) + ".txt", Line("8:00:00", Numbered(i), "connected", "A")));
    }
    std::string damaged = Gzip(std::string(5000, 'x'));
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    args.insert(args.begin() + 3, Write(dir, "bad.gz", damaged));
    args.push_back(dir.File("missing.txt"));
    const RunResult run = RunWith(args);
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("bad.gz"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// --- Compressed files ----------------------------------------------------------------------------

TEST(CompressedFiles, MembersOneAfterAnotherReadAsOneText) {
    testing::TempDir dir;
    const std::string a = "first\r\nsecond\r\n";
    const std::string b = "third\nfourth";
    // Two members (`cat a.gz b.gz`), then the zeros a tape or a copy may leave behind.
    const std::string path = Write(dir, "two.gz", Gzip(a) + Gzip(b) + std::string(7, '\0'));
    bool cut = true;
    EXPECT_EQ(LinesOf(path, &cut),
              (std::vector<std::string>{"first", "second", "third", "fourth"}));
    EXPECT_FALSE(cut);
    // A member with nothing in it between them changes nothing.
    const std::string empty = Write(dir, "empty-member.gz", Gzip(a) + Gzip("") + Gzip(b));
    EXPECT_EQ(LinesOf(empty), (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

TEST(CompressedFiles, CutShortIsReadUpToTheCutAndSaid) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += Line("8:00:00", Numbered(i), "connected", "A");
    const std::string whole = Gzip(text);
    for (const std::size_t keep : {whole.size() / 2, whole.size() - 4, std::size_t{5}}) {
        SCOPED_TRACE(keep);
        const std::string path = Write(dir, "cut.gz", whole.substr(0, keep));
        bool cut = false;
        const auto lines = LinesOf(path, &cut);
        EXPECT_TRUE(cut);
        EXPECT_LT(lines.size(), 3001u);
        if (keep > 1000) {
            EXPECT_GT(lines.size(), 100u);
        }
    }
    // The whole file is no cut.
    bool cut = true;
    EXPECT_EQ(LinesOf(Write(dir, "whole.gz", whole), &cut).size(), 3000u);
    EXPECT_FALSE(cut);
}

// --- Damaged and empty inputs, said
// ----------------------------------------------------------------

TEST(DamagedInput, EachIsNamedOnceOnStandardErrorAndOnThePage) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += Line("8:00:00", Numbered(i), "connected", "A");
    const std::string whole = Gzip(text);
    const std::string good = Write(dir, "good.txt", Line("9:00:00", "m", "connected", "B"));
    const std::string cut = Write(dir, "cut.gz", whole.substr(0, whole.size() / 2));
    const std::string empty = Write(dir, "empty.txt", "");
    const std::string junk = Write(dir, "junk.txt", "no event here\r\nnor here\r\n\r\n");
    for (const bool json : {true, false}) {
        std::vector<std::string> args = {good, cut, empty, junk};
        if (json) args.insert(args.begin(), "--json");
        const RunResult run = RunWith(args);
        EXPECT_EQ(run.code, kExitOk) << run.err;  // the report is made of what could be read
        std::istringstream lines(run.err);
        std::vector<std::string> said;
        for (std::string l; std::getline(lines, l);) said.push_back(l);
        ASSERT_EQ(said.size(), 3u) << run.err;
        EXPECT_TRUE(said[0].starts_with("vestrel-report: " + cut +
                                        ": the compressed file is cut short; read up to the cut ("))
            << said[0];
        EXPECT_EQ(said[1], "vestrel-report: " + empty + ": the file is empty");
        EXPECT_EQ(said[2], "vestrel-report: " + junk + ": no event line in 3 lines");
        if (!json) {
            EXPECT_NE(run.out.find(empty + ": the file is empty</p>"), std::string::npos);
            EXPECT_NE(run.out.find(junk + ": no event line in 3 lines</p>"), std::string::npos);
        }
    }
    // No events at all: still exit 0, the page says "No events", and standard error why.
    const RunResult none = RunWith({empty, junk});
    EXPECT_EQ(none.code, kExitOk);
    EXPECT_NE(none.out.find("No events"), std::string::npos);
    EXPECT_NE(none.err.find("the file is empty"), std::string::npos);
    // A sound file says nothing.
    EXPECT_EQ(RunWith({"--json", good}).err, "");
}

// --- Sources -------------------------------------------------------------------------------------

TEST(Sources, ARegularFileIsReadWhereItIsWithItsTime) {
    testing::TempDir dir;
    const std::string path = Write(dir, "Mikrotik.txt", "x\n");
    const auto then = std::chrono::file_clock::now() - std::chrono::hours(24 * 40);
    std::filesystem::last_write_time(path, then);
    const Source source(path);
    EXPECT_EQ(source.Path(), path);
    EXPECT_FALSE(source.Copied());
    EXPECT_EQ(source.Size(), 2u);
    EXPECT_EQ(source.ModifiedTime(),
              LocalTimeOf(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                  std::chrono::file_clock::to_sys(then))));
    EXPECT_LT(source.ModifiedTime(), LocalTimeOf(std::chrono::system_clock::now()) - 39 * 86400);
}

TEST(CommandLine, DashAsOutputIsStandardOutput) {
    testing::TempDir dir;
    const std::string log = Write(dir, "Mikrotik.txt", Line("8:00:00", "m", "connected", "A"));
    const RunResult run = RunWith({"--json", log, "-o", "-"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, RunWith({"--json", log}).out);
    EXPECT_FALSE(std::filesystem::exists("-"));
    EXPECT_EQ(RunWith({"--open", log, "-o", "-"}).code, kExitUsage);
}

}  // namespace
}  // namespace vestrel::report
