// Standard error in the states an operator leaves it in: a pipe whose reader reads nothing (full),
// a terminal whose reader reads nothing (full), a terminal whose output is paused (Ctrl+S), and
// closed at start (`vestrel 2>&-`, also with standard input and output closed). With notices due
// (the short receive buffer's at start, senders without a syslog header while running), the
// events keep reaching the file and SIGTERM ends the program normally. A closed descriptor is
// /dev/null in the program, never its X connection or another file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/case_name.h"
#include "tests/support/traffic.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Kind { UnreadPipe, UnreadTerminal, PausedTerminal, Closed, AllClosed };

struct StandardErrorCase {
    const char* name;
    Kind kind;
};

using ::vestrel::testing::PrintTo;

// Writes to `fd` until it takes no more, then makes it block again, as the program finds it.
void Fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(512, 'x');
    std::size_t total = 0;
    while (total < (64u << 20) && write(fd, block.data(), block.size()) > 0) total += block.size();
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A datagram in RouterOS's default format (no syslog header) from `from`, an address of the
// loopback network: the program names such a sender on standard error.
void SendHeaderless(const std::string& from) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(514);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string line =
        "wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss";
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
        for (int i = 0; i < 5; ++i) {
            sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
    close(fd);
}

std::string LinkOf(pid_t pid, int fd) {
    std::error_code failed;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), failed)
        .string();
}

class StandardError : public ProgramCheck, public ::testing::WithParamInterface<StandardErrorCase> {
protected:
    void TearDown() override {
        if (paused_) tcflow(writeEnd_, TCOON);
        for (const int fd : {readEnd_, writeEnd_}) {
            if (fd >= 0) close(fd);
        }
    }

    int readEnd_ = -1;   // the pipe's or terminal's side that nobody reads
    int writeEnd_ = -1;  // the program's standard error
    bool paused_ = false;
};

TEST_P(StandardError, NeitherHangsNorStopsTheFile) {
    const Kind kind = GetParam().kind;
    XDisplay display(1280, 1024);
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    // The stock buffer limit makes the program speak at start.
    ProgramRunner program =
        MakeProgram({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(),
                     "LD_PRELOAD=" VESTREL_STOCK_LIMIT, "ASAN_OPTIONS=verify_asan_link_order=0"});
    switch (kind) {
        case Kind::UnreadPipe: {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            readEnd_ = ends[0];
            writeEnd_ = ends[1];
            Fill(writeEnd_);
            break;
        }
        case Kind::UnreadTerminal:
        case Kind::PausedTerminal: {
            ASSERT_EQ(openpty(&readEnd_, &writeEnd_, nullptr, nullptr, nullptr), 0);
            fcntl(readEnd_, F_SETFD, FD_CLOEXEC);
            fcntl(writeEnd_, F_SETFD, FD_CLOEXEC);
            if (kind == Kind::UnreadTerminal) {
                Fill(writeEnd_);
            } else {
                ASSERT_EQ(tcflow(writeEnd_, TCOOFF), 0);
                paused_ = true;
            }
            break;
        }
        case Kind::Closed:
        case Kind::AllClosed:
            break;
    }
    program.SetStandardError(writeEnd_);
    if (kind == Kind::AllClosed) program.CloseStandardInputAndOutput();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << "not listening";
    ASSERT_TRUE(display.WaitForWindow(program.Pid())) << "no window";
    if (kind == Kind::Closed || kind == Kind::AllClosed) {
        EXPECT_EQ(LinkOf(program.Pid(), 2), "/dev/null");
        if (kind == Kind::AllClosed) {
            EXPECT_EQ(LinkOf(program.Pid(), 0), "/dev/null");
            EXPECT_EQ(LinkOf(program.Pid(), 1), "/dev/null");
        }
    }

    PacedSender sender;
    std::vector<Datagram> events;
    for (std::uint32_t i = 0; i < 8; ++i) {
        SendHeaderless("127.0.0." + std::to_string(2 + i));
        events.push_back(Connect("AP-Hall", ClientMac(500 + i)));
        ASSERT_TRUE(sender.Send(events.back().bytes));
    }
    ASSERT_TRUE(Fence(sender)) << "the program stopped taking datagrams";
    const std::vector<std::string> lines = LinesWithoutStamps(program.EventFileBytes());
    // The headerless disconnects are recognised too (with a blank point): only the connects are
    // checked, in order.
    std::vector<std::string> connects;
    for (const std::string& line : lines) {
        if (line.find("AP-Hall") != std::string::npos) connects.push_back(line);
    }
    EXPECT_EQ(connects, ExpectedLines(events));

    program.Signal(SIGTERM);
    const std::optional<int> code = program.WaitForExit(20s);
    ASSERT_TRUE(code.has_value()) << "SIGTERM was not acted on";
    EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, StandardError,
    ::testing::Values(StandardErrorCase{"UnreadPipe", Kind::UnreadPipe},
                      StandardErrorCase{"UnreadTerminal", Kind::UnreadTerminal},
                      StandardErrorCase{"PausedTerminal", Kind::PausedTerminal},
                      StandardErrorCase{"Closed", Kind::Closed},
                      StandardErrorCase{"AllClosed", Kind::AllClosed}),
    ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel::testing
