// The syslog server's intake on real sockets: what OnSyslog receives for a datagram, the order of
// the two events, and that a stop still carries out a queued delivery.
#include "syslog/syslog_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "syslog/main_thread_handoff.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback.h"
#include "tests/syslog/main_thread_pump.h"
#include "tests/syslog/test_payload.h"

namespace vestrel {
namespace {

using testing::PrintTo;

using testing::Payload;
using testing::TLoopbackSocket;
using testing::TMainThreadPump;

// One row per OnSyslog call. The sender's port is read from the binding during the call, and the
// binding is kept only as an address, to compare identity.
struct Received {
    TSysLogMessage message;  // a copy: the server's own is gone after the call
    std::uint16_t senderPort;
    const TSocketHandle* binding;
};

// Members are destroyed in reverse order, so the server goes before the records and the pump. A
// delivery carried out by the server's destructor therefore still finds `received` alive and the
// wake hook installed; keep `server` declared below them.
class SyslogServerTest : public ::testing::Test {
protected:
    SyslogServerTest() { server->OnSyslog = Recorder(); }

    TSyslogServer::TOnSyslogEvent Recorder() {
        return [this](TSyslogServer& sender, TSysLogMessage& message, TSocketHandle& binding) {
            // Compared with the saved address because `server.get()` is already null while
            // `server.reset()` runs the destructor, and a delivery can arrive then.
            EXPECT_EQ(&sender, serverAddress);
            received.push_back({message, binding.SenderPort, &binding});
        };
    }

    // Port 0 asks the system for a free port, so tests can run side by side. The real number is in
    // the binding only after SetActive, which is why it is read last.
    std::uint16_t ListenOnLoopback() {
        TSocketHandle& binding = server->Bindings().Add();
        binding.IP = "127.0.0.1";
        binding.Port = 0;
        server->SetActive(true);
        return binding.Port;
    }

    // Blocks without a deadline until enough rows are in. Since `>=` also lets extra deliveries
    // through, callers assert the exact count afterwards.
    void RunUntilReceived(std::size_t count) {
        pump.RunUntil([&] { return received.size() >= count; });
    }

    TMainThreadPump pump;
    TLoopbackSocket sender;
    std::vector<Received> received;
    std::vector<std::string> events;
    std::unique_ptr<TSyslogServer> server = std::make_unique<TSyslogServer>();
    const TSyslogServer* const serverAddress = server.get();  // still known while it is destroyed
};

// The server is never activated here, so the test needs no right to bind port 514. A binding that
// is merely added already carries the default port.
TEST(SyslogServerDefaults, ListenOnSyslogPort) {
    TSyslogServer server;
    EXPECT_EQ(server.DefaultPort(), 514);
    EXPECT_EQ(server.Bindings().Add().Port, 514);
    EXPECT_EQ(server.BufferSize(), 8192u);
    EXPECT_FALSE(server.ThreadedEvent);
    EXPECT_FALSE(server.BroadcastEnabled);
    EXPECT_FALSE(server.Active());
}

struct DatagramCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> hostname;  // none: the sender's address
    std::string msgText;                  // for datagrams of at most 1024 bytes
};

class SyslogIntake : public SyslogServerTest, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(SyslogIntake, OffersMessageWithRawTextAndSender) {
    const std::uint16_t port = ListenOnLoopback();
    const std::string& bytes = GetParam().bytes;
    sender.SendTo(port, bytes);
    RunUntilReceived(1);

    ASSERT_EQ(received.size(), 1u);
    const TSysLogMessage& message = received[0].message;
    EXPECT_EQ(message.RawText, bytes.substr(0, 1024));
    EXPECT_EQ(message.SenderAddress, "127.0.0.1");
    EXPECT_EQ(message.Hostname, GetParam().hostname.value_or("127.0.0.1"));
    // For longer datagrams `msgText` is not compared, so the empty text in those rows is a filler
    // and not an expected result.
    if (bytes.size() <= 1024) {
        EXPECT_EQ(message.Msg.Text, GetParam().msgText);
    }
    EXPECT_EQ(received[0].senderPort, sender.Port());
    EXPECT_EQ(received[0].binding, &server->Bindings()[0]);
}

// The explicit lengths keep the NUL byte, which would otherwise end the string: 11 bytes less the
// four of "<13>" leave the 7 of `msgText`. The payload rows stand on either side of the raw text
// limit: 1024 bytes arrive whole, 1025 lose the last one, and 8192 is the server's default buffer
// size.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, SyslogIntake,
    ::testing::Values(
        DatagramCase{"Empty", "", std::nullopt, ""},
        DatagramCase{"AccessPointLine",
                     "<30>Jun 15 10:20:30 ap-hall wireless,info 00:11:22:33:44:55@wlan1: connected",
                     "ap-hall", "wireless,info 00:11:22:33:44:55@wlan1: connected"},
        DatagramCase{"NulAndHighBytes", std::string("<13>\0\x80\xff tail", 11), std::nullopt,
                     std::string("\0\x80\xff tail", 7)},
        DatagramCase{"RawTextLength", Payload(1024), std::nullopt, Payload(1024)},
        DatagramCase{"OverRawTextLength", Payload(1025), std::nullopt, ""},
        DatagramCase{"FullBuffer", Payload(8192), std::nullopt, ""}),
    testing::CaseName());

TEST_F(SyslogServerTest, HeaderTimeIsTakenFromTheLine) {
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "<30>Mar  7 01:02:03 ap-hall x");
    RunUntilReceived(1);

    ASSERT_EQ(received.size(), 1u);
    using namespace std::chrono;
    const TLocalDateTime time = received[0].message.MessageTime;
    // Flooring to days gives midnight of the message's date, so the subtraction below leaves the
    // time of day, here 01:02:03. The line carries no year, so only month and day are checked.
    const year_month_day date{floor<days>(time)};
    EXPECT_EQ(date.month(), March);
    EXPECT_EQ(date.day(), day{7});
    EXPECT_EQ(time - local_days{date}, hours{1} + minutes{2} + seconds{3});
    EXPECT_EQ(received[0].message.Pri, 30);
}

TEST_F(SyslogServerTest, UdpReadComesBeforeSyslogWithTheSameBinding) {
    const TSocketHandle* readBinding = nullptr;
    server->OnUDPRead = [&](TUDPServer&, TDatagramStream& data, TSocketHandle& binding) {
        events.push_back("read " + std::string(data.Bytes()));
        readBinding = &binding;
    };
    // Replaces the fixture's recorder, so it must fill `received` itself or RunUntilReceived would
    // never return.
    server->OnSyslog = [&](TSyslogServer&, TSysLogMessage& message, TSocketHandle& binding) {
        events.push_back("syslog " + message.RawText);
        EXPECT_EQ(&binding, readBinding);
        received.push_back({message, binding.SenderPort, &binding});
    };
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "one");
    RunUntilReceived(1);

    EXPECT_EQ(events, (std::vector<std::string>{"read one", "syslog one"}));
}

TEST_F(SyslogServerTest, FailingHandlerIsDroppedAndNextIsOffered) {
    server->OnSyslog = [&](TSyslogServer&, TSysLogMessage& message, TSocketHandle& binding) {
        // Recorded before the throw, so the failing message counts too; otherwise the wait for two
        // rows would hang. The second row shows that the exception ended neither the pump nor the
        // intake.
        received.push_back({message, binding.SenderPort, &binding});
        if (message.RawText == "first") throw std::runtime_error("cannot open Mikrotik.txt");
    };
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "first");
    sender.SendTo(port, "second");
    RunUntilReceived(2);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message.RawText, "second");
}

// A message carries the moment its datagram came, however long the main thread took to get to it.
// Linux keeps each datagram's receive time, so the datagrams that wait in the socket behind the
// one being delivered keep theirs too; elsewhere the listener's moment of taking stands in,
// which is the arrival for a datagram the listener takes at once.
TEST_F(SyslogServerTest, MessagesCarryTheirArrivalNotTheirHandling) {
    using namespace std::chrono;
    using namespace std::chrono_literals;
    const std::uint16_t port = ListenOnLoopback();
#ifdef __linux__
    constexpr std::size_t kCount = 3;
#else
    constexpr std::size_t kCount = 1;
#endif
    std::vector<std::pair<system_clock::time_point, system_clock::time_point>> sent;
    for (std::size_t i = 0; i < kCount; ++i) {
        // The gap is wider than the 500 ms allowed below, so a datagram stamped with its
        // neighbour's arrival fails. With sends at about 0, 0.6 and 1.2 s, handling starts at
        // about 3.2 s, and even the last arrival lies some 2 s before it.
        if (i > 0) std::this_thread::sleep_for(600ms);
        const system_clock::time_point before = system_clock::now();
        sender.SendTo(port, "<30>event " + std::to_string(i));
        sent.emplace_back(before, system_clock::now());
    }
    // The main thread is elsewhere for a while before it runs the deliveries.
    std::this_thread::sleep_for(2s);
    // Taken before any delivery runs, so a message stamped during its delivery could not pass the
    // last check.
    const system_clock::time_point handling = system_clock::now();
    RunUntilReceived(kCount);

    ASSERT_EQ(received.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        const system_clock::time_point arrival = received[i].message.ReceivedAt;
        EXPECT_EQ(received[i].message.RawText, "<30>event " + std::to_string(i));
        // The system's clock and ours may round apart by a tick.
        EXPECT_GE(arrival, sent[i].first - 1ms) << i;
        EXPECT_LE(arrival, sent[i].second + 500ms) << i;
        EXPECT_LT(arrival, handling - 1s) << i;
    }
}

TEST_F(SyslogServerTest, DestructionCarriesOutQueuedDelivery) {
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "<30>last words");
    // Waits for the wake-up but runs nothing, which leaves the delivery queued for the destructor.
    pump.WaitForWake();
    ASSERT_EQ(QueuedCallCount(), 1u);
    ASSERT_TRUE(received.empty());

    // The pump is not run again, so the row checked next can only come from the destructor, which
    // must finish the delivery before it returns.
    server.reset();

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message.RawText, "<30>last words");
    EXPECT_EQ(received[0].message.Msg.Text, "last words");
}

}  // namespace
}  // namespace vestrel
