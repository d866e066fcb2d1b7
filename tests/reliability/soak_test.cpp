// A million events over a few minutes: memory grows by no more than its budget per event, and
// the program ends the run with the descriptors and threads it started it with. Not part of the
// normal test run (DISABLED_); scripts/reliability.sh --soak runs it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/process_state.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWarmUp = 10'000;  // the window's first lines, fonts and caches
constexpr std::size_t kSamples = 10;
constexpr double kBytesPerEvent = 300;  // the event log's own text included
constexpr int kClients = 20'000;
constexpr int kPoints = 40;

// A million events at up to 8,000 a second: a little over two minutes when the program keeps
// up. VESTREL_SOAK_EVENTS and VESTREL_SOAK_RATE change them, for a quicker look.
std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value && std::atol(value) > 0 ? static_cast<std::size_t>(std::atol(value)) : fallback;
}
const std::size_t kEvents = std::max<std::size_t>(
    FromEnvironment("VESTREL_SOAK_EVENTS", 1'000'000) / kSamples * kSamples, kSamples);

// Event n of a day on a busy site: clients connect, roam, and leave with all kinds of reasons.
Datagram SoakEvent(std::size_t n) {
    const auto client = static_cast<std::uint32_t>((n * 7919) % kClients);
    const std::string point = "AP-" + std::to_string((n / 3) % kPoints);
    if (n % 4 == 3) return Disconnect(point, ClientMac(client), static_cast<int>(n % 9) - 1);
    return Connect(point, ClientMac(client));
}

using Soak = ProgramCheck;

TEST_F(Soak, DISABLED_AMillionEvents) {
    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;

    for (std::size_t n = 0; n < kWarmUp; ++n) ASSERT_TRUE(sender.Send(SoakEvent(n).bytes));
    ASSERT_TRUE(Fence(sender));
    const ProcessState start = ReadProcessState(program.Pid());
    std::printf(
        "soak start: RSS %zu KiB, %d threads of its own + %d pooled by Qt, %d files + %d "
        "eventfds\n",
        start.residentBytes / 1024, start.OwnThreads(), start.pooledThreads,
        static_cast<int>(start.otherFiles.size()), start.eventFds);
    std::fflush(stdout);

    const std::size_t rate = FromEnvironment("VESTREL_SOAK_RATE", 8'000);
    const auto begun = std::chrono::steady_clock::now();
    std::vector<ProcessState> samples;
    int maxOwnThreads = start.OwnThreads();
    for (std::size_t i = 0; i < kEvents; ++i) {
        if (i % 1000 == 0) {
            std::this_thread::sleep_until(begun + std::chrono::microseconds(i * 1'000'000 / rate));
        }
        ASSERT_TRUE(sender.Send(SoakEvent(kWarmUp + i).bytes)) << "event " << i << " not taken";
        if ((i + 1) % (kEvents / kSamples) == 0) {
            ASSERT_TRUE(Fence(sender));
            samples.push_back(ReadProcessState(program.Pid()));
            const ProcessState& now = samples.back();
            maxOwnThreads = std::max(maxOwnThreads, now.OwnThreads());
            std::printf(
                "  %7zu events: RSS %zu KiB, %d + %d pooled threads, %d files + %d eventfds\n",
                i + 1, now.residentBytes / 1024, now.OwnThreads(), now.pooledThreads,
                static_cast<int>(now.otherFiles.size()), now.eventFds);
            std::fflush(stdout);
        }
    }
    ASSERT_TRUE(Fence(sender));
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const ProcessState end = ReadProcessState(program.Pid());

    // Linear within the budget: the whole run, and its second half alone (so that growth that
    // speeds up shows even when the start was cheap).
    const ProcessState& half = samples[kSamples / 2 - 1];
    const double perEvent =
        (static_cast<double>(end.residentBytes) - static_cast<double>(start.residentBytes)) /
        static_cast<double>(kEvents);
    const double perEventLate =
        (static_cast<double>(end.residentBytes) - static_cast<double>(half.residentBytes)) /
        static_cast<double>(kEvents - kEvents / 2);
    EXPECT_LE(perEvent, kBytesPerEvent);
    EXPECT_LE(perEventLate, kBytesPerEvent);
    // The same descriptors as before (the event file not left open, no socket or pipe leaked),
    // and one eventfd for each pooled thread that Qt has now, as before.
    const std::string both = "before: " + Describe(start) + "\nafter: " + Describe(end);
    EXPECT_EQ(end.otherFiles, start.otherFiles) << both;
    EXPECT_EQ(end.eventFds - end.pooledThreads, start.eventFds - start.pooledThreads) << both;
    // The program's own threads (main and listener) stay as they were; Qt's pool stays bounded.
    EXPECT_EQ(maxOwnThreads, start.OwnThreads()) << both;
    EXPECT_EQ(end.OwnThreads(), start.OwnThreads()) << both;
    EXPECT_LE(end.pooledThreads,
              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
        << both;
    EXPECT_EQ(ReadSocketState().drops, 0u);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    // Every event reached the file, once and in order.
    const std::vector<std::string> lines = LinesWithoutStamps(program.EventFileBytes());
    ASSERT_EQ(lines.size(), kWarmUp + kEvents);
    std::size_t wrong = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) wrong += lines[n] != *SoakEvent(n).line;
    EXPECT_EQ(wrong, 0u);

    std::printf(
        "soak: %zu events in %.0f s (%.0f/s); RSS %zu -> %zu KiB, %.1f bytes/event "
        "(second half %.1f); own threads %d -> %d (max %d), pooled %d -> %d; open files %d -> %d\n",
        kEvents, seconds, kEvents / seconds, start.residentBytes / 1024, end.residentBytes / 1024,
        perEvent, perEventLate, start.OwnThreads(), end.OwnThreads(), maxOwnThreads,
        start.pooledThreads, end.pooledThreads, start.openFiles, end.openFiles);
}

}  // namespace
}  // namespace vestrel::testing
