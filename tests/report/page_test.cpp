// The page in a real browser: Debian's chromium, headless, in a private network namespace with
// only a loopback, so that nothing it might try reaches any network. The page's own script
// records in the DOM that it ran and what each picture measures; the dumped DOM is read back.
// Also makes the screenshot of a realistic report (VESTREL_REPORT_SCREENSHOT names where; by
// default report-page.png in the test's temporary directory, removed with it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/html_page.h"
#include "report/language.h"
#include "tests/report/sample_log.h"
#include "tests/support/private_network.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"

extern char** environ;

namespace vestrel::report {
namespace {

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const auto candidate = std::filesystem::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    return {};
}

using ::vestrel::testing::ReadFile;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `argv` with standard output into a pipe and standard error into a file.
Result RunChild(const std::vector<std::string>& argv, const std::string& errPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    Result result;
    if (spawned == 0) {
        char buffer[65536];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(pipeEnds[0]);
    result.err = ReadFile(errPath);
    return result;
}

// The value of `attribute` in the first start tag that matches `tag` (a regex), or nullopt.
std::optional<std::string> Attribute(const std::string& dom, const std::string& tag,
                                     const std::string& attribute) {
    std::smatch element;
    if (!std::regex_search(dom, element, std::regex(tag))) return std::nullopt;
    const std::string text = element.str();
    std::smatch value;
    if (!std::regex_search(text, value, std::regex(" " + attribute + "=\"([^\"]*)\""))) {
        return std::nullopt;
    }
    return value[1].str();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The marks (bars, areas, cells) drawn in the picture `id` of the page as written.
std::size_t MarksInSource(const std::string& page, const std::string& id) {
    const auto start = page.find("id=\"" + id + "\"");
    if (start == std::string::npos) return 0;
    const auto end = page.find("</svg>", start);
    return Occurrences(page.substr(start, end - start), "class=\"mark\"");
}

// The page's text as a reader sees it: no tags, no scripts, no style sheet.
std::string VisibleText(const std::string& dom) {
    std::string out;
    for (std::size_t at = 0; at < dom.size();) {
        if (dom[at] != '<') {
            out.push_back(dom[at++]);
            continue;
        }
        std::size_t end = dom.find('>', at);
        if (end == std::string::npos) break;
        for (const char* block : {"script", "style"}) {
            if (dom.compare(at + 1, std::strlen(block), block) == 0) {
                end = dom.find(std::string("</") + block, at);
                end = end == std::string::npos ? dom.size() : dom.find('>', end);
            }
        }
        out.push_back(' ');
        at = end == std::string::npos ? dom.size() : end + 1;
    }
    return out;
}

std::string Without(const std::string& text, const std::string& what) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from).push_back(' ');
        from = at + what.size();
    }
    return out.append(text, from, std::string::npos);
}

class PageInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        VESTREL_NEED_PRIVATE_NETWORK();
        browser_ = FindChromium();
        if (browser_.empty()) {
            VESTREL_UNAVAILABLE("chromium is not installed (scripts/setup.sh test installs it)");
        }
    }

    // A browser of its own for each run: a fresh profile, no first-run work, nothing in the
    // background. The sandbox needs a user that is not root.
    std::vector<std::string> Browser(const std::string& profile) const {
        std::vector<std::string> argv = {browser_,
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile};
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        return argv;
    }

    std::string Page(const Figures& f, const std::string& name) {
        const std::string page = RenderPage(f, name);
        const std::string path = dir_.File(name + ".html");
        std::ofstream(path, std::ios::binary) << page;
        pages_.push_back(page);
        return path;
    }

    // The page's DOM after its script ran, in a window `width` pixels wide, with `fragment`
    // ("#find=...") after its address.
    std::string DumpDom(const std::string& pagePath, int width = 1400,
                        const std::string& fragment = "") {
        testing::TempDir profile;
        std::vector<std::string> argv = Browser(profile.Path().string());
        argv.push_back("--window-size=" + std::to_string(width) + ",1000");
        argv.push_back("--dump-dom");
        argv.push_back("file://" + pagePath + fragment);
        const Result r = RunChild(argv, dir_.File("chromium.err"));
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }

    // Checks what the page's script recorded: it ran, no script failed, and every picture has a
    // size and as many marks as the page holds.
    // `suffix`: "" for the pictures of a wide window, "-narrow" for those of a narrow one. Nothing
    // may stand out past the window's right edge.
    void ExpectDrawn(const std::string& dom, const std::string& page,
                     const std::vector<std::string>& pictures, const std::string& suffix = "") {
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-state"), "ready") << dom.substr(0, 400);
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-script-errors"), std::nullopt);
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-charts-drawn"),
                  std::to_string(pictures.size()));
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-clipped"), "0");
        for (const std::string& name : pictures) {
            const std::string id = name + suffix;
            SCOPED_TRACE(id);
            const std::string tag = "<svg[^>]* id=\"" + id + "\"[^>]*>";
            const auto width = Attribute(dom, tag, "data-width");
            const auto height = Attribute(dom, tag, "data-height");
            ASSERT_TRUE(width && height);
            EXPECT_GT(std::stoi(*width), 500);
            EXPECT_GT(std::stoi(*height), 40);
            const std::size_t marks = MarksInSource(page, id);
            EXPECT_GT(marks, 0u);
            EXPECT_EQ(Attribute(dom, tag, "data-marks"), std::to_string(marks));
        }
    }

    std::string browser_;
    testing::TempDir dir_;
    std::vector<std::string> pages_;
};

TEST_F(PageInBrowser, ARealisticReportDrawsEveryPictureAndMakesTheScreenshot) {
    const std::string log = dir_.File("Mikrotik.txt");
    vestrel::testing::SampleOptions options;
    options.clients = 300;
    options.days = 1;
    options.incidents = true;
    vestrel::testing::WriteSampleLog(log, options);
    ReportOptions read;
    read.deviceEvents = 250'000;  // as the program reads for its page
    const Figures f = ReadFigures(log, read);
    EXPECT_GT(f.late, 0);
    ASSERT_GT(f.roams.size(), 10u);
    // The incidents: AP-Meeting switched off at 10:15, its 12 clients gone within a second, and
    // the guest that failed the key exchange 40 times.
    ASSERT_FALSE(f.outages.empty());
    const auto meeting = std::find_if(f.outages.begin(), f.outages.end(), [&](const Outage& o) {
        return f.points[o.point].name == "AP-Meeting" && o.clients >= 12;
    });
    ASSERT_NE(meeting, f.outages.end());
    EXPECT_EQ(meeting->at, FromCivil(2026, 12, 21, 10, 15, 0));
    EXPECT_EQ(meeting->cause, "Настройка точки");
    const std::string path = Page(f, "Mikrotik.txt");
    const std::string dom = DumpDom(path);
    EXPECT_NE(dom.find("02:6E:57:00:0F:01</a> <b>40 trouble disconnects</b>: a device with a wrong "
                       "pass phrase"),
              std::string::npos);
    EXPECT_NE(dom.find("AP-Meeting</a> <b>12 clients</b> <span class=\"counts\">at 2026-12-21 "
                       "10:15:00 within 1 s"),
              std::string::npos);
    ExpectDrawn(dom, pages_.back(), {"causes", "presence", "roams", "clients"});
    // At 800 px the narrow pictures, with labels as large and nothing cut off.
    const std::string narrow = DumpDom(path, 800);
    ExpectDrawn(narrow, pages_.back(), {"causes", "presence", "roams", "clients"}, "-narrow");
    const auto width = Attribute(narrow, "<svg[^>]* id=\"causes-narrow\"[^>]*>", "data-width");
    ASSERT_TRUE(width);
    EXPECT_EQ(*width, "740");  // drawn at its own size, not shrunk

    // Every element's id is its own, and every sortable column's head is a button.
    std::set<std::string> ids;
    const std::regex id(" id=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), id); it != std::sregex_iterator();
         ++it) {
        EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id " << (*it)[1].str() << " twice";
    }
    EXPECT_GT(ids.size(), 20u);
    const std::string& source = pages_.back();
    const std::size_t heads =
        Occurrences(source, "<th>") + Occurrences(source, "<th class=\"cause\">");
    EXPECT_EQ(Occurrences(source, "<button type=\"button\" class=\"sort\">"), heads);

    // The whole page in one picture, as tall as the page measured itself.
    const auto height = Attribute(dom, "<html[^>]*>", "data-page-height");
    ASSERT_TRUE(height);
    const char* wanted = std::getenv("VESTREL_REPORT_SCREENSHOT");
    const std::string png = wanted ? std::string(wanted) : dir_.File("report-page.png");
    std::filesystem::remove(png);
    testing::TempDir profile;
    std::vector<std::string> argv = Browser(profile.Path().string());
    argv.push_back("--hide-scrollbars");
    argv.push_back("--window-size=1400," + *height);
    argv.push_back("--screenshot=" + png);
    argv.push_back("file://" + path);
    const Result r = RunChild(argv, dir_.File("chromium.err"));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string image = ReadFile(png);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1A\n");
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(image[at]) << 24) |
               (static_cast<unsigned char>(image[at + 1]) << 16) |
               (static_cast<unsigned char>(image[at + 2]) << 8) |
               static_cast<unsigned char>(image[at + 3]);
    };
    EXPECT_EQ(be32(16), 1400u);  // IHDR: width, then height
    EXPECT_EQ(be32(20), static_cast<unsigned>(std::stoi(*height)));
}

// The page in Russian for a Russian reader: its lang, its words (the search's too), and nothing
// left in English but the names from the file; in English otherwise, with the same pictures.
TEST_F(PageInBrowser, TheReadersLanguage) {
    const std::string log = dir_.File("Mikrotik.txt");
    vestrel::testing::SampleOptions options;
    options.clients = 150;
    options.days = 1;
    options.incidents = true;  // an outage and a problem device, said in both languages
    vestrel::testing::WriteSampleLog(log, options);
    ReportOptions read;
    read.deviceEvents = 250'000;
    const Figures f = ReadFigures(log, read);
    ASSERT_FALSE(f.busiest.empty());
    ASSERT_FALSE(f.outages.empty());
    ASSERT_FALSE(f.problemDevices.empty());
    const std::string mac = f.busiest.front().mac;
    struct Case {
        Language language;
        const char* lang;
        std::vector<std::string> texts;  // in the DOM after the script ran
    };
    const Case cases[] = {
        {Language::English,
         "en",
         {"<title>Roam report: Mikrotik.txt</title>", "Disconnect causes per point",
          "after the client moved on (no trouble)", "Problems first", "connected to",
          "connects ended in trouble, from ", "a device with a wrong pass phrase"}},
        {Language::Russian,
         "ru",
         {"<title>Отчёт о переходах: Mikrotik.txt</title>", "Причины отключений по точкам",
          "после ухода клиента (не проблема)", "Сначала проблемы", "подключился к",
          "подключений закончились проблемой, у ", "устройство с неверным паролем"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string page = RenderPage(f, "Mikrotik.txt", c.language);
        const std::string path = dir_.File(std::string("page-") + c.lang + ".html");
        std::ofstream(path, std::ios::binary) << page;
        pages_.push_back(page);
        for (const int width : {1400, 800}) {
            SCOPED_TRACE(width);
            const std::string dom = DumpDom(path, width, "#find=" + mac);
            ExpectDrawn(dom, page, {"causes", "presence", "roams", "clients"},
                        width == 1400 ? "" : "-narrow");
            EXPECT_EQ(Attribute(dom, "<html[^>]*>", "lang"), c.lang);
            EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-found"), mac);
            for (const std::string& text : c.texts) {
                EXPECT_NE(dom.find(text), std::string::npos) << text;
            }
            if (c.language != Language::Russian) continue;
            // What a reader sees, without the names from the file: no English word is left.
            std::string seen = VisibleText(dom);
            for (const PointFigures& point : f.points) seen = Without(seen, point.name);
            for (const DeviceDay& d : f.devices.devices) seen = Without(seen, d.mac);
            for (const char* name : {"vestrel-report", "Mikrotik.txt", "SVG", "MAC", "--json"})
                seen = Without(seen, name);
            std::smatch english;
            EXPECT_FALSE(std::regex_search(seen, english, std::regex("[A-Za-z]{3,}")))
                << english.str() << " in: "
                << seen.substr(static_cast<std::size_t>(
                                   std::max<std::ptrdiff_t>(0, english.position() - 80)),
                               200);
        }
    }
}

TEST_F(PageInBrowser, HostileNamesStayText) {
    // Names as an access point could send them; the writer passes them through.
    const std::string log = dir_.File("Mikrotik.txt");
    const std::string connect = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
    const std::string disconnect = " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";
    const std::string mac = "<img src=x onerror=alert(1)>\"'<script>throw 1</script>";
    std::ofstream(log, std::ios::binary)
        << "22.12.2026 8:00:00 ID " << mac << connect << "<u>A</u>\r\n"
        << "22.12.2026 8:00:10 ID " << mac << connect << "\"'><svg/onload=alert(2)>\r\n"
        << "22.12.2026 8:00:20 ID " << mac << disconnect << "<u>A</u> - <i>x</i>.\r\n"
        << "22.12.2026 8:00:30 ID " << mac << connect << "<u>A</u>\r\n";
    const Figures f = ReadFigures(log);
    ASSERT_EQ(f.points.size(), 2u);
    const std::string dom = DumpDom(Page(f, "hostile"));
    ExpectDrawn(dom, pages_.back(), {"causes", "presence", "roams", "clients"});
    EXPECT_EQ(Occurrences(dom, "<img"), 0u);
    EXPECT_EQ(Occurrences(dom, "<u>"), 0u);
    EXPECT_EQ(Occurrences(dom, "<i>"), 0u);
    EXPECT_EQ(Occurrences(dom, "<script"), 3u);  // the two scripts and the data block
    EXPECT_EQ(Occurrences(dom, "<svg"), 8u);     // four pictures, wide and narrow
}

// The search box, given its query in the address as a link from "Problems first" does: the
// device's day, event by event, with its roams; a part of a MAC lists the devices it matches.
TEST_F(PageInBrowser, TheSearchBoxFindsADevice) {
    const std::string log = dir_.File("Mikrotik.txt");
    const std::string connect = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
    const std::string disconnect = " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";
    const std::string weak = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
    std::ofstream(log, std::ios::binary)
        << "22.12.2026 10:00:00 ID 02:1A:2B:3C:4D:5E" << connect << "AP-Hall\r\n"
        << "22.12.2026 10:15:00 ID 02:1A:2B:3C:4D:5E" << connect << "AP-Lab\r\n"
        << "22.12.2026 10:15:04 ID 02:1A:2B:3C:4D:5E" << disconnect << "AP-Hall" << weak << "\r\n"
        << "22.12.2026 10:20:00 ID 02:1A:2B:3C:4D:5F" << connect << "AP-Lab\r\n";
    ReportOptions options;
    options.deviceEvents = 1000;
    const std::string path = Page(ReadFigures(log, options), "search");
    for (const int width : {1400, 800}) {
        SCOPED_TRACE(width);
        // Letter case and separators do not matter.
        const std::string dom = DumpDom(path, width, "#find=021a2b3c4d5e");
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-script-errors"), std::nullopt);
        EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-found"), "02:1A:2B:3C:4D:5E");
        const auto found = dom.find("id=\"found\"");
        ASSERT_NE(found, std::string::npos);
        const std::string day = dom.substr(found, dom.find("</section>", found) - found);
        EXPECT_NE(day.find("3 events, 1 roam, 2 points"), std::string::npos) << day;
        EXPECT_NE(day.find("<td>2026-12-22 10:15:00</td><td>connected to</td><td>AP-Lab</td>"
                           "<td>roam from AP-Hall</td>"),
                  std::string::npos)
            << day;
        EXPECT_NE(day.find("<td>disconnected from</td><td>AP-Hall</td><td>Слабый сигнал · after a "
                           "move: the old point's logoff"),
                  std::string::npos)
            << day;
    }
    const std::string both = DumpDom(path, 1400, "#find=02:1a:2b:3c:4d");
    EXPECT_EQ(Attribute(both, "<html[^>]*>", "data-found"), "2");
    const std::string point = DumpDom(path, 1400, "#find=ap-lab");
    EXPECT_NE(point.find("AP-Lab</a>: a point; 2 devices had events there."), std::string::npos);
}

// "HH:MM:SS" of a second of the day.
std::string ClockAt(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// Twelve sticky clients (8 listed, 4 behind the control) and 120 points: every sticky client is
// a link that opens its day, with its episodes' unit; the causes table shows a hundred rows at a
// time, and a link to a row on its second page turns to that page.
TEST_F(PageInBrowser, EveryStickyClientIsLinkedAndLongTablesTurnTheirPages) {
    const std::string log = dir_.File("Mikrotik.txt");
    const std::string connect = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
    const std::string disconnect = " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";
    const std::string weak = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";
    std::ofstream out(log, std::ios::binary);
    std::vector<std::string> sticky;
    for (int k = 0; k < 12; ++k) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02X", k);
        sticky.push_back(mac);
        int t = 8 * 3600 + k * 1000;
        // Three episodes: dropped for weak signal, then elsewhere 100 s later.
        for (const char* point : {"AP-A", "AP-B", "AP-C"}) {
            out << "22.12.2026 " << ClockAt(t) << " ID " << mac << connect << point << "\r\n";
            out << "22.12.2026 " << ClockAt(t + 10) << " ID " << mac << disconnect << point << weak
                << "\r\n";
            t += 110;
        }
        out << "22.12.2026 " << ClockAt(t) << " ID " << mac << connect << "AP-A\r\n";
    }
    for (int i = 0; i < 120; ++i) {
        out << "22.12.2026 " << ClockAt(12 * 3600 + i) << " ID 02:00:00:00:02:" << std::hex
            << (i < 16 ? "0" : "") << i << std::dec << connect << "P-" << 100 + i << "\r\n";
    }
    out.close();
    ReportOptions options;
    options.deviceEvents = 1000;
    const Figures f = ReadFigures(log, options);
    ASSERT_EQ(f.sticky.size(), 12u);
    const std::string path = Page(f, "sticky");
    const std::string dom = DumpDom(path);
    EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-script-errors"), std::nullopt);
    EXPECT_NE(dom.find("<summary>Show the other 4 sticky clients</summary>"), std::string::npos);
    for (const std::string& mac : sticky) {
        SCOPED_TRACE(mac);
        std::string address = mac;
        for (std::size_t at; (at = address.find(':')) != std::string::npos;) {
            address.replace(at, 1, "%3A");
        }
        EXPECT_NE(dom.find("<a class=\"device\" href=\"#find=" + address + "\">" + mac +
                           "</a> <b>3 sticky episodes</b>"),
                  std::string::npos);
    }
    // The last of them, behind the control, opens its day.
    const std::string day = DumpDom(path, 1400, "#find=" + sticky.back());
    EXPECT_EQ(Attribute(day, "<html[^>]*>", "data-found"), sticky.back());
    EXPECT_NE(day.find("7 events, 0 roams, 3 points"), std::string::npos);

    // The causes table: point rows by name, AP-A, AP-B, AP-C, then P-100 to P-219; the row of
    // P-210 (index 113) is on the second page.
    const auto hidden = [](const std::string& d, int index) {
        return Attribute(d, "<tr id=\"point-" + std::to_string(index) + "\"[^>]*>", "hidden");
    };
    EXPECT_NE(dom.find("Rows 1\u2013100 of 123"), std::string::npos);
    EXPECT_EQ(hidden(dom, 0), std::nullopt);
    EXPECT_TRUE(hidden(dom, 113).has_value());
    const std::string turned = DumpDom(path, 1400, "#point-113");
    EXPECT_EQ(Attribute(turned, "<html[^>]*>", "data-script-errors"), std::nullopt);
    EXPECT_EQ(hidden(turned, 113), std::nullopt);
    EXPECT_TRUE(hidden(turned, 0).has_value());
    EXPECT_NE(turned.find("Rows 101\u2013123 of 123"), std::string::npos);
}

// Past the page's budget a device's day says its true totals, the tables' own, and how many of
// its plain events are left out; every roam stays.
TEST_F(PageInBrowser, TheSearchPastTheBudgetShowsADevicesTrueTotals) {
    const std::string log = dir_.File("Mikrotik.txt");
    vestrel::testing::SampleOptions sample;
    sample.clients = 200;
    sample.days = 1;
    vestrel::testing::WriteSampleLog(log, sample);
    // A budget that holds every roam, trouble and late event and half the plain ones.
    ReportOptions options;
    options.deviceEvents = 1'000'000;
    std::int64_t marked = 0;
    std::int64_t plain = 0;
    for (const DeviceDay& d : ReadFigures(log, options).devices.devices) {
        marked += d.events - d.plain;
        plain += d.plain;
    }
    options.deviceEvents = static_cast<std::size_t>(marked + plain / 2);
    const Figures f = ReadFigures(log, options);
    ASSERT_GT(f.events, 4'000);
    ASSERT_GT(f.devices.leftOut, 0);
    const ClientFigures& busiest = f.busiest[0];
    const DeviceDay* day = nullptr;
    for (const DeviceDay& d : f.devices.devices) {
        if (d.mac == busiest.mac) day = &d;
    }
    ASSERT_NE(day, nullptr);
    ASSERT_GT(day->plainLeftOut, 0);
    const std::string said =
        std::to_string(busiest.events) + " events, " + std::to_string(busiest.roams) + " roams, " +
        std::to_string(busiest.pointsVisited) + " points; " + std::to_string(day->plainLeftOut) +
        " plain events of " + std::to_string(day->plain) + " left out";
    const std::string dom = DumpDom(Page(f, "budget"), 1400, "#find=" + busiest.mac);
    EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-script-errors"), std::nullopt);
    EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-found"), busiest.mac);
    EXPECT_NE(dom.find(said), std::string::npos) << said;
    // Its roams are all in its day, and it ends at its last event.
    EXPECT_EQ(Occurrences(dom, "<td>roam from "), static_cast<std::size_t>(busiest.roams));
    EXPECT_EQ(day->markedLeftOut, 0);
}

// The access points' own lines with signals: the signal part's picture is drawn with the others,
// under the script that reads five numbers an event, and a device's day shows each signal.
TEST_F(PageInBrowser, TheSignalPartIsDrawnAndADaysSignalsShown) {
    const std::string log = dir_.File("capsman.log");
    const std::string a = "02:1A:2B:3C:4D:5E";
    const auto line = [](const char* time, const std::string& text) {
        return std::string("<30>Mar 16 ") + time + " Router wireless,info " + text + "\n";
    };
    std::ofstream(log, std::ios::binary)
        << line("08:00:00", a + "@2G-Hall cAP connected, signal strength -60")
        << line("08:01:00", a + "@2G-Hall cAP roamed to " + a + "@5G-Hall cAP, signal strength -55")
        << line("08:02:00",
                a + "@5G-Hall cAP roamed to " + a + "@5G-Lab cAP(Office), signal strength -80")
        << line("08:03:00", a + "@5G-Lab cAP(Office) disconnected, connection lost, signal "
                                "strength -85")
        << line("08:04:00", "02:1A:2B:3C:4D:5F@2G-Lab cAP(Office) connected, signal strength -70");
    ReportOptions options;
    options.deviceEvents = 1000;
    const std::string path = Page(ReadFigures(log, options), "signal");
    const std::string dom = DumpDom(path, 1400, "#find=" + a);
    ExpectDrawn(dom, pages_.back(), {"signal", "causes", "presence", "roams", "clients"});
    EXPECT_NE(dom.find("<h2>Signal and coverage</h2>"), std::string::npos);
    EXPECT_EQ(Attribute(dom, "<html[^>]*>", "data-found"), a);
    const auto found = dom.find("id=\"found\"");
    ASSERT_NE(found, std::string::npos);
    const std::string day = dom.substr(found, dom.find("</section>", found) - found);
    EXPECT_NE(day.find("4 events, 1 roam, 2 points"), std::string::npos) << day;
    EXPECT_NE(day.find("<td>connected to</td><td>Hall cAP</td><td>band change · -55 dBm</td>"),
              std::string::npos)
        << day;
    EXPECT_NE(day.find("<td>Lab cAP</td><td>roam from Hall cAP · -80 dBm, weak</td>"),
              std::string::npos)
        << day;
    EXPECT_NE(day.find("<td>disconnected from</td><td>Lab cAP</td><td>trouble · -85 dBm, weak"),
              std::string::npos)
        << day;
    // At 800 px too.
    ExpectDrawn(DumpDom(path, 800), pages_.back(),
                {"signal", "causes", "presence", "roams", "clients"}, "-narrow");
    // In Russian, the signal part and the day's signals too, with no English word left.
    const Figures again = ReadFigures(log, options);
    const std::string russian = RenderPage(again, "capsman.log", Language::Russian);
    const std::string ruPath = dir_.File("signal-ru.html");
    std::ofstream(ruPath, std::ios::binary) << russian;
    pages_.push_back(russian);
    const std::string ru = DumpDom(ruPath, 1400, "#find=" + a);
    ExpectDrawn(ru, russian, {"signal", "causes", "presence", "roams", "clients"});
    EXPECT_NE(ru.find("<h2>Сигнал и покрытие</h2>"), std::string::npos);
    EXPECT_NE(ru.find("<td>подключился к</td><td>Hall cAP</td><td>смена диапазона · -55 дБм</td>"),
              std::string::npos);
    std::string seen = VisibleText(ru);
    for (const PointFigures& point : again.points) {
        for (const RadioFigures& r : point.radios) seen = Without(seen, r.interface);
        seen = Without(seen, point.name);
    }
    for (const char* name : {"vestrel-report", "capsman.log", "SVG", "MAC", "--json", "datagram",
                             "connection lost", "roamed to", "Connection lost"}) {
        seen = Without(seen, name);
    }
    seen = Without(seen, a);
    seen = Without(seen, "02:1A:2B:3C:4D:5F");
    std::smatch english;
    EXPECT_FALSE(std::regex_search(seen, english, std::regex("[A-Za-z]{3,}")))
        << english.str() << " in: "
        << seen.substr(
               static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, english.position() - 80)), 200);
}

TEST_F(PageInBrowser, AnEmptyFileGivesAPageWithoutPictures) {
    const std::string log = dir_.File("empty.txt");
    std::ofstream(log, std::ios::binary) << "";
    const std::string dom = DumpDom(Page(ReadFigures(log), "empty"));
    ExpectDrawn(dom, pages_.back(), {});
    EXPECT_NE(dom.find("No events"), std::string::npos);
}

}  // namespace
}  // namespace vestrel::report

int main(int argc, char** argv) {
    // Before any thread: the namespace is the process's, and the browser inherits it.
    return vestrel::testing::TestMain(argc, argv, "vestrel-report");
}
