// The real program told of senders whose lines the window cannot show as they are: RouterOS's
// default remote format (no syslog header), a RouterOS 7 CAPsMAN manager, spaces in interface
// names, topics before the MAC address. Each sender gets one line on standard error naming its
// address and every kind it showed (a CAPsMAN manager two), in English or, under a Russian locale,
// in Russian; well-set RouterOS 6 and 7 points get none. The points send from 127.0.0.x inside a
// private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// A recognised connect from 127.0.0.1 with its own MAC address, sent after everything else: once
// it is in the file, every datagram before it has been handled.
void SendMarker() {
    SendFrom("127.0.0.1", {"<30>Dec 26 09:00:00 AP-Marker 02:FF:FF:FF:FF:FF@wlan1: connected"});
}

struct Sender {
    const char* address;
    std::vector<std::string> datagrams;
    // A phrase of each notice it must get, in the English run.
    std::vector<std::string_view> notices;
};

// One sender of each kind, and the well-set ones, in shapes RouterOS writes.
std::vector<Sender> Senders() {
    std::vector<std::string> noHeader = {"wireless,info 02:AA:BB:CC:DD:02@wlan1: connected"};
    for (int i = 0; i < 10; ++i) {
        noHeader.push_back(
            "wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss");
    }
    // Header-less lines that read as "ID  подключился к cAP": recognised, with a point, and yet
    // the sender's first eight client lines decide.
    const std::vector<std::string> readsAsPoint(
        9, "wireless,info 10:32:1E:5C:D4:40@2G-Hall cAP connected, signal strength -64");
    const std::vector<std::string> capsman = {
        "<30>Dec 26 02:00:01 Router 10:32:1E:5C:D4:41@Wifi-AP1 connected, signal strength -62",
        "<30>Dec 26 02:00:02 Router 10:32:1E:5C:D4:41@Wifi-AP1 roamed to "
        "10:32:1E:5C:D4:41@Wifi-AP2,"
        " signal strength -55",
        "<30>Dec 26 02:00:03 Router 10:32:1E:5C:D4:42@Wifi-AP2 connected, signal strength -70",
        "<30>Dec 26 02:00:04 Router 10:32:1E:5C:D4:43@Wifi-AP3(Office) connected",
        "<30>Dec 26 02:00:05 Router 10:32:1E:5C:D4:42@Wifi-AP2 disconnected, connection lost",
    };
    const std::vector<std::string> spaces = {
        "<30>Dec 26 03:00:00 Router 10:32:1E:5C:D4:40@2G-Living room wAP ac2 connected, signal "
        "strength -61",
        "<30>Dec 26 03:00:01 Router 10:32:1E:5C:D4:40@2G-Hall cAP ac2 disconnected, connection "
        "lost",
    };
    const std::vector<std::string> topics = {
        "<30>Dec 26 04:00:00 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wlan1: connected",
        "<30>Dec 26 04:00:01 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wlan1: disconnected, "
        "extensive data loss",
    };
    std::vector<std::string> routerOs6;
    std::vector<std::string> routerOs7;
    for (int i = 0; i < 10; ++i) {
        routerOs6.push_back("<30>Dec 26 05:00:00 AP-Hall 02:AA:BB:CC:DD:0" + std::to_string(i) +
                            "@wlan" + std::to_string(1 + i % 2) +
                            ": connected, signal strength -60");
        routerOs6.push_back("<30>Dec 26 05:00:01 AP-Hall 02:AA:BB:CC:DD:0" + std::to_string(i) +
                            "@wlan1: disconnected, extensive data loss");
        routerOs7.push_back("<30>Dec 26 05:00:02 AP-Yard 02:AA:BB:CC:DD:1" + std::to_string(i) +
                            "@wifi1(Office) connected, signal strength -62");
        routerOs7.push_back("<30>Dec 26 05:00:03 AP-Yard 02:AA:BB:CC:DD:1" + std::to_string(i) +
                            "@wifi1 roamed to 02:AA:BB:CC:DD:1" + std::to_string(i) +
                            "@wifi2, signal strength -60");
        routerOs7.push_back("<30>Dec 26 05:00:04 AP-Yard 02:AA:BB:CC:DD:1" + std::to_string(i) +
                            "@wifi2 disconnected, connection lost, signal strength -80");
    }
    routerOs6.push_back("<30>Dec 26 05:00:05 AP-Hall system,info user admin logged in");
    routerOs7.push_back(
        "<30>Dec 26 05:00:06 AP-Yard caps,info connected to ax2@04:F4:1C:34:81:DD%*7");
    routerOs7.push_back("");
    return {
        {"127.0.0.2", noHeader, {" sends its log without a syslog header"}},
        {"127.0.0.3", readsAsPoint, {" sends its log without a syslog header"}},
        {"127.0.0.4",
         capsman,
         {" as \"roamed to\" lines (RouterOS 7)", " all under the one point \"Router\""}},
        {"127.0.0.5", spaces, {" most likely for spaces in its interface names"}},
        {"127.0.0.6", topics, {" puts its log topics before the client's MAC address"}},
        {"127.0.0.7", routerOs6, {}},
        {"127.0.0.8", routerOs7, {}},
    };
}

// The lines of `text` that name `address` as a notice's sender.
std::vector<std::string> NoticesOf(const std::string& text, const std::string& address) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("Vestrel: " + address + " ", 0) == 0) out.push_back(line);
        start = end + 1;
    }
    return out;
}

class SenderFormatTest : public ::testing::Test {
protected:
    void SetUp() override { VESTREL_NEED_PRIVATE_NETWORK(); }
    ProgramRunner MakeRunner(const char* locale) {
        return ProgramRunner(VESTREL_PROGRAM, dir_.Path(),
                             {std::string("LANG=") + locale, "QT_QPA_PLATFORM=offscreen"});
    }
    TempDir dir_;
};

TEST_F(SenderFormatTest, EachSenderIsNamedInOneLineForItsKindsAndWellSetOnesNever) {
    ProgramRunner program = MakeRunner("en_US.UTF-8");
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    const std::vector<Sender> senders = Senders();
    std::size_t expected = 0;
    for (const Sender& sender : senders) {
        SendFrom(sender.address, sender.datagrams);
        if (!sender.notices.empty()) ++expected;
    }
    // Each notice comes with the line that shows it, within seconds.
    ASSERT_TRUE(WaitFor(20s, [&] {
        return Count(program.StandardError(), "Vestrel: 127.") >= expected;
    })) << program.StandardError();
    SendMarker();
    ASSERT_TRUE(WaitFor(20s, [&] {
        return program.EventFileBytes().find(" ID 02:FF:FF:FF:FF:FF ") != std::string::npos;
    })) << program.EventFileBytes();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string err = program.StandardError();
    for (const Sender& sender : senders) {
        SCOPED_TRACE(sender.address);
        const std::vector<std::string> notices = NoticesOf(err, sender.address);
        EXPECT_EQ(notices.size(), sender.notices.empty() ? 0u : 1u) << err;
        for (const std::string_view phrase : sender.notices) {
            const auto has = [&](const std::string& n) {
                return n.find(phrase) != std::string::npos;
            };
            EXPECT_EQ(std::count_if(notices.begin(), notices.end(), has), 1) << phrase << "\n"
                                                                             << err;
        }
        for (const std::string& notice : notices) {
            EXPECT_NE(notice.find("in Vestrel's README."), std::string::npos) << notice;
        }
    }
    EXPECT_EQ(err.find("127.0.0.1"), std::string::npos) << err;
    // The file is what it always was: the default format's connect is a blank line.
    EXPECT_NE(program.EventFileBytes().find(
                  " ID  \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA \r\n"),
              std::string::npos);
}

TEST_F(SenderFormatTest, RussianUnderARussianLocale) {
    ProgramRunner program = MakeRunner("ru_RU.UTF-8");
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    const std::vector<Sender> senders = Senders();
    SendFrom(senders[0].address, senders[0].datagrams);  // no header
    SendFrom(senders[2].address, senders[2].datagrams);  // a CAPsMAN manager
    SendFrom(senders[6].address, senders[6].datagrams);  // well-set RouterOS 7
    SendMarker();
    ASSERT_TRUE(WaitFor(20s, [&] {
        return program.EventFileBytes().find(" ID 02:FF:FF:FF:FF:FF ") != std::string::npos;
    })) << program.EventFileBytes();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string err = program.StandardError();
    // In UTF-8, the locale's character set: "шлёт журнал без заголовка syslog", "строками
    // "roamed to"" and "под одной точкой "Router"".
    const std::vector<std::string> noHeader = NoticesOf(err, "127.0.0.2");
    ASSERT_EQ(noHeader.size(), 1u) << err;
    EXPECT_NE(noHeader[0].find("\xD1\x88\xD0\xBB\xD1\x91\xD1\x82 \xD0\xB6\xD1\x83\xD1\x80\xD0\xBD"
                               "\xD0\xB0\xD0\xBB \xD0\xB1\xD0\xB5\xD0\xB7 \xD0\xB7\xD0\xB0\xD0\xB3"
                               "\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0 syslog"),
              std::string::npos)
        << noHeader[0];
    EXPECT_NE(noHeader[0].find("\"Pointing the access points at Vestrel\""), std::string::npos);
    const std::vector<std::string> capsman = NoticesOf(err, "127.0.0.4");
    ASSERT_EQ(capsman.size(), 1u) << err;
    EXPECT_NE(capsman[0].find("\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0\xD0\xBC\xD0\xB8 "
                              "\"roamed to\""),
              std::string::npos)
        << capsman[0];
    EXPECT_NE(capsman[0].find("\xD1\x82\xD0\xBE\xD1\x87\xD0\xBA\xD0\xBE\xD0\xB9 \"Router\""),
              std::string::npos)
        << capsman[0];
    for (const std::string& notice : capsman) {
        EXPECT_NE(notice.find("\"RouterOS 7 and CAPsMAN\""), std::string::npos) << notice;
        EXPECT_EQ(notice.find("window"), std::string::npos) << "no English: " << notice;
    }
    EXPECT_TRUE(NoticesOf(err, "127.0.0.8").empty()) << err;
}

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv); }
