// SIGTERM while events stream in: the program ends soon, with exit code 0, and the file holds
// exactly the events sent up to some point, in order, with no gap.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 5'000;                 // events a second: well below what the program takes
constexpr std::size_t kMaxEvents = 100'000;  // the stream stops by itself after 20 s at most

using ShutdownUnderLoad = ProgramCheck;

TEST_F(ShutdownUnderLoad, EndsCleanlyWithTheFileAPrefixOfTheStream) {
    std::vector<Datagram> stream;
    stream.reserve(kMaxEvents);
    for (std::uint32_t i = 0; i < kMaxEvents; ++i) {
        const std::string point = "AP-" + std::to_string(i % 7);
        stream.push_back(i % 3 == 2 ? Disconnect(point, ClientMac(i - 1), static_cast<int>(i % 8))
                                    : Connect(point, ClientMac(i)));
    }

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> sent{0};
    std::thread sender([&] {
        PacedSender socket;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < stream.size() && !stop.load(); ++i) {
            // Keeps to the rate on average, a datagram at a time, and never more ahead of the
            // program than its socket's buffer holds: on a loaded machine the start can take
            // seconds, and what the kernel drops meanwhile would be a gap that is not the
            // program's. After the stop the socket is gone, and so is the stream.
            const auto due = start + std::chrono::microseconds(i * 1'000'000 / kRate);
            std::this_thread::sleep_until(due);
            if (!socket.Send(stream[i].bytes)) break;
            sent.store(i + 1);
        }
    });

    // Terminate once the stream runs for real: a quarter of a second's worth in the file.
    const bool streaming = program.WaitForLines(kRate / 4);
    program.Signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const std::optional<int> code = program.WaitForExit(20s);
    const auto ended = std::chrono::steady_clock::now();
    stop.store(true);
    sender.join();

    ASSERT_TRUE(streaming) << program.StandardError();
    ASSERT_TRUE(code.has_value()) << "still running 20 s after SIGTERM";
    EXPECT_EQ(*code, 0) << program.StandardError();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled);
    // A hang guard, not a timing measurement: the listener's one-second wait plus slack.
    EXPECT_LT(took, 5s) << "from SIGTERM to exit";

    const std::vector<std::string> lines = LinesWithoutStamps(program.EventFileBytes());
    const std::vector<std::string> expected = ExpectedLines(stream);
    ASSERT_LE(lines.size(), sent.load());
    EXPECT_GE(lines.size(), static_cast<std::size_t>(kRate / 4));
    const std::vector<std::string> prefix(
        expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(lines.size()));
    const auto differ = std::mismatch(lines.begin(), lines.end(), prefix.begin());
    EXPECT_TRUE(differ.first == lines.end())
        << "the file is not the stream's beginning: line " << (differ.first - lines.begin() + 1)
        << " is " << *differ.first << ", the stream's is " << *differ.second;
    std::printf("shutdown under load: %zu sent, %zu in the file, exit after %lld ms\n", sent.load(),
                lines.size(), static_cast<long long>(took.count()));
}

}  // namespace
}  // namespace vestrel::testing
