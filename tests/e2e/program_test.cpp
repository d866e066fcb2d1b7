// The real program in a private network namespace: datagrams in on 127.0.0.1:514, the exact
// bytes of "Mikrotik.txt" out, and the exit codes of a normal end and of a failed start.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_network.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

// Stamps in the C locale: 12/22/26 03:19:26
const std::regex kStamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { VESTREL_NEED_PRIVATE_NETWORK(); }

    ProgramRunner MakeRunner(std::vector<std::string> env = {}) {
        env.push_back("LC_ALL=C");
        return ProgramRunner(VESTREL_PROGRAM, dir_.Path(), std::move(env));
    }

    // The lines of the file with each stamp checked and cut off.
    std::vector<std::string> LinesWithoutStamps(const std::string& bytes) {
        std::vector<std::string> rest;
        for (const std::string& line : SplitCrLfLines(bytes)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_search(line, m, kStamp)) << line;
            rest.push_back(m.empty() ? line : line.substr(m.length()));
        }
        return rest;
    }

    TempDir dir_;
};

void RunLogger(const std::string& tag, const std::string& message) {
    const std::string command =
        "logger -n 127.0.0.1 -P 514 -d --rfc3164 -t '" + tag + "' '" + message + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(ProgramTest, EventsFromTheNetworkReachTheFileExactly) {
    ProgramRunner program = MakeRunner({"QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    // util-linux logger sends BSD syslog with this namespace's host name, "AP-Hall".
    RunLogger("02:1A:2B:3C:4D:5E@wlan1", "connected");
    RunLogger("02:1A:2B:3C:4D:5E@wlan1", "disconnected, too weak signal");
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    SendDatagram("<30>Dec 22 09:07:04 AP-Yard system,info: user admin logged in");  // unrecognised
    SendDatagram("");                                                               // unrecognised
    SendDatagram(
        "<30>Dec 22 09:07:05 AP-Hall 0a:0b:0c:0d:0e:0f@wlan1: disconnected, "
        "key exchange timeout");
    SendDatagram(
        "<30>Dec 22 09:07:06 AP-Hall 0A:0B:0C:0D:0E:0F@wlan1: disconnected, extensive "
        "data loss");
    ASSERT_TRUE(program.WaitForLines(5)) << program.EventFileBytes();

    // One burst of 1,000 connects, back to back, from 1,000 clients.
    std::vector<std::string> burst;
    for (int i = 0; i < 1000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "<30>Dec 22 09:08:00 AP-Burst 02:00:00:00:%02X:%02X@wlan1: connected",
                      i / 256, i % 256);
        burst.push_back(line);
    }
    for (const std::string& line : burst) SendDatagram(line);
    ASSERT_TRUE(program.WaitForLines(1005)) << "lines lost in the burst";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    std::vector<std::string> expected = {
        " ID 02:1A:2B:3C:4D:5E \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA AP-Hall",
        " ID 02:1A:2B:3C:4D:5E \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 AP-Hall"
        " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.",
        " ID 0A:0B:0C:0D:0E:0F \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA AP-Yard",
        " ID 0a:0b:0c:0d:0e:0f \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 AP-Hall"
        " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF.",
        " ID 0A:0B:0C:0D:0E:0F \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 AP-Hall"
        " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.",
    };
    for (int i = 0; i < 1000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line,
                      " ID 02:00:00:00:%02X:%02X \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF "
                      "\xEA AP-Burst",
                      i / 256, i % 256);
        expected.push_back(line);
    }
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), expected);
}

TEST_F(ProgramTest, ExistingFileIsAppendedTo) {
    const std::string old = "earlier run\r\n";
    {
        FILE* f = std::fopen((dir_.Path() / "Mikrotik.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(old.data(), 1, old.size(), f);
        std::fclose(f);
    }
    ProgramRunner program = MakeRunner({"QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    ASSERT_TRUE(program.WaitForLines(2));
    program.Signal(SIGINT);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::string bytes = program.EventFileBytes();
    EXPECT_EQ(bytes.substr(0, old.size()), old);
}

// The notice of a short receive buffer: the stock limit, seen as a program without CAP_NET_ADMIN
// sees it, gives one line on standard error at start and changes nothing else; a buffer granted
// in full gives none.
std::size_t Occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(ProgramTest, AShortReceiveBufferIsNoticedOnceAtStart) {
    // An AddressSanitizer build wants its runtime first among the libraries; the preloaded one
    // touches no memory of the program's.
    ProgramRunner program =
        MakeRunner({"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" VESTREL_STOCK_LIMIT,
                    "ASAN_OPTIONS=verify_asan_link_order=0"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    const std::string err = program.StandardError();
    ASSERT_EQ(Occurrences(err, "receive buffer"), 1u) << err;
    // One line of its own (Qt may write lines of its own beside it).
    std::string line;
    std::istringstream lines(err);
    while (std::getline(lines, line) && line.find("receive buffer") == std::string::npos) {
    }
    EXPECT_EQ(line.rfind("Vestrel: ", 0), 0u) << line;
    EXPECT_NE(line.find("208 KiB of the 8192 KiB"), std::string::npos) << line;
    EXPECT_NE(line.find("sudo sysctl -w net.core.rmem_max=8388608"), std::string::npos) << line;
    EXPECT_NE(line.find("then restart Vestrel."), std::string::npos) << line;
}

TEST_F(ProgramTest, AFullReceiveBufferGoesUnmentioned) {
    // Granted in full only with the right to go past the limit, or with a limit that high.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    int request = 8 * 1024 * 1024;
    const bool full = setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &request, sizeof request) == 0;
    close(probe);
    if (!full) GTEST_SKIP() << "no CAP_NET_ADMIN: the system's limit applies";
    ProgramRunner program = MakeRunner({"QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(Occurrences(program.StandardError(), "receive buffer"), 0u)
        << program.StandardError();
}

// The stamp of a line is the moment of its handling in the user's short date and long time
// formats, here ru_RU's "22.12.2026 08:09:06". Under C the program's fallback formats equal the
// locale's, so only another locale shows whether the program takes the user's formats at all.
TEST_F(ProgramTest, StampsFollowTheUsersLocale) {
    if (locale_t ru = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", nullptr)) {
        freelocale(ru);
    } else {
        VESTREL_UNAVAILABLE("no ru_RU.UTF-8 locale here (scripts/setup.sh test makes it)");
    }
    ProgramRunner program(VESTREL_PROGRAM, dir_.Path(),
                          {"LC_ALL=ru_RU.UTF-8", "TZ=UTC0", "QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    const auto sent = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();
    const auto written = std::chrono::system_clock::now();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::vector<std::string> lines = SplitCrLfLines(program.EventFileBytes());
    ASSERT_EQ(lines.size(), 1u);
    // One of the seconds between sending and reading, as day.month.year hours:minutes:seconds.
    std::vector<std::string> expected;
    for (auto second = sent; second <= written; second += std::chrono::seconds(1)) {
        const std::time_t t = std::chrono::system_clock::to_time_t(second);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &utc);
        expected.push_back(std::string(stamp) +
                           " ID 0A:0B:0C:0D:0E:0F \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF "
                           "\xEA AP-Yard");
    }
    EXPECT_THAT(expected, ::testing::Contains(lines[0]));
}

// Each way a desktop session or a terminal ends a program closes the window as the user would:
// every event received is in the file, and the exit code is 0.
class ProgramSignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignalTest, ClosesTheWindowNormally) {
    ProgramRunner program = MakeRunner({"QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    SendDatagram("<30>Dec 22 09:07:03 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected");
    ASSERT_TRUE(program.WaitForLines(1));
    program.Signal(GetParam());
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(
        LinesWithoutStamps(program.EventFileBytes()),
        std::vector<std::string>{
            " ID 0A:0B:0C:0D:0E:0F \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA AP-Yard"});
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// With port 514 taken the start fails: the box "Application Error" (dismissed here through a
// real X server, as a user would press Enter), its text on standard error, exit code 1.
TEST_F(ProgramTest, PortInUseFailsTheStart) {
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(514);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    const XDisplay x(1280, 1024);
    if (!x.Started()) {
        close(holder);
        VESTREL_UNAVAILABLE("Xvfb could not start");
    }
    const std::string display = x.Name();

    ProgramRunner program = MakeRunner({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    program.Start();
    // The box must appear; then Enter, as a user would press it, ends the program.
    const std::string xdo = "DISPLAY=" + display +
                            " xdotool search --onlyvisible --name "
                            "'^Application Error$'";
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (program.Running() && std::chrono::steady_clock::now() < deadline) {
        if (std::system((xdo + " >/dev/null 2>&1").c_str()) == 0) {
            shown = true;
            std::system((xdo + " windowfocus --sync key Return >/dev/null 2>&1").c_str());
        }
        std::this_thread::sleep_for(100ms);
    }
    const std::optional<int> code = program.WaitForExit();
    close(holder);

    EXPECT_TRUE(shown);
    EXPECT_EQ(code, 1);
    const std::regex expected(
        "Exception ECouldNotBindSocket in module vestrel at [0-9A-F]{8}\\.\n"
        "Could not bind socket\\. Address and port are already in use\\.\n");
    const std::string err = program.StandardError();
    EXPECT_TRUE(std::regex_search(err, expected)) << err;
    EXPECT_FALSE(std::filesystem::exists(program.EventFile()));
}

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv, "AP-Hall"); }
