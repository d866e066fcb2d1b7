// What vestrel-report writes: the JSON with its keys exactly, the page with every text from the
// file escaped, and the command line with its exit codes.
#include <gtest/gtest.h>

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
#include "tests/report/sample_log.h"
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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
      "peak": 1
    },
    {
      "name": "AP-2",
      "connects": 1,
      "disconnects": 1,
      "causes": {"": 1},
      "peak": 1
    }
  ],
  "roams": [
    {"from": "AP-1", "to": "AP-2", "count": 1},
    {"from": "AP-2", "to": "AP-1", "count": 1}
  ],
  "ping_pong": 1
}
)");
}

TEST(Json, AnEmptyFile) {
    testing::TempDir dir;
    EXPECT_EQ(FiguresJson(ReadFigures(WriteFile(dir, ""))), R"({
  "lines": 0,
  "skipped": 0,
  "events": 0,
  "first": null,
  "last": null,
  "clients": 0,
  "points": [],
  "roams": [],
  "ping_pong": 0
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
    const std::string page = RenderPage(ReadFigures(path), "<title>\"x\".txt");
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<u>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("\"'&"), std::string::npos);
    EXPECT_EQ(Occurrences(page, "<script"), 2u);  // the page's own two
    EXPECT_EQ(Occurrences(page, "</script>"), 2u);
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
    EXPECT_EQ(Occurrences(page, "http://"), 4u);  // the four pictures' namespace
    EXPECT_EQ(page.find("https://"), std::string::npos);
    EXPECT_EQ(page.find(" src="), std::string::npos);
    EXPECT_EQ(page.find(" href="), std::string::npos);
    // Every busiest client has its row of bars, and every point with roams its row of cells.
    EXPECT_EQ(f.busiest.size(), 20u);
    EXPECT_GT(Occurrences(page, "class=\"mac\""), 19u);
}

TEST(Page, AFileWithoutEventsSaysSo) {
    testing::TempDir dir;
    const std::string page = RenderPage(ReadFigures(WriteFile(dir, "junk\r\n")), "x.txt");
    EXPECT_NE(page.find("No events"), std::string::npos);
    EXPECT_NE(page.find("1 of 1 lines skipped"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
}

// --- The command line ----------------------------------------------------------------------

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

RunResult RunWith(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunReport(args, out, err);
    return {code, out.str(), err.str()};
}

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
                      UsageCase{"TwoFiles", {"a", "b"}, "one FILE only"},
                      UsageCase{"UnknownOption", {"--html", "a"}, "unknown option --html"},
                      UsageCase{"RoamWithoutValue", {"a", "--roam-seconds"}, "needs a value"},
                      UsageCase{"RoamNotANumber", {"--roam-seconds", "1m", "a"}, "\"1m\""},
                      UsageCase{"RoamNegative", {"--roam-seconds=-5", "a"}, "\"-5\""},
                      UsageCase{"RoamHuge", {"--roam-seconds", "99999999999", "a"}, "from 0 to"},
                      UsageCase{"OutputWithoutName", {"a", "-o"}, "needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, OptionsInAnyOrder) {
    const CommandLine c =
        ParseCommandLine({"-o", "out.json", "--roam-seconds", "30", "f.txt", "--json"});
    EXPECT_TRUE(c.json);
    EXPECT_EQ(c.roamSeconds, 30);
    EXPECT_EQ(c.input, "f.txt");
    EXPECT_EQ(c.output, "out.json");
    EXPECT_EQ(ParseCommandLine({"--", "-odd name"}).input, "-odd name");
    EXPECT_EQ(ParseCommandLine({"f"}).roamSeconds, 60);
    EXPECT_EQ(ParseCommandLine({"f", "--roam-seconds=0"}).roamSeconds, 0);
}

TEST(CommandLine, JsonToStandardOutputAndPageToAFile) {
    testing::TempDir dir;
    const std::string log = WriteFile(
        dir, Line("8:00:00", "m", "connected", "A") + Line("8:01:30", "m", "connected", "B"));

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

TEST(CommandLine, HelpGoesToStandardOutput) {
    const RunResult run = RunWith({"--help"});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_NE(run.out.find("--roam-seconds N"), std::string::npos);
}

}  // namespace
}  // namespace vestrel::report
