// Termination signals (every signal whose default action ends a process, but for those the
// program leaves as they are) in every state of the program: during the start, in the box of a
// failed start, while running, with lines the file refuses pending; and a signal that whoever
// started the program set to be ignored (nohup) stays ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/case_name.h"
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::vestrel::testing::ReadFile;

struct SignalCase {
    const char* name;
    int signal;
};

const std::vector<SignalCase>& Signals() {
    static const std::vector<SignalCase> signals = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},          {"SIGHUP", SIGHUP},
        {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1},        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM},    {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},     {"SIGXCPU", SIGXCPU},        {"SIGSTKFLT", SIGSTKFLT},
        {"SIGPWR", SIGPWR},   {"SIGRTMIN1", SIGRTMIN + 1}, {"SIGRTMAX", SIGRTMAX},
    };
    return signals;
}

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// A line of /proc/<pid>/status ("SigBlk:", "SigIgn:") as a mask of signal numbers.
std::uint64_t StatusMask(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            status >> word;
            return std::stoull(word, nullptr, 16);
        }
    }
    return 0;
}

bool InMask(std::uint64_t mask, int signal) { return (mask >> (signal - 1)) & 1u; }

// The signals the program's main thread blocks for good: a thread that starts another blocks
// every signal for a moment (SIGWINCH, which the program never blocks, among them), and such a
// reading is taken again.
std::uint64_t SteadyBlockedMask(pid_t pid) {
    std::uint64_t mask = StatusMask(pid, "SigBlk:");
    for (int i = 0; i < 10'000 && InMask(mask, SIGWINCH); ++i) {
        std::this_thread::sleep_for(100us);
        mask = StatusMask(pid, "SigBlk:");
    }
    return mask;
}

std::vector<Datagram> Events(std::uint32_t first) {
    return {Connect("AP-Hall", ClientMac(first)), Disconnect("AP-Hall", ClientMac(first), 2),
            Connect("AP-Yard", ClientMac(first + 1))};
}

class TerminationSignal : public ProgramCheck, public ::testing::WithParamInterface<SignalCase> {
protected:
    void TearDown() override {
        if (holder_ >= 0) close(holder_);
    }
    int holder_ = -1;
};

TEST_P(TerminationSignal, WhileRunningEndsNormally) {
    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    const std::vector<Datagram> events = Events(10);
    for (const Datagram& d : events) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));

    program.Signal(GetParam().signal);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(events));
}

// Lines the file refuses (made read-only) are pending when the signal comes: the end saves them
// as SIGTERM's does, whole in a file beside it, and says so.
TEST_P(TerminationSignal, WithLinesPendingSavesThem) {
    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    const std::vector<Datagram> before = Events(30);
    for (const Datagram& d : before) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    fs::permissions(program.EventFile(), fs::perms::owner_read);
    const std::vector<Datagram> pending = Events(40);
    for (const Datagram& d : pending) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));

    program.Signal(GetParam().signal);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(before));
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        if (entry.path().filename().string().rfind("Mikrotik.unsaved-", 0) == 0) {
            saved.push_back(entry.path());
        }
    }
    ASSERT_EQ(saved.size(), 1u) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(ReadFile(saved[0])), ExpectedLines(pending));
    EXPECT_NE(program.StandardError().find("Vestrel: Mikrotik.txt refused 3 lines to the end"),
              std::string::npos)
        << program.StandardError();
}

// With port 514 taken the start fails and its box waits for OK; the signal ends it as OK would.
TEST_P(TerminationSignal, InTheBoxOfAFailedStartEndsItWithExitCodeOne) {
    holder_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(514);
    ASSERT_EQ(bind(holder_, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    ProgramRunner program = MakeProgram();
    program.Start();
    // The box's text goes to standard error just before the box is shown.
    bool failed = false;
    for (int i = 0; i < 2000 && !failed && program.Running(); ++i) {
        failed = program.StandardError().find("ECouldNotBindSocket") != std::string::npos;
        if (!failed) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(failed) << program.StandardError();
    ASSERT_TRUE(program.Running()) << "the box did not wait";

    program.Signal(GetParam().signal);
    const std::optional<int> code = program.WaitForExit(20s);
    ASSERT_TRUE(code.has_value()) << "the signal did not end the failed start";
    EXPECT_EQ(*code, 1);
}

// A signal that comes while the window is still being built ends the program once it is built,
// before it is shown, with the normal shutdown.
TEST_P(TerminationSignal, DuringTheStartEndsNormally) {
    const int signal = GetParam().signal;
    ProgramRunner program = MakeProgram();
    program.Start();
    // From the moment the program has taken the signal over: it blocks it to read it itself,
    // and only the termination signals (not all signals, as a runtime does for a moment while it
    // starts a thread of its own).
    bool taken = false;
    for (int i = 0; i < 200'000 && !taken && program.Running(); ++i) {
        const std::uint64_t blocked = StatusMask(program.Pid(), "SigBlk:");
        taken = InMask(blocked, signal) && !InMask(blocked, SIGWINCH);
        if (!taken) std::this_thread::sleep_for(50us);
    }
    ASSERT_TRUE(taken) << program.StandardError();
    program.Signal(signal);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(program.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::ValuesIn(Signals()),
                         ::vestrel::testing::CaseName());

// Started with the signal ignored, the program leaves it so: it neither blocks it (a blocked
// signal is kept even when ignored) nor ends on it; another termination signal still ends it.
class IgnoredSignal : public ProgramCheck, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(IgnoredSignal, StaysIgnored) {
    const int signal = GetParam().signal;
    const int other = signal == SIGTERM ? SIGINT : SIGTERM;
    ProgramRunner program = MakeProgram();
    program.IgnoreSignal(signal);
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    ASSERT_TRUE(Fence(sender));
    EXPECT_TRUE(InMask(StatusMask(program.Pid(), "SigIgn:"), signal));
    const std::uint64_t blocked = SteadyBlockedMask(program.Pid());
    EXPECT_FALSE(InMask(blocked, signal));
    EXPECT_TRUE(InMask(blocked, other));

    program.Signal(signal);
    // Two deliveries after the signal: by then the loop has long seen whatever it would see.
    const std::vector<Datagram> events = Events(20);
    for (const Datagram& d : events) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    ASSERT_TRUE(Fence(sender));
    EXPECT_TRUE(program.Running()) << "ended by a signal it was started to ignore";

    program.Signal(other);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), ExpectedLines(events));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, ::testing::ValuesIn(Signals()),
                         ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel::testing
