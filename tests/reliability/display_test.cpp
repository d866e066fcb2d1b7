// The display the window is on: missing at start, and lost under traffic (the X server ends, as
// at every logout). Either way the program ends by itself with exit code 1 and one line on
// standard error; a lost display first lets every datagram the listener took in reach the file,
// writes the lines that were pending, and releases port 514. A window that another X client
// destroys ends the program as closing it does: the normal end, with exit code 0; the box of a
// failed start so destroyed ends it as its OK does, with exit code 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kDisplayLost =
    "Vestrel: the connection to the display was lost; the program ends.\n";

using ::vestrel::testing::ReadFile;

// Whether this process can bind UDP port 514 now: nobody holds it.
bool PortFree() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(514);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    close(fd);
    return bound;
}

// A stream of distinct connects, so that every line of the file names its place in the stream.
std::vector<Datagram> Stream(std::size_t count, std::uint32_t first = 0) {
    std::vector<Datagram> stream;
    for (std::uint32_t i = first; i < first + count; ++i) {
        stream.push_back(Connect("AP-" + std::to_string(i % 5), ClientMac(i)));
    }
    return stream;
}

class DisplayCheck : public ProgramCheck {
protected:
    // The program on `display`, in `dir`, which is made private so that Qt has nothing to say
    // about it as the runtime directory: standard error then holds the program's words only.
    static ProgramRunner ProgramOn(const XDisplay& display, const fs::path& dir) {
        fs::permissions(dir, fs::perms::owner_all);
        ProgramRunner program(VESTREL_PROGRAM, dir,
                              {"LC_ALL=C", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name()});
        program.ObeyFilePermissions();
        return program;
    }
};

// The race the display loss runs into: the listener is blocked in the hand-off with a delivery
// when Qt's X connection ends the process. Each round is a fresh program on a fresh X server,
// killed either in the middle of a stream (the file must then be a gap-free beginning of it) or
// just as the listener has taken the stream's last datagram (the file must then hold all of it:
// "taken in" is what the socket's queue no longer holds, and the kernel dropped nothing).
TEST_F(DisplayCheck, LostUnderTrafficEndsSoundlyEveryTime) {
    constexpr int kRounds = 20;
    constexpr int kRate = 4'000;  // events a second
    constexpr std::size_t kMaxEvents = 40'000;
    const std::vector<Datagram> stream = Stream(kMaxEvents);
    const std::vector<std::string> expected = ExpectedLines(stream);

    std::vector<long long> endMs;  // from the X server's exit to the program's, per round
    std::vector<std::size_t> lineCounts;
    for (int round = 0; round < kRounds; ++round) {
        const bool untilTaken = round % 2 == 1;
        SCOPED_TRACE(
            "round " + std::to_string(round) +
            (untilTaken ? ", killed once the stream was taken in" : ", killed mid-stream"));
        TempDir dir;
        XDisplay display(1280, 1024);
        ASSERT_TRUE(display.Started()) << "Xvfb did not start";
        ProgramRunner program = ProgramOn(display, dir.Path());
        program.Start();
        ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

        std::atomic<bool> stop{false};
        std::atomic<std::size_t> sent{0};
        PacedSender socket;
        std::thread sender([&] {
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < stream.size() && !stop.load(); ++i) {
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(i * 1'000'000 / kRate));
                socket.SendNow(stream[i].bytes);
                sent.store(i + 1);
            }
        });
        // The window is up and the stream flows: a tenth of a second's worth in the file.
        const std::size_t seen = kRate / 10;
        const bool flowing = program.WaitForLines(seen);
        if (untilTaken) {
            stop.store(true);
            sender.join();
            ASSERT_TRUE(socket.WaitUntilTaken()) << "the program stopped taking datagrams";
        }
        const SocketState before = ReadSocketState();
        display.Kill(SIGTERM);
        const auto killed = std::chrono::steady_clock::now();
        const std::optional<int> code = program.WaitForExit(20s);
        const auto ended = std::chrono::steady_clock::now();
        stop.store(true);
        if (sender.joinable()) sender.join();

        ASSERT_TRUE(flowing) << program.StandardError();
        ASSERT_TRUE(code.has_value()) << "still running 20 s after the display went";
        EXPECT_EQ(*code, 1);
        // A hang guard, not a timing measurement.
        EXPECT_LT(ended - killed, 5s) << "from the display's end to the program's";
        // Before it, the count of datagrams that were still waiting in the socket, if any were.
        const std::string err = program.StandardError();
        static const std::regex kWaiting(
            "(Vestrel: [0-9]+ datagrams? (were|was) waiting in the socket at the end; (they|it) "
            "(were|was) handled before the program ended\\.\n)?");
        EXPECT_TRUE(
            err.ends_with(kDisplayLost) &&
            std::regex_match(err.substr(0, err.size() - std::strlen(kDisplayLost)), kWaiting))
            << err;
        EXPECT_TRUE(PortFree()) << "port 514 still bound";

        ASSERT_EQ(before.drops, 0u) << "the kernel dropped datagrams: the check proves nothing";
        const std::vector<std::string> lines = LinesWithoutStamps(program.EventFileBytes());
        ASSERT_LE(lines.size(), sent.load());
        EXPECT_GE(lines.size(), seen);
        if (untilTaken) {
            EXPECT_EQ(lines.size(), sent.load()) << "lines taken in were lost";
        }
        const std::vector<std::string> prefix(
            expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(lines.size()));
        EXPECT_TRUE(lines == prefix) << "the file is not the stream's beginning";
        if (HasFailure()) break;  // one failing round tells it all
        endMs.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(ended - killed).count());
        lineCounts.push_back(lines.size());
    }
    if (!endMs.empty()) {
        std::sort(endMs.begin(), endMs.end());
        std::sort(lineCounts.begin(), lineCounts.end());
        std::printf(
            "display lost: %zu rounds, the program ended %lld / %lld / %lld ms (min / median / "
            "max) after the X server, %zu to %zu lines in the file\n",
            endMs.size(), endMs.front(), endMs[endMs.size() / 2], endMs.back(), lineCounts.front(),
            lineCounts.back());
    }
}

// Lines that could not be written while the display was there are written at its loss.
TEST_F(DisplayCheck, LostWithLinesPendingWritesThemFirst) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        XDisplay display(1280, 1024);
        ASSERT_TRUE(display.Started()) << "Xvfb did not start";
        ProgramRunner program = ProgramOn(display, dir.Path());
        program.Start();
        ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
        PacedSender sender;

        const std::vector<Datagram> before = Stream(50, 1000);
        for (const Datagram& d : before) ASSERT_TRUE(sender.Send(d.bytes));
        ASSERT_TRUE(Fence(sender));
        // A directory in the file's place: the next lines wait in the program.
        const fs::path file = program.EventFile();
        fs::rename(file, dir.Path() / "Mikrotik.kept");
        fs::create_directory(file);
        const std::vector<Datagram> pending = Stream(50, 2000);
        for (const Datagram& d : pending) ASSERT_TRUE(sender.Send(d.bytes));
        ASSERT_TRUE(Fence(sender));
        EXPECT_TRUE(fs::is_empty(file));
        fs::remove(file);

        display.Kill(SIGTERM);
        const std::optional<int> code = program.WaitForExit(20s);
        ASSERT_TRUE(code.has_value()) << "still running 20 s after the display went";
        EXPECT_EQ(*code, 1);
        EXPECT_EQ(program.StandardError(), kDisplayLost);
        EXPECT_EQ(LinesWithoutStamps(ReadFile(dir.Path() / "Mikrotik.kept")),
                  ExpectedLines(before));
        EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(pending))
            << "the pending lines are not in the file";
    }
}

// Another X client destroys the window (as xdotool windowclose, a session manager or a
// remote-desktop tool can): the program ends as when the window is closed. Every datagram the
// listener took in reaches the file, port 514 is released, nothing is said, and the exit code is
// 0. With a window manager too, which has put the window into a frame of its own.
TEST_F(DisplayCheck, WindowDestroyedByAnotherClientEndsAsClosed) {
    const struct {
        const char* name;
        XDisplay::WindowManager manager;
    } cases[] = {
        {"NoWindowManager", XDisplay::WindowManager::None},
        {"Openbox", XDisplay::WindowManager::Openbox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        XDisplay display(1280, 1024, c.manager);
        ASSERT_TRUE(display.Started()) << "Xvfb did not start";
        ProgramRunner program = ProgramOn(display, dir.Path());
        program.Start();
        ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
        const std::optional<unsigned long> window = display.WaitForWindow(program.Pid());
        ASSERT_TRUE(window) << "no window: " << program.StandardError();

        // Taken in, the last of them still on its way to the file when the window goes.
        const std::vector<Datagram> stream = Stream(300, 3000);
        PacedSender sender;
        for (const Datagram& d : stream) ASSERT_TRUE(sender.Send(d.bytes));
        ASSERT_TRUE(sender.WaitUntilTaken()) << "the program stopped taking datagrams";
        ASSERT_TRUE(display.Run("xdotool windowclose " + std::to_string(*window)));

        const std::optional<int> code = program.WaitForExit(20s);
        ASSERT_TRUE(code.has_value()) << "still running 20 s after its window was destroyed";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(program.StandardError(), "");
        EXPECT_TRUE(PortFree()) << "port 514 still bound";
        EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(stream));
    }
}

// The box of a failed start (port 514 taken) destroyed by another X client ends the program as
// its OK does, with exit code 1; with a window manager too.
TEST_F(DisplayCheck, StartErrorBoxDestroyedByAnotherClientEndsAsItsOk) {
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(514);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const struct {
        const char* name;
        XDisplay::WindowManager manager;
    } cases[] = {
        {"NoWindowManager", XDisplay::WindowManager::None},
        {"Openbox", XDisplay::WindowManager::Openbox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        XDisplay display(1280, 1024, c.manager);
        ASSERT_TRUE(display.Started()) << "Xvfb did not start";
        ProgramRunner program = ProgramOn(display, dir.Path());
        program.Start();
        const std::optional<unsigned long> box = display.WaitForWindow(program.Pid());
        ASSERT_TRUE(box) << "no box: " << program.StandardError();
        EXPECT_NE(display.Property(*box, "WM_NAME").find("Application Error"), std::string::npos);
        ASSERT_TRUE(program.Running());
        ASSERT_TRUE(display.Run("xdotool windowclose " + std::to_string(*box)));

        const std::optional<int> code = program.WaitForExit(20s);
        ASSERT_TRUE(code.has_value()) << "still running 20 s after its box was destroyed";
        EXPECT_EQ(*code, 1);
        EXPECT_NE(program.StandardError().find("ECouldNotBindSocket"), std::string::npos)
            << program.StandardError();
    }
    close(holder);
}

// No display to open at all: one line that says so, exit code 1, and nothing else happens.
TEST_F(DisplayCheck, NoneToOpenEndsWithOneLine) {
    // A display number no X server on this machine answers to.
    int unused = 400;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) ||
           fs::exists("/tmp/.X" + std::to_string(unused) + "-lock")) {
        ++unused;
    }
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"NoDisplayNamed", {"QT_QPA_PLATFORM=xcb"}},
        {"NoServerThere", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(unused)}},
        {"PlatformLeftToQt", {"DISPLAY=:" + std::to_string(unused)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::permissions(dir.Path(), fs::perms::owner_all);
        std::vector<std::string> env = c.env;
        env.push_back("LC_ALL=C");
        ProgramRunner program(VESTREL_PROGRAM, dir.Path(), env);
        program.Start();
        const std::optional<int> code = program.WaitForExit(20s);
        ASSERT_TRUE(code.has_value()) << "still running without a display";
        EXPECT_EQ(*code, 1);
        const std::string err = program.StandardError();
        EXPECT_EQ(err.rfind("Vestrel: no display could be opened (", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(err.ends_with(").\n")) << err;
        EXPECT_FALSE(fs::exists(program.EventFile()));
        EXPECT_TRUE(PortFree());
    }
}

}  // namespace
}  // namespace vestrel::testing
