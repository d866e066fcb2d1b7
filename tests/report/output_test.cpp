// What vestrel-report writes: the JSON with its keys exactly, the page with every text from the
// file escaped, and the command line with its exit codes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/event_line.h"
#include "report/command_line.h"
#include "report/figures.h"
#include "report/html_page.h"
#include "report/json_output.h"
#include "report/language.h"
#include "report/text.h"
#include "tests/report/run_report.h"
#include "tests/report/sample_log.h"
#include "tests/support/case_name.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

const std::string kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";

std::string Line(const char* time, const std::string& mac, const char* action,
                 const std::string& point, const std::string& note = "") {
    return ComposeEventLine("22.12.2026 "s + time, {point, mac, action, note}) + "\r\n";
}

std::string WriteFile(const testing::TempDir& dir, const std::string& bytes,
                      const std::string& name = "Mikrotik.txt") {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

using ::vestrel::testing::ReadFile;

// "m17": a client of its own for each number.
std::string Numbered(int i) {
    std::string mac = std::to_string(i);
    mac.insert(mac.begin(), 'm');
    return mac;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Json, TheFiguresUnderTheirKeys) {
    testing::TempDir dir;
    const std::string path =
        WriteFile(dir, Line("8:00:00", "m1", "connected", "AP-1") +
                           Line("8:00:20", "m1", "connected", "AP-2") +
                           Line("8:00:40", "m1", "connected", "AP-1") +
                           Line("8:05:00", "m1", "disconnected", "AP-1", kWeakSignal) +
                           Line("8:06:00", "m2", "disconnected", "AP-2") + "junk\r\n");
    EXPECT_EQ(FiguresJson(ReadFigures(path)),
              R"({
  "lines": 6,
  "skipped": 1,
  "events": 5,
  "first": "2026-12-22T08:00:00",
  "last": "2026-12-22T08:06:00",
  "clients": 2,
  "points": [
    {
      "name": "AP-1",
      "connects": 2,
      "disconnects": 1,
      "causes": {"Слабый сигнал": 1},
      "peak": 1,
      "trouble": 1,
      "late": 0,
      "trouble_clients": 1,
      "trouble_by_hour": [0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      "band_changes": 0,
      "weak_drops": 0,
      "signal": {"arrivals": 0, "median": null, "weak": 0},
      "radios": []
    },
    {
      "name": "AP-2",
      "connects": 1,
      "disconnects": 1,
      "causes": {"": 1},
      "peak": 1,
      "trouble": 0,
      "late": 0,
      "trouble_clients": 0,
      "trouble_by_hour": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      "band_changes": 0,
      "weak_drops": 0,
      "signal": {"arrivals": 0, "median": null, "weak": 0},
      "radios": []
    }
  ],
  "roams": [
    {"from": "AP-1", "to": "AP-2", "count": 1},
    {"from": "AP-2", "to": "AP-1", "count": 1}
  ],
  "ping_pong": 1,
  "band_changes": 0,
  "problems": {
    "points": [],
    "pairs": [
      {"points": ["AP-1", "AP-2"], "ping_pong": 1}
    ],
    "sticky": [],
    "devices": [],
    "outages": []
  },
  "sources": [
    {"file": )" + JsonQuoted(path) +
                  R"(, "format": "vestrel", "lines": 6, "events": 5}
  ]
}
)");
}

TEST(Json, AnEmptyFile) {
    testing::TempDir dir;
    const std::string path = WriteFile(dir, "");
    EXPECT_EQ(FiguresJson(ReadFigures(path)), R"({
  "lines": 0,
  "skipped": 0,
  "events": 0,
  "first": null,
  "last": null,
  "clients": 0,
  "points": [],
  "roams": [],
  "ping_pong": 0,
  "band_changes": 0,
  "problems": {
    "points": [],
    "pairs": [],
    "sticky": [],
    "devices": [],
    "outages": []
  },
  "sources": [
    {"file": )" + JsonQuoted(path) + R"(, "format": "vestrel", "lines": 0, "events": 0}
  ]
}
)");
}

TEST(Json, NamesFromTheNetworkAreEscapedAndDecoded) {
    testing::TempDir dir;
    // Quotes, backslashes, markup, a Windows-1251 letter, a byte the code page lacks, and a raw
    // control byte that an editor (not the writer) left in the file.
    const std::string path = WriteFile(dir, "22.12.2026 8:00:00 ID m" + std::string(kConnectVerb) +
                                                "a\"b\\c</script>\xC6\x98\x01\r\n");
    const std::string json = FiguresJson(ReadFigures(path));
    EXPECT_NE(json.find(R"("name": "a\"b\\c\u003c/script>Ж��")"), std::string::npos) << json;
}

// Names that would be markup, or break out of an attribute, were they not escaped.
const std::string kHostile = "<img src=x onerror=alert(1)>\"'&amp;<script>x</script>";

TEST(Page, EscapesEveryTextFromTheFile) {
    testing::TempDir dir;
    const std::string path =
        WriteFile(dir, Line("8:00:00", kHostile, "connected", "AP<u>") +
                           Line("8:00:10", kHostile, "connected", "\"'&") +
                           Line("8:00:20", kHostile, "disconnected", "\"'&", " - <i>note</i>."));
    ReportOptions options;
    options.deviceEvents = 100;
    const std::string whole = RenderPage(ReadFigures(path, options), "<title>\"x\".txt");
    // The devices' data block holds the names as JSON strings, where only "<" could end it.
    const std::string open = "<script type=\"application/json\" id=\"devices\">";
    const auto data = whole.find(open);
    ASSERT_NE(data, std::string::npos);
    const auto dataEnd = whole.find("</script>", data);
    const std::string block = whole.substr(data + open.size(), dataEnd - data - open.size());
    EXPECT_EQ(block.find('<'), std::string::npos);
    EXPECT_NE(block.find(R"(\u003cimg src=x onerror=alert(1)>\"'&amp;\u003cscript>)"),
              std::string::npos)
        << block;
    const std::string page = whole.substr(0, data) + whole.substr(dataEnd + 9);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<u>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("\"'&"), std::string::npos);
    EXPECT_EQ(Occurrences(page, "<script"), 2u);  // the page's own two
    EXPECT_EQ(Occurrences(page, "</script>"), 2u);
    EXPECT_EQ(Occurrences(whole, "</script>"), 3u);
    EXPECT_NE(page.find("<title>Roam report: &lt;title&gt;&quot;x&quot;.txt</title>"),
              std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;amp;&lt;script&gt;"),
              std::string::npos);
    EXPECT_NE(page.find("AP&lt;u&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;i&gt;note&lt;/i&gt;"), std::string::npos);
}

TEST(Page, DrawsFourPicturesWithTheirTables) {
    testing::TempDir dir;
    const std::string path = dir.File("Mikrotik.txt");
    vestrel::testing::WriteSampleLog(path);
    const Figures f = ReadFigures(path);
    const std::string page = RenderPage(f, "Mikrotik.txt");
    for (const char* id : {"causes", "presence", "roams", "clients"}) {
        EXPECT_NE(page.find("<svg class=\"chart\" id=\""s + id + "\""), std::string::npos) << id;
    }
    EXPECT_EQ(Occurrences(page, "<table"), 4u);
    // Nothing the page would need from elsewhere.
    EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg"));
    // The pictures' namespace, wide and narrow, and that of the problem points' hour bars.
    EXPECT_EQ(Occurrences(page, "http://"),
              Occurrences(page, " xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_GE(Occurrences(page, "<svg class=\"hours\""), 1u);
    EXPECT_EQ(page.find("https://"), std::string::npos);
    EXPECT_EQ(page.find(" src="), std::string::npos);
    // Links only within the page.
    EXPECT_GT(Occurrences(page, " href=\""), 0u);
    EXPECT_EQ(Occurrences(page, " href=\""), Occurrences(page, " href=\"#"));
    // The scripts run by their hashes alone.
    EXPECT_EQ(page.find("'unsafe-inline'; img"), std::string::npos);
    EXPECT_EQ(Occurrences(page, "'sha256-"), 2u);
    // Every busiest client has its row of bars, and every point with roams its row of cells.
    EXPECT_EQ(f.busiest.size(), 20u);
    EXPECT_GT(Occurrences(page, "class=\"mac\""), 19u);
}

// The marks (bars, areas, cells) of the picture `id` of the page.
std::size_t MarksIn(const std::string& page, const std::string& id) {
    const auto start = page.find("id=\"" + id + "\"");
    if (start == std::string::npos) return 0;
    const auto end = page.find("</svg>", start);
    return Occurrences(page.substr(start, end - start), "class=\"mark\"");
}

// At a campus's size every point stays reachable: each picture of points draws 40 at once and
// the others behind a control that names how many, and the tables keep every point.
TEST(Page, EveryPointIsDrawnAtOnceOrBehindAControl) {
    testing::TempDir dir;
    std::string text;
    for (int point = 0; point < 60; ++point) {
        for (int i = 0; i <= point % 5; ++i) {
            std::string name = "P";
            name += std::to_string(100 + point);
            text += Line("8:00:00", Numbered(point), "connected", name) +
                    Line("8:05:00", Numbered(point), "disconnected", name, kWeakSignal);
        }
    }
    const std::string page = RenderPage(ReadFigures(WriteFile(dir, text)), "campus");
    // One cause each: a bar a point, wide and narrow.
    for (const char* suffix : {"", "-narrow"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(MarksIn(page, "causes"s + suffix), 40u);
        EXPECT_EQ(MarksIn(page, "causes-more"s + suffix), 20u);
        EXPECT_EQ(MarksIn(page, "presence"s + suffix), 40u);
        EXPECT_EQ(MarksIn(page, "presence-more"s + suffix), 20u);
    }
    EXPECT_EQ(Occurrences(page, "<summary>Show the other 20 points, ranked likewise</summary>"),
              2u);
    EXPECT_EQ(Occurrences(page, "<summary>Show the other 20 points, by peak</summary>"), 2u);
    for (int point = 0; point < 60; ++point) {
        std::string row = "<tr id=\"point-";
        row += std::to_string(point);
        row += "\">";
        EXPECT_NE(page.find(row), std::string::npos);
    }
}

TEST(Page, AFileWithoutEventsSaysSo) {
    testing::TempDir dir;
    const std::string page = RenderPage(ReadFigures(WriteFile(dir, "junk\r\n")), "x.txt");
    EXPECT_NE(page.find("No events"), std::string::npos);
    EXPECT_NE(page.find("1 of 1 line skipped"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
}

// --- The command line ----------------------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedWithExitCode2) {
    const RunResult run = RunWith(GetParam().args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: vestrel-report"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, Usage,
    ::testing::Values(UsageCase{"NoFile", {}, "FILE is missing"},
                      UsageCase{"OnlyOptions", {"--json"}, "FILE is missing"},
                      UsageCase{"UnknownOption", {"--html", "a"}, "unknown option --html"},
                      UsageCase{"RoamWithoutValue", {"a", "--roam-seconds"}, "needs a value"},
                      UsageCase{"RoamNotANumber", {"--roam-seconds", "1m", "a"}, "\"1m\""},
                      UsageCase{"RoamNegative", {"--roam-seconds=-5", "a"}, "\"-5\""},
                      UsageCase{"RoamHuge", {"--roam-seconds", "99999999999", "a"}, "from 0 to"},
                      UsageCase{"WeakPositive", {"--weak-dbm", "75", "a"}, "\"75\""},
                      UsageCase{"WeakNotANumber", {"--weak-dbm=weak", "a"}, "from -150 to 0"},
                      UsageCase{"PointsWithoutName", {"a", "--points"}, "needs a value"},
                      UsageCase{"OutputWithoutName", {"a", "-o"}, "needs a value"}),
    ::vestrel::testing::CaseName());

TEST(CommandLine, OptionsInAnyOrder) {
    const CommandLine c =
        ParseCommandLine({"-o", "out.json", "--roam-seconds", "30", "f.txt", "--json"});
    EXPECT_TRUE(c.json);
    EXPECT_EQ(c.roamSeconds, 30);
    EXPECT_EQ(c.inputs, (std::vector<std::string>{"f.txt"}));
    EXPECT_EQ(c.output, "out.json");
    EXPECT_EQ(ParseCommandLine({"--", "-odd name"}).inputs,
              (std::vector<std::string>{"-odd name"}));
    EXPECT_EQ(ParseCommandLine({"b.txt", "-o", "r.html", "a.txt.1.gz", "a.txt"}).inputs,
              (std::vector<std::string>{"b.txt", "a.txt.1.gz", "a.txt"}));
    EXPECT_EQ(ParseCommandLine({"f"}).roamSeconds, 60);
    EXPECT_EQ(ParseCommandLine({"f", "--roam-seconds=0"}).roamSeconds, 0);
    EXPECT_EQ(ParseCommandLine({"f"}).weakDbm, -75);
    const CommandLine raw = ParseCommandLine({"--weak-dbm", "-80", "f", "--points=aps.txt"});
    EXPECT_EQ(raw.weakDbm, -80);
    EXPECT_EQ(raw.pointsFile, "aps.txt");
    EXPECT_EQ(ParseCommandLine({"--weak-dbm=-150", "f"}).weakDbm, -150);
}

TEST(CommandLine, JsonToStandardOutputAndPageToAFile) {
    testing::TempDir dir;
    const std::string log = WriteFile(dir, Line("8:00:00", "m", "connected", "A") +
                                               Line("8:00:05", "m", "disconnected", "A") +
                                               Line("8:01:35", "m", "connected", "B"));

    RunResult run = RunWith({"--json", log});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_NE(run.out.find("\"roams\": [],"), std::string::npos) << run.out;  // 90 s > 60 s
    run = RunWith({"--json", "--roam-seconds", "90", log});
    EXPECT_NE(run.out.find(R"({"from": "A", "to": "B", "count": 1})"), std::string::npos);

    const std::string page = dir.File("report.html");
    std::ofstream(page) << "an older report";
    run = RunWith({log, "-o", page});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(run.out.empty());
    const std::string html = ReadFile(page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 40);
    EXPECT_NE(html.find("Roam report: Mikrotik.txt"), std::string::npos);
}

TEST(CommandLine, TheTitleIsTheFileNameInUtf8) {
    testing::TempDir dir;
    // "Отчёт.txt" in Windows-1251, the ANSI code page a Russian user's Windows names files in.
    // Joined as bytes: a path object would convert the name on Windows.
    const std::string log = dir.Path().string() + "/\xCE\xF2\xF7\xB8\xF2.txt";
    std::ofstream(log, std::ios::binary) << Line("8:00:00", "m", "connected", "A");
    const RunResult run = RunWith({log});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_NE(run.out.find("<h1>Roam report: Отчёт.txt</h1>"), std::string::npos);
}

TEST(CommandLine, UnreadableInputAndUnwritableOutputFailWithExitCode1) {
    testing::TempDir dir;
    const std::string missing = dir.File("none.txt");
    RunResult run = RunWith({missing});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("cannot open " + missing), std::string::npos) << run.err;

    const std::string log = WriteFile(dir, Line("8:00:00", "m", "connected", "A"));
    const std::string badOutput = dir.File("no-such-dir") + "/report.html";
    run = RunWith({log, "-o", badOutput});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("cannot write " + badOutput), std::string::npos) << run.err;
}

// The line a failure writes is handed on as well (for the message box of a console that closes
// with the program), once, for a failed reading and for a mistake in the command line alike;
// a run that succeeds hands on nothing.
TEST(CommandLine, AFailuresLineIsHandedOnOnce) {
    testing::TempDir dir;
    const std::string log = WriteFile(dir, Line("8:00:00", "m", "connected", "A"));
    const struct {
        std::vector<std::string> args;
        int code;
    } runs[] = {
        {{dir.File("none.txt")}, kExitFailed},
        {{"--open", "--json"}, kExitUsage},
        {{"--json", log}, kExitOk},
    };
    for (const auto& r : runs) {
        std::vector<std::string> lines;
        RunOptions options;
        options.failed = [&](const std::string& line) { lines.push_back(line); };
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunReport(r.args, out, err, options), r.code) << err.str();
        if (r.code == kExitOk) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << err.str();
        EXPECT_TRUE(lines[0].starts_with("vestrel-report: ")) << lines[0];
        EXPECT_EQ(err.str().substr(0, err.str().find('\n')), lines[0]);
    }
}

// A rotated history as logrotate leaves it: Mikrotik.txt, Mikrotik.txt.1 and Mikrotik.txt.2.gz,
// named newest first as the shell sorts them.
TEST(CommandLine, SeveralFilesInAnyOrderGiveTheJoinedFilesFigures) {
    testing::TempDir dir;
    const std::string joined = dir.File("joined.txt");
    vestrel::testing::SampleOptions options;
    options.clients = 60;
    options.days = 3;
    vestrel::testing::WriteSampleLog(joined, options);
    const std::string bytes = ReadFile(joined);
    // Cut at line ends a third and two thirds of the way in: each part ends with its CR LF.
    const auto cut = [&](std::size_t at) { return bytes.find('\n', at) + 1; };
    const std::size_t first = cut(bytes.size() / 3);
    const std::size_t second = cut(2 * bytes.size() / 3);
    const std::string oldest = bytes.substr(0, first);
    WriteFile(dir, bytes.substr(first, second - first), "Mikrotik.txt.1");
    WriteFile(dir, bytes.substr(second), "Mikrotik.txt");
    const std::string gz = dir.File("Mikrotik.txt.2.gz");
    {
        gzFile out = gzopen(gz.c_str(), "wb9");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, oldest.data(), static_cast<unsigned>(oldest.size())),
                  static_cast<int>(oldest.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    ASSERT_NE(ReadFile(gz).substr(0, 2), oldest.substr(0, 2));  // compressed indeed

    const RunResult one = RunWith({"--json", joined});
    ASSERT_EQ(one.code, kExitOk) << one.err;
    EXPECT_NE(one.out.find("\"ping_pong\": "), std::string::npos);
    const RunResult three =
        RunWith({"--json", dir.File("Mikrotik.txt"), dir.File("Mikrotik.txt.1"), gz});
    ASSERT_EQ(three.code, kExitOk) << three.err;
    // The same figures; only the sources tell the files apart, in the command line's order.
    const auto figures = [](const std::string& json) {
        return json.substr(0, json.find("\n  \"sources\""));
    };
    EXPECT_EQ(figures(three.out), figures(one.out));
    std::size_t at = 0;
    for (const std::string& file : {dir.File("Mikrotik.txt"), dir.File("Mikrotik.txt.1"), gz}) {
        at = three.out.find("{\"file\": " + JsonQuoted(file) + ", \"format\": \"vestrel\"", at);
        EXPECT_NE(at, std::string::npos) << file;
    }
    // The page reads them alike and names them.
    const RunResult page = RunWith({gz, dir.File("Mikrotik.txt")});
    EXPECT_EQ(page.code, kExitOk) << page.err;
    EXPECT_NE(page.out.find("Mikrotik.txt.2.gz, Mikrotik.txt"), std::string::npos);
}

// A point and a client that the access points wrote in two letter cases keep the history's
// first spelling, whichever file the command line names first.
TEST(CommandLine, ANameKeepsTheHistorysFirstSpellingInAnyFileOrder) {
    testing::TempDir dir;
    const std::string connect = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
    const std::string older = "22.12.2026 8:00:00 ID 02:1A:2B:3C:4D:5E" + connect + "AP-Hall\r\n" +
                              "22.12.2026 8:05:00 ID 02:1A:2B:3C:4D:5E" + connect + "AP-Lab\r\n";
    const std::string newer = "23.12.2026 9:00:00 ID 02:1a:2b:3c:4d:5e" + connect + "ap-hall\r\n";
    const std::string joined = WriteFile(dir, older + newer, "joined.txt");
    WriteFile(dir, older, "Mikrotik.txt.1");
    WriteFile(dir, newer, "Mikrotik.txt");
    const RunResult one = RunWith({"--json", joined});
    ASSERT_EQ(one.code, kExitOk) << one.err;
    EXPECT_NE(one.out.find("{\"from\": \"AP-Hall\", \"to\": \"AP-Lab\""), std::string::npos)
        << one.out;
    EXPECT_EQ(one.out.find("ap-hall"), std::string::npos) << one.out;
    const RunResult two = RunWith({"--json", dir.File("Mikrotik.txt"), dir.File("Mikrotik.txt.1")});
    ASSERT_EQ(two.code, kExitOk) << two.err;
    // The same figures; only the files read differ.
    const auto figures = [](const std::string& json) {
        return json.substr(0, json.find("\"sources\""));
    };
    EXPECT_EQ(figures(two.out), figures(one.out));
    // The page's search spells the client as the history first did.
    const RunResult page = RunWith({dir.File("Mikrotik.txt"), dir.File("Mikrotik.txt.1")});
    ASSERT_EQ(page.code, kExitOk) << page.err;
    EXPECT_NE(page.out.find("\"02:1A:2B:3C:4D:5E\""), std::string::npos);
    EXPECT_EQ(page.out.find("02:1a:2b:3c:4d:5e"), std::string::npos);
}

TEST(CommandLine, AGzipFileCutShortIsReadUpToTheCut) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += Line("8:00:00", Numbered(i), "connected", "A");
    const std::string gz = dir.File("cut.gz");
    gzFile out = gzopen(gz.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
    const std::string whole = ReadFile(gz);
    WriteFile(dir, whole.substr(0, whole.size() / 2), "cut.gz");
    const Figures f = ReadFigures(gz);
    EXPECT_GT(f.events, 0);
    EXPECT_LT(f.events, 2000);
}

// -o naming an input, by its name, through a symbolic link or as a hard link: refused before
// anything is read or written, and the history is left as it was.
TEST(CommandLine, OutputOntoAnInputIsRefused) {
    testing::TempDir dir;
    const std::string history = Line("8:00:00", "m", "connected", "A");
    const std::string log = WriteFile(dir, history);
    const std::string other = WriteFile(dir, history, "other.txt");
    std::vector<std::string> names = {log, dir.File("./Mikrotik.txt")};
    std::error_code error;
    std::filesystem::create_symlink(log, dir.File("link.txt"), error);
    if (!error) names.push_back(dir.File("link.txt"));
    std::filesystem::create_hard_link(log, dir.File("hard.txt"), error);
    if (!error) names.push_back(dir.File("hard.txt"));
#ifndef _WIN32
    EXPECT_EQ(names.size(), 4u);  // links are always there to be made on Linux
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const bool json : {false, true}) {
            std::vector<std::string> args = {other, log, "-o", name};
            if (json) args.push_back("--json");
            const RunResult run = RunWith(args);
            EXPECT_EQ(run.code, kExitFailed);
            EXPECT_NE(run.err.find("is the input " + log), std::string::npos) << run.err;
            EXPECT_EQ(ReadFile(log), history);
        }
    }
    // Nothing new beside the two files and the links: no page, no temporary file.
    const auto made = static_cast<std::ptrdiff_t>(2 + names.size() - 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              made);  // nothing new beside them
}

TEST(CommandLine, TheOutputIsReplacedWholeThroughATemporaryFile) {
    testing::TempDir dir;
    const std::string log = WriteFile(dir, Line("8:00:00", "m", "connected", "A"));
    const std::string page = dir.File("report.html");
    std::ofstream(page) << "an older report";
    EXPECT_EQ(RunWith({log, "-o", page}).code, kExitOk);
    EXPECT_TRUE(ReadFile(page).starts_with("<!DOCTYPE html>"));
    // Only the two files: no temporary one is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);
    // A folder that cannot be written keeps the old page.
    const std::string locked = dir.File("locked");
    std::filesystem::create_directory(locked);
    const std::string kept = locked + "/report.html";
    std::ofstream(kept) << "an older report";
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const RunResult run = RunWith({log, "-o", kept});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
#ifndef _WIN32
    if (geteuid() != 0) {  // root writes anywhere
        EXPECT_EQ(run.code, kExitFailed);
        EXPECT_NE(run.err.find("cannot write " + kept), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(kept), "an older report");
    }
#endif
}

TEST(CommandLine, AProgressLineOnlyWhenAskedAndGoneWhenDone) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 40000; ++i) text += Line("8:00:00", Numbered(i % 97), "connected", "A");
    const std::string log = WriteFile(dir, text);  // a few mebibytes: several steps to show
    RunOptions progress;
    progress.progress = true;
    progress.progressAfter = 0;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunReport({"--json", log}, out, err, progress), kExitOk);
    const std::string shown = err.str();
    EXPECT_NE(shown.find("\rvestrel-report: reading, "), std::string::npos) << shown;
    // Wiped at the end: blanks over the line, the cursor back at its start.
    EXPECT_TRUE(shown.ends_with(" \r")) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    // Not on a terminal: nothing.
    EXPECT_TRUE(RunWith({"--json", log}).err.empty());
}

TEST(CommandLine, HelpGoesToStandardOutput) {
    // The Unix switches, and the one every Windows program answers.
    for (const char* help : {"--help", "-h", "/?"}) {
        const RunResult run = RunWith({help});
        EXPECT_EQ(run.code, kExitOk) << help;
        EXPECT_NE(run.out.find("--roam-seconds N"), std::string::npos) << help;
        EXPECT_TRUE(run.err.empty()) << help << ": " << run.err;
    }
}

// The reader's language from the locale's environment, as POSIX orders it: LC_ALL over
// LC_MESSAGES over LANG, the first that is set and not empty.
TEST(Language, TheLocalesEnvironmentDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    };
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
        {"", "", "ru_RU.UTF-8", Language::Russian},
        {nullptr, "ru_UA.UTF-8", "en_US.UTF-8", Language::Russian},
        {"ru", nullptr, nullptr, Language::Russian},
        {"ru_RU@euro", nullptr, nullptr, Language::Russian},
        {"C", nullptr, "ru_RU.UTF-8", Language::English},
        {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::English},
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "rue_SK", Language::English},  // another language's code
        {nullptr, nullptr, "C.UTF-8", Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(LanguageOfEnvironment(c.lcAll, c.lcMessages, c.lang), c.language);
    }
}

// The help and the messages in Russian for a Russian reader, with the names and the system's
// reasons they carry as they were; the JSON's keys stay English.
TEST(Language, HelpAndMessagesInTheReadersLanguage) {
    const RunResult english = RunWith({"--help"});
    const RunResult russian = RunWith({"--help"}, Language::Russian);
    EXPECT_EQ(russian.code, kExitOk);
    EXPECT_NE(english.out.find("usage: vestrel-report [--json]"), std::string::npos);
    // Written in the system's 8-bit text: UTF-8 here, the ANSI code page on Windows.
    EXPECT_NE(russian.out.find(SystemWords("использование: vestrel-report [--json] "
                                           "[--roam-seconds N] [--weak-dbm N]")),
              std::string::npos)
        << russian.out;
    // Every option the English help explains, the Russian one explains too.
    std::istringstream lines(english.out);
    std::size_t options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) continue;
        const std::string option = line.substr(0, line.find(' ', 2));
        ++options;
        EXPECT_NE(russian.out.find("\n" + option + " "), std::string::npos) << option;
    }
    EXPECT_GE(options, 4u);

    testing::TempDir dir;
    const std::string log = WriteFile(dir, Line("8:00:00", "m", "connected", "A"));
    const std::string missing = dir.File("none.txt");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string english;
        std::string russian;
    };
    const Case cases[] = {
        {{"--bogus", log}, kExitUsage, "unknown option --bogus", "неизвестный параметр --bogus"},
        {{log, "-o"}, kExitUsage, "-o needs a value", "-o нужно значение"},
        {{"--roam-seconds", "x", log},
         kExitUsage,
         "--roam-seconds takes a whole number of seconds from 0 to 31622400, not \"x\"",
         "--roam-seconds принимает целое число секунд от 0 до 31622400, а не «x»"},
        {{missing},
         kExitFailed,
         "cannot open " + missing + ": ",
         "не удалось открыть " + missing + ": "},
        {{log, "-o", log},
         kExitFailed,
         "-o " + log + " is the input " + log + "; choose another file for the report",
         "-o " + log + " — это входной файл " + log + "; выберите для отчёта другой файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const RunResult e = RunWith(c.args);
        const RunResult r = RunWith(c.args, Language::Russian);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(e.err.find("vestrel-report: " + c.english), std::string::npos) << e.err;
        EXPECT_NE(r.err.find("vestrel-report: " + SystemWords(c.russian)), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(c.english), std::string::npos) << r.err;
    }
    // A message the table does not know stays as it was; the most particular pattern wins, and
    // every piece is carried over.
    EXPECT_EQ(SayMessage(Language::Russian, "something new: x"), "something new: x");
    const std::pair<const char*, const char*> said[] = {
        {"cannot read a.gz: the compressed data is damaged",
         "не удалось прочитать a.gz: сжатые данные повреждены"},
        {"cannot read a.gz: Input/output error", "не удалось прочитать a.gz: Input/output error"},
        {"Mikrotik.txt.2.gz: the compressed file is cut short; read up to the cut (12 lines)",
         "Mikrotik.txt.2.gz: сжатый файл обрывается; прочитан до обрыва (строк: 12)"},
        {"x.txt: no event line in 3 lines", "x.txt: ни одной строки событий (строк: 3)"},
        {"\"/\" dates month first (no number above 12 decided it)",
         "даты через «/» прочитаны как месяц.день (ни одно число больше 12 этого не решило)"},
    };
    for (const auto& [english, russian] : said) {
        EXPECT_EQ(SayMessage(Language::Russian, english, false), russian);
        EXPECT_EQ(SayMessage(Language::English, english), english);
    }

    const RunResult json = RunWith({"--json", log});
    EXPECT_EQ(RunWith({"--json", log}, Language::Russian).out, json.out);
    EXPECT_NE(json.out.find("\"points\": ["), std::string::npos);
}

}  // namespace
}  // namespace vestrel::report
