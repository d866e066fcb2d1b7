// What the socket holds when the program is told to end reaches the file: the program is stopped
// (SIGSTOP) while a burst fills its socket's queue, then told to end (SIGTERM, or its window
// destroyed by another X client) and let go on (SIGCONT). Every line of the burst must be in the
// file, in order, and one line on standard error counts those read out at the end. A flood that
// keeps coming must not hold the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// As many events as the program's socket takes without a drop: 10,000 access-point lines need
// some 8 MB of queue, which the program gets with the right to pass the system's limit (as
// root), 200 what a stock limit gives.
std::size_t BurstSize() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int request = 8 * 1024 * 1024;
    const bool full =
        probe >= 0 && setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &request, sizeof request) == 0;
    if (probe >= 0) close(probe);
    return full ? 10'000 : 200;
}

std::vector<Datagram> Burst(std::size_t count) {
    std::vector<Datagram> burst;
    burst.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string point = "AP-" + std::to_string(i % 7);
        burst.push_back(i % 3 == 2 ? Disconnect(point, ClientMac(i - 1), static_cast<int>(i % 8))
                                   : Connect(point, ClientMac(i)));
    }
    return burst;
}

// Sends every datagram at once, from one socket, as fast as the kernel takes them.
void SendAll(const std::vector<Datagram>& burst) {
    PacedSender socket;
    for (const Datagram& d : burst) socket.SendNow(d.bytes);
}

// The number the end's notice gives, or nullopt when standard error holds none.
std::optional<std::size_t> CountInNotice(const std::string& err) {
    static const std::regex notice(
        "Vestrel: ([0-9]+) datagrams? (were|was) waiting in the socket at the end; (they|it) "
        "(were|was) handled before the program ended\\.\n");
    std::smatch match;
    if (!std::regex_search(err, match, notice)) return std::nullopt;
    return std::stoul(match[1].str());
}

// Whether the kernel has queued all of the burst for the program (and dropped none of it).
bool QueuedWhole(std::size_t count) {
    const SocketState state = ReadSocketState();
    return state.found && state.drops == 0 && state.queuedBytes >= count * 62;
}

struct Ending {
    const char* name;
    bool window;  // on a real X server, ended by another X client destroying the window
};

using ::vestrel::testing::PrintTo;

class WaitingAtEnd : public ProgramCheck, public ::testing::WithParamInterface<Ending> {};

TEST_P(WaitingAtEnd, EveryEventInTheSocketReachesTheFile) {
    const bool window = GetParam().window;
    std::optional<XDisplay> display;
    std::vector<std::string> env;
    if (window) {
        display.emplace(1280, 1024);
        ASSERT_TRUE(display->Started()) << "Xvfb did not start";
        env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display->Name()};
    }
    ProgramRunner program = MakeProgram(env);
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    std::optional<unsigned long> id;
    if (window) {
        id = display->WaitForWindow(program.Pid());
        ASSERT_TRUE(id) << "no window: " << program.StandardError();
    }
    PacedSender fence;
    ASSERT_TRUE(Fence(fence));  // the start is over and the loop runs

    const std::vector<Datagram> burst = Burst(BurstSize());
    program.Signal(SIGSTOP);
    SendAll(burst);
    ASSERT_TRUE(QueuedWhole(burst.size())) << "the burst did not fit the socket's queue";
    if (window) {
        ASSERT_TRUE(display->Run("xdotool windowclose " + std::to_string(*id)));
    } else {
        program.Signal(SIGTERM);
    }
    program.Signal(SIGCONT);

    const std::optional<int> code = program.WaitForExit(60s);
    ASSERT_TRUE(code.has_value()) << "still running 60 s after the end was asked for";
    EXPECT_EQ(*code, 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(burst));
    const std::optional<std::size_t> counted = CountInNotice(program.StandardError());
    ASSERT_TRUE(counted.has_value()) << program.StandardError();
    EXPECT_GE(*counted, 1u);
    EXPECT_LE(*counted, burst.size());
    std::printf("%s: %zu of %zu events in the file, %zu of them read out at the end\n",
                GetParam().name, LinesWithoutStamps(program.EventFileBytes()).size(), burst.size(),
                *counted);
}

INSTANTIATE_TEST_SUITE_P(Endings, WaitingAtEnd,
                         ::testing::Values(Ending{"Sigterm", false},
                                           Ending{"WindowDestroyed", true}),
                         ::vestrel::testing::CaseName());

// A flood that has filled the socket's queue and is still coming when SIGTERM arrives: the end
// reads out a bounded part of it and comes all the same, with exit code 0 and whole lines in the
// file.
using FloodAtEnd = ProgramCheck;

TEST_F(FloodAtEnd, DoesNotHoldTheEnd) {
    constexpr std::size_t kMaxDatagrams = 50'000'000;  // the flood ends by itself after that
    constexpr auto kMaxFlood = 30s;                    // or after this long
    const std::vector<Datagram> lines = Burst(1000);

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender fence;
    ASSERT_TRUE(Fence(fence));

    // Stopped while the flood fills its queue, so that the program is behind it however fast
    // this machine runs it; the flood goes on through the end.
    program.Signal(SIGSTOP);
    std::atomic<bool> stop{false};
    std::atomic<bool> over{false};
    std::thread flood([&] {
        PacedSender socket;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kMaxDatagrams && !stop.load(); ++i) {
            socket.SendNow(lines[i % lines.size()].bytes);
            if (i % 1024 == 0 && std::chrono::steady_clock::now() - start > kMaxFlood) break;
        }
        over.store(true);
    });
    // The queue full: the kernel drops what does not fit.
    bool behind = false;
    for (int i = 0; i < 2000 && !behind; ++i) {
        behind = ReadSocketState().drops > 0;
        if (!behind) std::this_thread::sleep_for(10ms);
    }
    program.Signal(SIGTERM);
    program.Signal(SIGCONT);
    const auto signalled = std::chrono::steady_clock::now();
    const std::optional<int> code = program.WaitForExit(kMaxFlood);
    const auto ended = std::chrono::steady_clock::now();
    const bool flooding = !over.load();
    stop.store(true);
    flood.join();

    ASSERT_TRUE(behind) << "the flood never filled the socket's queue";
    ASSERT_TRUE(code.has_value()) << "the flood held the end";
    EXPECT_TRUE(flooding) << "the program ended only once the flood was over";
    EXPECT_EQ(*code, 0) << program.StandardError();
    // Whole lines only: the file splits into lines that each carry a stamp and an event.
    const std::vector<std::string> inFile = LinesWithoutStamps(program.EventFileBytes());
    for (const std::string& line : inFile) {
        ASSERT_EQ(line.find("<no stamp>"), std::string::npos) << line;
        ASSERT_EQ(line.find("<missing CR LF>"), std::string::npos) << line;
    }
    std::printf(
        "flood at the end: exit %lld ms after SIGTERM, %zu lines in the file; %s",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled).count()),
        inFile.size(), program.StandardError().c_str());
}

}  // namespace
}  // namespace vestrel::testing
