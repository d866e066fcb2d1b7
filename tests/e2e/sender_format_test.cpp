// The real program told by an access point in RouterOS's default remote format (no syslog
// header): one line on standard error naming that sender, and nothing for proper lines. The
// points send from 127.0.0.2, inside a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/private_network.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"
#include "tests/support/wait_for.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

// Leaves out the address that precedes it, so counting it finds a notice about whichever sender
// was named, not just the expected one.
constexpr std::string_view kNotice = " sends its log without a syslog header";

// Sends each datagram from `from` (an address of the loopback network) to 127.0.0.1:514.
void SendFrom(const char* from, const std::vector<std::string>& datagrams) {
    // A plain UDP socket per call. Both failure paths throw, so a test cannot go on as if its
    // datagrams had been sent.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    // Binding fixes the source address, which is all that tells one access point from another
    // here. The port stays 0 from the zeroed struct, so the system picks a free one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        throw std::runtime_error(std::string("cannot send from ") + from);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(514);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const std::string& d : datagrams) {
        // One call makes one datagram, so each string arrives as a message of its own. An empty
        // string still sends a datagram, with no payload.
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
}

// Resumes one character after each match's start, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SenderFormatTest : public ::testing::Test {
protected:
    void SetUp() override { VESTREL_NEED_PRIVATE_NETWORK(); }
    // The offscreen platform lets Qt run without a display. Each call builds a fresh runner on
    // this fixture's directory.
    ProgramRunner MakeRunner() {
        return ProgramRunner(VESTREL_PROGRAM, dir_.Path(),
                             {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen"});
    }
    // Must outlive the runner that works in it. The runner is a local of the test body, so it is
    // destroyed before the fixture and this member.
    TempDir dir_;
};

TEST_F(SenderFormatTest, DefaultFormatSenderIsNamedOnceOnStandardError) {
    ProgramRunner program = MakeRunner();
    program.Start();
    // UDP keeps nothing for a port that nobody has bound yet, so datagrams sent before this point
    // would be lost.
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    // A proper point on 127.0.0.1, and one in the default format on 127.0.0.2: its connects
    // without signal strength are recognised with a blank point, the rest not at all.
    SendFrom("127.0.0.1", {"<30>Dec 26 01:00:00 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected",
                           "<30>Dec 26 01:00:01 AP-Hall system,info user admin logged in"});
    // 23 lines from one sender, many more than the single notice expected, so a notice per line
    // would show up in the count below.
    std::vector<std::string> wrong;
    for (int i = 0; i < 3; ++i) wrong.push_back("wireless,info 02:AA:BB:CC:DD:02@wlan1: connected");
    for (int i = 0; i < 20; ++i) {
        wrong.push_back("wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss");
    }
    SendFrom("127.0.0.2", wrong);
    // Waits only for the first notice. That there is exactly one can be judged only after the
    // program has ended.
    ASSERT_TRUE(WaitFor(20s, [&] { return Count(program.StandardError(), kNotice) > 0; }))
        << program.StandardError();
    // One entry for the proper connect plus three for the headerless ones. The login line and the
    // 20 headerless disconnects add nothing.
    ASSERT_TRUE(program.WaitForLines(4)) << program.EventFileBytes();

    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StandardError();
    // Read after the exit, so a repeated notice written late, even during shutdown, is counted as
    // well.
    const std::string err = program.StandardError();
    EXPECT_EQ(Count(err, kNotice), 1u) << err;
    EXPECT_NE(err.find("Vestrel: 127.0.0.2 sends its log without a syslog header"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\"Pointing the access points at Vestrel\""), std::string::npos) << err;
    EXPECT_EQ(err.find("127.0.0.1"), std::string::npos) << err;
    // The file is what it always was: the proper connect and three blank ones.
    const std::vector<std::string> lines = SplitCrLfLines(program.EventFileBytes());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" ID 02:1A:2B:3C:4D:5E "), std::string::npos) << lines[0];
    // The proper connect was sent first and is entry 0, so the blank ones start at 1. The two
    // spaces after ID are where the address would stand.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(" ID  \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA "),
                  std::string::npos)
            << lines[i];
    }
}

TEST_F(SenderFormatTest, ProperLinesGiveNoSuchLine) {
    ProgramRunner program = MakeRunner();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    std::vector<std::string> proper;
    // Each round sends a connect, a disconnect, a line about something else and an empty datagram.
    // Only the first two give entries, so 20 rounds make the 40 lines awaited below.
    for (int i = 0; i < 20; ++i) {
        proper.push_back(
            "<30>Dec 26 01:00:00 AP-Yard 02:AA:BB:CC:DD:02@wlan1: connected, signal "
            "strength -60");
        proper.push_back(
            "<30>Dec 26 01:00:01 AP-Yard 02:AA:BB:CC:DD:02@wlan1: disconnected, "
            "extensive data loss");
        proper.push_back("<30>Dec 26 01:00:02 AP-Yard system,info user admin logged in");
        proper.push_back("");
    }
    SendFrom("127.0.0.2", proper);
    ASSERT_TRUE(program.WaitForLines(40)) << program.EventFileBytes();

    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(Count(program.StandardError(), kNotice), 0u) << program.StandardError();
}

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv); }
