// A display that stalls without going away (its X server stopped, as a forwarded display over a
// stalled network is): the window's thread waits on it, and the listener takes the events into a
// file of unsaved lines meanwhile, with a notice when it begins and one when the window answers
// again. A termination signal still ends the program, and every event sent is in a file once.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::vestrel::testing::ReadFile;

constexpr const char* kStalled =
    "Vestrel: the window has not answered for 2 s (its display does not respond); events go to ";

std::vector<Datagram> Events(std::uint32_t first, std::uint32_t count) {
    std::vector<Datagram> events;
    for (std::uint32_t i = first; i < first + count; ++i) {
        events.push_back(Connect("AP-" + std::to_string(i % 7), ClientMac(i)));
    }
    return events;
}

class StalledDisplay : public ProgramCheck {
protected:
    void SetUp() override {
        ProgramCheck::SetUp();
        if (::testing::Test::IsSkipped()) return;
        ASSERT_TRUE(display_.Started()) << "Xvfb did not start";
    }
    void TearDown() override {
        // The test's own X server: continued, so that it can end with the test.
        if (display_.Started() && display_.ServerPid() > 0) kill(display_.ServerPid(), SIGCONT);
    }

    ProgramRunner StartOnDisplay() {
        ProgramRunner program(VESTREL_PROGRAM, dir_.Path(),
                              {"LC_ALL=C", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_.Name()});
        program.ObeyFilePermissions();
        program.Start();
        return program;
    }

    // Only ever this test's own server: a pid of -1 would signal every process.
    void StopServer() {
        ASSERT_GT(display_.ServerPid(), 0);
        ASSERT_EQ(kill(display_.ServerPid(), SIGSTOP), 0);
    }
    void ContinueServer() {
        ASSERT_GT(display_.ServerPid(), 0);
        ASSERT_EQ(kill(display_.ServerPid(), SIGCONT), 0);
    }

    // Every event line (after its stamp) of the event file and of the unsaved files, by file.
    std::map<std::string, std::vector<std::string>> Lines() const {
        std::map<std::string, std::vector<std::string>> lines;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "Mikrotik.txt" && !name.starts_with("Mikrotik.unsaved-")) continue;
            for (const std::string& line : SplitCrLfLines(ReadFile(entry.path()))) {
                const std::size_t id = line.find(" ID ");
                lines[name].push_back(id == std::string::npos ? line : line.substr(id));
            }
        }
        return lines;
    }
    std::size_t LineCount() const {
        std::size_t count = 0;
        for (const auto& [name, lines] : Lines()) count += lines.size();
        return count;
    }

    // Every event of `sent` is in one of the files exactly once, and each file holds its share
    // in the order sent.
    void ExpectEachOnceInOrder(const std::vector<Datagram>& sent) const {
        std::map<std::string, std::size_t> order;
        for (std::size_t i = 0; i < sent.size(); ++i) order[*sent[i].line] = i;
        std::map<std::string, int> seen;
        for (const auto& [name, lines] : Lines()) {
            long long last = -1;
            for (const std::string& line : lines) {
                ++seen[line];
                const auto at = order.find(line);
                ASSERT_NE(at, order.end()) << name << ": a line nobody sent: " << line;
                EXPECT_GT(static_cast<long long>(at->second), last) << name << ": out of order";
                last = static_cast<long long>(at->second);
            }
        }
        for (const Datagram& event : sent) {
            EXPECT_EQ(seen[*event.line], 1) << *event.line;
        }
    }

    // Sends events from number `next` on, paced, until the program says its window is stuck
    // (at most 200,000 of them); they are added to `sent`.
    static bool SendUntilStuck(const ProgramRunner& program, PacedSender& sender,
                               std::vector<Datagram>& sent, std::uint32_t& next);

    XDisplay display_{1024, 768};
};

bool StalledDisplay::SendUntilStuck(const ProgramRunner& program, PacedSender& sender,
                                    std::vector<Datagram>& sent, std::uint32_t& next) {
    const std::uint32_t last = next + 200'000;
    while (next < last) {
        if (program.StandardError().find(kStalled) != std::string::npos) return true;
        for (const Datagram& event : Events(next, 500)) {
            if (!sender.Send(event.bytes)) return false;
            sent.push_back(event);
        }
        next += 500;
    }
    return false;
}

// While the server is stopped the files keep growing; after it continues, the window takes the
// events again into "Mikrotik.txt".
TEST_F(StalledDisplay, EventsReachAFileWhileTheDisplayIsStoppedAndTheWindowAfter) {
    ProgramRunner program = StartOnDisplay();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    ASSERT_TRUE(display_.WaitForWindow(program.Pid())) << "the window was not mapped";
    std::vector<Datagram> sent = Events(0, 1);
    SendDatagram(sent[0].bytes);
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();

    StopServer();
    // Paced by what the program takes, so that the socket's buffer loses nothing: the program,
    // not the buffer, is what is tested. The window goes on for a while on what the X connection
    // still takes, and is stuck from its first round trip to the server on.
    PacedSender sender;
    std::uint32_t next = 1;
    ASSERT_TRUE(SendUntilStuck(program, sender, sent, next)) << program.StandardError();
    const std::vector<Datagram> during = Events(next, 3'000);
    for (const Datagram& event : during) ASSERT_TRUE(sender.Send(event.bytes));
    sent.insert(sent.end(), during.begin(), during.end());
    next += 3'000;
    // All of them in the files while the server is still stopped: only the one delivery the
    // window holds may wait for it.
    ASSERT_TRUE(WaitFor(20s, [&] { return LineCount() + 1 >= sent.size(); }))
        << LineCount() << " of " << sent.size() << "\n"
        << program.StandardError();

    ContinueServer();
    // The window answers once it has caught up with what it was painting; from then on its
    // events go to "Mikrotik.txt" again.
    ASSERT_TRUE(WaitFor(20s, [&] {
        return program.StandardError().find("Vestrel: the window answers again; ") !=
               std::string::npos;
    })) << program.StandardError();
    const std::vector<Datagram> after = Events(next, 100);
    for (const Datagram& event : after) ASSERT_TRUE(sender.Send(event.bytes));
    sent.insert(sent.end(), after.begin(), after.end());
    ASSERT_TRUE(WaitFor(20s, [&] { return LineCount() == sent.size(); }))
        << LineCount() << " of " << sent.size();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    ExpectEachOnceInOrder(sent);
    const auto lines = Lines();
    ASSERT_EQ(lines.count("Mikrotik.txt"), 1u);
    // The stall's events are in a file of their own, beside the event file.
    EXPECT_EQ(lines.size(), 2u);
    // The events after the window answered again went to the event file.
    EXPECT_EQ(lines.at("Mikrotik.txt").back(), *after.back().line);
}

// A termination signal while the server is still stopped ends the program within a bound, with
// every event in a file; with events coming and with none.
TEST_F(StalledDisplay, TerminationEndsTheProgramWhileTheDisplayIsStopped) {
    for (const std::uint32_t count : {3'000u, 0u}) {
        SCOPED_TRACE(std::to_string(count) + " events while stopped");
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
            if (entry.path().filename().string().starts_with("Mikrotik")) fs::remove(entry.path());
        }
        ContinueServer();
        ProgramRunner program = StartOnDisplay();
        ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
        ASSERT_TRUE(display_.WaitForWindow(program.Pid())) << "the window was not mapped";
        std::vector<Datagram> sent = Events(0, 1);
        SendDatagram(sent[0].bytes);
        ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();

        StopServer();
        PacedSender sender;
        if (count > 0) {
            std::uint32_t next = 1;
            ASSERT_TRUE(SendUntilStuck(program, sender, sent, next)) << program.StandardError();
            const std::vector<Datagram> during = Events(next, count);
            for (const Datagram& event : during) ASSERT_TRUE(sender.Send(event.bytes));
            sent.insert(sent.end(), during.begin(), during.end());
            ASSERT_TRUE(sender.WaitUntilTaken());
        }
        program.Signal(SIGTERM);
        // The listener acts within a fraction of a second while it serves the stall; a window
        // stuck in its teardown is given up after five.
        EXPECT_EQ(program.WaitForExit(15s), 0) << program.StandardError();
        ExpectEachOnceInOrder(sent);
    }
}

}  // namespace
}  // namespace vestrel::testing
