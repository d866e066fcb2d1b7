// Port 514 takes a privilege to bind (cap_net_bind_service on the program file, or root); once it
// is bound, nothing the program does needs one, and no thread of it keeps any. (Built with
// ThreadSanitizer, the program has one thread of the sanitizer's, its background thread, which
// runs none of the program's code and blocks the signal that would make it drop its sets: that
// one thread is left out, and only in that build.)
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;

// The capability sets of one thread, from /proc/<pid>/task/<tid>/status: "CapEff:" and so on.
std::vector<std::pair<std::string, std::string>> CapabilitySets(const fs::path& task) {
    std::vector<std::pair<std::string, std::string>> sets;
    std::ifstream status(task / "status");
    std::string key, value;
    while (status >> key) {
        if (key.rfind("Cap", 0) == 0) {
            status >> value;
            sets.emplace_back(key, value);
        }
        status.ignore(1 << 16, '\n');
    }
    return sets;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Whether the thread blocks `signal` ("SigBlk:" in its status).
bool Blocks(const fs::path& task, int signal) {
    std::ifstream status(task / "status");
    std::string key, value;
    while (status >> key) {
        if (key == "SigBlk:" && status >> value) {
            return (std::stoull(value, nullptr, 16) >> (signal - 1)) & 1u;
        }
        status.ignore(1 << 16, '\n');
    }
    return false;
}

bool AllZero(const std::string& mask) { return mask.find_first_not_of('0') == std::string::npos; }

using Capabilities = ProgramCheck;

TEST_F(Capabilities, NoThreadKeepsAnyOnceThePortIsBound) {
    // The program starts with this process's sets: without any, there is nothing to drop.
    const auto own = CapabilitySets("/proc/self");
    bool any = false;
    for (const auto& [key, mask] : own) any |= key == "CapEff:" && !AllZero(mask);
    if (!any) GTEST_SKIP() << "this test runs without capabilities";

    ProgramRunner program(VESTREL_PROGRAM, dir_.Path(), {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    // A delivery handled (the first fence, once the second is taken): the start is over and the
    // loop runs.
    ASSERT_TRUE(Fence(sender));
    ASSERT_TRUE(Fence(sender));

    int threads = 0;
    bool sanitizers = false;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(program.Pid()) + "/task")) {
        // The program's own threads never block the signal it tells them with (SIGRTMIN).
        if (kThreadSanitizer && !sanitizers && Blocks(task.path(), SIGRTMIN)) {
            sanitizers = true;
            continue;
        }
        ++threads;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        SCOPED_TRACE("thread " + task.path().filename().string() + " [" + name + "]");
        const auto sets = CapabilitySets(task.path());
        EXPECT_EQ(sets.size(), 5u);  // CapInh, CapPrm, CapEff, CapBnd, CapAmb
        for (const auto& [key, mask] : sets) {
            EXPECT_TRUE(AllZero(mask)) << key << " " << mask;
        }
    }
    EXPECT_GE(threads, 2) << "the main thread and the listener";

    // Still at work without them.
    const std::vector<Datagram> events = {Connect("AP-Hall", ClientMac(1)),
                                          Disconnect("AP-Hall", ClientMac(1))};
    for (const Datagram& d : events) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(events));
}

}  // namespace
}  // namespace vestrel::testing
