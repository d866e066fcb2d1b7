// The UDP server and its listener on real sockets bound to 127.0.0.1 at ports the system picks.
#include "syslog/udp_server.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "syslog/main_thread_handoff.h"
#include "syslog/socket_errors.h"
#include "syslog/socket_layer.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback.h"
#include "tests/syslog/main_thread_pump.h"
#include "tests/syslog/test_payload.h"

namespace vestrel {
namespace {

using testing::PrintTo;

using testing::CanBindLoopback;
using testing::Payload;
using testing::TLoopbackSocket;
using testing::TMainThreadPump;

// What one handler call saw, copied out while the call runs, because the stream and the binding's
// sender fields belong to the server and change with the next datagram. The two handle pointers
// serve as identities: tests compare them with the bindings they added and do not read through
// them.
struct Delivery {
    std::string bytes;  // read through the stream
    std::size_t startPosition;
    std::string senderIP;
    std::uint16_t senderPort;
    const TSocketHandle* binding;
    const TSocketHandle* current;  // the server's current binding during the delivery
    std::thread::id thread;
};

// The braces are evaluated from left to right and finish before Read is called, so size, starting
// position and sender are taken while the stream is still untouched. The text starts as Size()
// zero bytes that Read then fills.
Delivery Record(TUDPServer& server, TDatagramStream& data, TSocketHandle& binding) {
    Delivery delivery{std::string(data.Size(), '\0'),
                      data.Position(),
                      binding.SenderIP,
                      binding.SenderPort,
                      &binding,
                      server.Binding(),
                      std::this_thread::get_id()};
    // Read returns how many bytes it gave, and the text is cut to that count. A short read
    // therefore shows in the tests as a shorter text, not as zeros at the end.
    delivery.bytes.resize(data.Read(delivery.bytes.data(), delivery.bytes.size()));
    return delivery;
}

// Port 0 lets the system pick a free port. Activation writes the picked number back into Port, so
// tests must read it after SetActive(true). Several tests keep the returned reference while they
// add further bindings, which relies on Add leaving references to earlier bindings valid.
TSocketHandle& AddLoopbackBinding(TUDPServer& server) {
    TSocketHandle& binding = server.Bindings().Add();
    binding.IP = "127.0.0.1";
    binding.Port = 0;
    return binding;
}

// The test thread is the main thread. Members are declared so that the server goes first: its
// stop may still run a delivery that records into `deliveries` through the pump.
class UdpServerTest : public ::testing::Test {
protected:
    // The default handler runs on the test thread, either from the pump or from within a stop, so
    // it appends to the vector without a lock. Tests that need other behaviour assign OnUDPRead
    // again before they activate the server.
    UdpServerTest() {
        server.OnUDPRead = [this](TUDPServer& sender, TDatagramStream& data,
                                  TSocketHandle& binding) {
            EXPECT_EQ(&sender, &server);
            deliveries.push_back(Record(sender, data, binding));
        };
    }

    // The port is read last because it is still 0 until activation has bound the socket.
    std::uint16_t ListenOnLoopback() {
        TSocketHandle& binding = AddLoopbackBinding(server);
        server.SetActive(true);
        return binding.Port;
    }

    // The count is the total recorded since the test began, not the number still to come: after a
    // wait for 1, the wait for one more passes 2. The condition is "at least", so tests that care
    // about extra deliveries check the exact size afterwards.
    void RunUntilDelivered(std::size_t count) {
        pump.RunUntil([&] { return deliveries.size() >= count; });
    }

    TMainThreadPump pump;
    TLoopbackSocket sender;
    std::vector<Delivery> deliveries;
    TUDPServer server;
};

struct SizeCase {
    const char* name;
    std::size_t size;
};

// UdpServerTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DatagramDelivery : public UdpServerTest, public ::testing::WithParamInterface<SizeCase> {};

// Bound and sender addresses are written as dotted decimal without leading zeros, over whatever
// the text held before (the listener reuses one text for every datagram).
TEST(DottedAddress, IsDecimalWithoutLeadingZerosOverTheOldText) {
    const struct {
        const char* name;
        std::array<std::uint8_t, 4> address;
        const char* text;
    } cases[] = {
        {"Unspecified", {0, 0, 0, 0}, "0.0.0.0"},
        {"Broadcast", {255, 255, 255, 255}, "255.255.255.255"},
        {"MixedWidths", {10, 0, 100, 7}, "10.0.100.7"},
    };
    // The text is deliberately not reset between cases. Its length goes from 24 characters to 7,
    // up to 15 and down to 10, so both a leftover tail and a failure to grow would show in the
    // comparison.
    std::string text = "192.168.100.200 and more";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        socket_layer::AssignDottedAddress(text, c.address);
        EXPECT_EQ(text, c.text);
    }
}

TEST_P(DatagramDelivery, ArrivesWholeWithItsSenderOnMainThread) {
    const std::uint16_t port = ListenOnLoopback();
    // The pattern makes misplaced blocks visible: byte 256 is (256 + 1) % 256 = 1 while byte 0 is
    // 0, so a block shifted by 256 bytes does not compare equal.
    const std::string sent = Payload(GetParam().size);
    sender.SendTo(port, sent);
    RunUntilDelivered(1);

    ASSERT_EQ(deliveries.size(), 1u);
    const Delivery& got = deliveries[0];
    EXPECT_EQ(got.bytes, sent);
    EXPECT_EQ(got.startPosition, 0u);
    EXPECT_EQ(got.senderIP, "127.0.0.1");
    EXPECT_EQ(got.senderPort, sender.Port());
    // Compares addresses: the handler must be given the server's own binding object, not a copy of
    // it.
    EXPECT_EQ(got.binding, &server.Bindings()[0]);
    EXPECT_EQ(got.thread, std::this_thread::get_id());
}

// An empty datagram is valid in UDP and must still cause a delivery, with no bytes to read. The
// pair 1024 and 1025 sits on both sides of one length, and 8192 fills the default buffer exactly,
// which makes it the longest datagram that is still delivered.
INSTANTIATE_TEST_SUITE_P(Sizes, DatagramDelivery,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"RawTextLength", 1024},
                                           SizeCase{"RawTextLengthPlusOne", 1025},
                                           SizeCase{"FullBuffer", 8192}),
                         testing::CaseName());

class OversizeDatagram : public UdpServerTest, public ::testing::WithParamInterface<SizeCase> {};

// The second datagram marks the end of the first. Both go to the same socket in order, so finding
// "next" as the first delivery means the long one produced neither a shortened delivery nor one
// for its remainder.
TEST_P(OversizeDatagram, IsDroppedWholeAndNextIsDelivered) {
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, Payload(GetParam().size));
    sender.SendTo(port, "next");
    RunUntilDelivered(1);

    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].bytes, "next");
}

// 8193 is one byte past the default buffer. 65507 is the most a UDP datagram over IPv4 can carry:
// 65535 less 20 bytes of IP header and 8 of UDP header.
INSTANTIATE_TEST_SUITE_P(Sizes, OversizeDatagram,
                         ::testing::Values(SizeCase{"OneOverBuffer", 8193},
                                           SizeCase{"LargestUdp", 65507}),
                         testing::CaseName());

TEST_F(UdpServerTest, BufferSizeIsTakenAtActivation) {
    // The size has to be set before the server starts. With a limit of 16, a datagram of exactly
    // 16 bytes still fits and one of 17 does not.
    server.SetBufferSize(16);
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, Payload(17));
    sender.SendTo(port, Payload(16));
    RunUntilDelivered(1);

    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].bytes, Payload(16));
}

TEST_F(UdpServerTest, DatagramsWaitingBeforeQueueRunsKeepArrivalOrder) {
    const std::uint16_t port = ListenOnLoopback();
    constexpr int kCount = 20;
    // Nothing pumps the queue during this loop, so the datagrams behind the first stay in the
    // socket's receive buffer. Each text is its own index, which lets the final loop check order
    // and completeness together.
    for (int i = 0; i < kCount; ++i) sender.SendTo(port, std::to_string(i));
    pump.WaitForWake();  // the first is queued and the listener waits for it
    RunUntilDelivered(kCount);

    ASSERT_EQ(deliveries.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(deliveries[i].bytes, std::to_string(i));
}

// A plain function pointer is enough here because the lambdas in the table capture nothing.
struct FailureCase {
    const char* name;
    void (*fail)();
};

class FailingDelivery : public UdpServerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingDelivery, IsDroppedAndNextIsDelivered) {
    server.OnUDPRead = [this](TUDPServer& sender, TDatagramStream& data, TSocketHandle& binding) {
        // Recording comes before the failure, so the failing call counts towards the two
        // deliveries awaited below. The size is 1 only during the first call, so the second one
        // returns normally.
        deliveries.push_back(Record(sender, data, binding));
        if (deliveries.size() == 1) GetParam().fail();
    };
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "first");
    sender.SendTo(port, "second");
    RunUntilDelivered(2);

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].bytes, "first");
    EXPECT_EQ(deliveries[1].bytes, "second");
    // An exception from the handler costs no more than its own delivery: the server keeps running.
    EXPECT_TRUE(server.Active());
}

// The second kind throws an int, which a handler for std::exception does not catch. It passes only
// if the server stops exceptions of whatever type.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailingDelivery,
    ::testing::Values(FailureCase{"StandardException",
                                  [] { throw std::runtime_error("cannot open Mikrotik.txt"); }},
                      FailureCase{"NotAStandardException", [] { throw 7; }}),
    testing::CaseName());

TEST_F(UdpServerTest, EachBindingDeliversAsItselfAndBecomesCurrent) {
    TSocketHandle& first = AddLoopbackBinding(server);
    TSocketHandle& second = AddLoopbackBinding(server);
    server.SetActive(true);
    ASSERT_NE(first.Port, second.Port);
    // With several bindings, the first one added is current until a delivery changes that.
    EXPECT_EQ(server.Binding(), &first);

    // The second binding goes first so that the current binding has to move away from its starting
    // value and then back. The wait between the sends fixes the order, since datagrams on
    // different sockets have no order among themselves.
    sender.SendTo(second.Port, "to second");
    RunUntilDelivered(1);
    sender.SendTo(first.Port, "to first");
    RunUntilDelivered(2);

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].bytes, "to second");
    EXPECT_EQ(deliveries[0].binding, &second);
    EXPECT_EQ(deliveries[0].current, &second);
    EXPECT_EQ(deliveries[1].bytes, "to first");
    EXPECT_EQ(deliveries[1].binding, &first);
    EXPECT_EQ(deliveries[1].current, &first);
}

TEST_F(UdpServerTest, BusyBindingDoesNotKeepAnotherWaitingBehindItsBacklog) {
    TSocketHandle& busy = AddLoopbackBinding(server);
    TSocketHandle& quiet = AddLoopbackBinding(server);
    server.SetActive(true);
    constexpr std::size_t kBacklog = 40;
    // The backlog is in place before the quiet datagram is sent, so a listener that emptied one
    // socket before looking at the next would deliver "quiet" last, at index 40.
    for (std::size_t i = 0; i < kBacklog; ++i) sender.SendTo(busy.Port, "busy");
    pump.WaitForWake();  // the listener holds a busy datagram and waits for its delivery
    sender.SendTo(quiet.Port, "quiet");
    RunUntilDelivered(kBacklog + 1);

    ASSERT_EQ(deliveries.size(), kBacklog + 1);
    // The quiet delivery is found by its binding and not by its text, so the text can be checked
    // separately. The assertion after it keeps the end iterator from being dereferenced.
    const auto quietAt = std::find_if(deliveries.begin(), deliveries.end(),
                                      [&](const Delivery& d) { return d.binding == &quiet; });
    ASSERT_NE(quietAt, deliveries.end());
    EXPECT_EQ(quietAt->bytes, "quiet");
    // The bound is loose on purpose: any index below 20 will do, because the exact turn depends on
    // when the listener's wait notices the second socket.
    EXPECT_LT(quietAt - deliveries.begin(), static_cast<std::ptrdiff_t>(kBacklog / 2))
        << "the quiet binding waited for the busy one's whole backlog";
}

TEST_F(UdpServerTest, ThreadedEventDeliversOnListenerThreadAndDropsItsFailures) {
    // In this mode the handler runs on the listener's thread, so its records go into a vector of
    // their own behind a mutex, and the test waits on a condition variable without pumping the
    // main thread's queue.
    std::mutex lock;
    std::condition_variable delivered;
    std::vector<Delivery> onListener;
    server.ThreadedEvent = true;
    server.OnUDPRead = [&](TUDPServer& sender, TDatagramStream& data, TSocketHandle& binding) {
        Delivery delivery = Record(sender, data, binding);
        // The text has to be examined here, because the record is moved into the vector just
        // below.
        const bool fails = delivery.bytes == "fails";
        {
            std::lock_guard guard(lock);
            onListener.push_back(std::move(delivery));
        }
        // The record is stored and announced before the exception is thrown; otherwise the failing
        // delivery would be missing from the two that the test waits for.
        delivered.notify_all();
        if (fails) throw std::runtime_error("handler failed");
    };
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "fails");
    sender.SendTo(port, "after");
    {
        std::unique_lock guard(lock);
        delivered.wait(guard, [&] { return onListener.size() == 2; });
    }
    // Stopping here ends the handler calls before the vector is read without its lock. The handler
    // also refers to this function's locals, which are destroyed before the fixture's server is.
    server.SetActive(false);

    ASSERT_EQ(onListener.size(), 2u);
    EXPECT_EQ(onListener[1].bytes, "after");
    EXPECT_NE(onListener[0].thread, std::this_thread::get_id());
    // No wake-up means that nothing was handed to the main thread's queue.
    EXPECT_EQ(pump.Wakes(), 0u);
}

TEST_F(UdpServerTest, PortInUseFailsWithCouldNotBindAndStaysInactive) {
    TLoopbackSocket holder;
    TSocketHandle& binding = AddLoopbackBinding(server);
    // Replaces the 0 from the helper with a port that the other socket holds for the whole test.
    binding.Port = holder.Port();
    try {
        server.SetActive(true);
        FAIL() << "activation succeeded on a port in use";
    } catch (const ECouldNotBindSocket& failure) {
        EXPECT_STREQ(failure.what(), "Could not bind socket. Address and port are already in use.");
    }
    // A failed activation must leave no trace in what the server reports: it reads as inactive and
    // has no current binding.
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.Binding(), nullptr);
}

// The number is checked twice, once as LastError() and once inside the message.
struct BindFailureCase {
    const char* name;
    const char* ip;
    int number;
    const char* text;
};

class BindFailure : public UdpServerTest, public ::testing::WithParamInterface<BindFailureCase> {};

TEST_P(BindFailure, IsSocketErrorWithNumberAndText) {
    server.Bindings().Add().IP = GetParam().ip;
    try {
        server.SetActive(true);
        FAIL() << "activation succeeded";
    } catch (const ESocketError& failure) {
        EXPECT_EQ(failure.LastError(), GetParam().number);
        // The number and its text stand on separate lines. For 10022 the whole message is "Socket
        // Error # 10022", a carriage return and line feed, then "Invalid argument."
        EXPECT_EQ(failure.what(),
                  "Socket Error # " + std::to_string(GetParam().number) + "\r\n" + GetParam().text);
    }
    EXPECT_FALSE(server.Active());
}

#ifdef _WIN32
// Wine binds an address that is no local one without complaint, so only the text is refused.
INSTANTIATE_TEST_SUITE_P(Causes, BindFailure,
                         ::testing::Values(BindFailureCase{"NotAnIPv4Address", "localhost", 10022,
                                                           "Invalid argument."}),
                         testing::CaseName());
#else
// The errno constants are used because their values differ from the Winsock numbers. The first
// address comes from a block reserved for documentation, so no interface is expected to have it.
INSTANTIATE_TEST_SUITE_P(Causes, BindFailure,
                         ::testing::Values(BindFailureCase{"AddressNotLocal", "192.0.2.1",
                                                           EADDRNOTAVAIL,
                                                           "Cannot assign requested address."},
                                           BindFailureCase{"NotAnIPv4Address", "localhost", EINVAL,
                                                           "Invalid argument."}),
                         testing::CaseName());
#endif

TEST_F(UdpServerTest, FailedActivationKeepsEarlierSocketOpenUntilDestroyed) {
    TLoopbackSocket holder;
    // Held by pointer so that the test can destroy this server midway and look at the port
    // afterwards.
    auto owned = std::make_unique<TUDPServer>();
    TSocketHandle& bound = AddLoopbackBinding(*owned);
    // Bindings are opened in the order they were added: the first gets its socket, then this one
    // fails on the port in use.
    AddLoopbackBinding(*owned).Port = holder.Port();
    EXPECT_THROW(owned->SetActive(true), ECouldNotBindSocket);

    EXPECT_FALSE(owned->Active());
    EXPECT_TRUE(bound.Allocated());
    // Guards the check below it: with port 0 the probe would bind some free port and say nothing
    // about this socket.
    ASSERT_NE(bound.Port, 0);
    EXPECT_FALSE(CanBindLoopback(bound.Port));
    owned->SetActive(false);  // reads false already: nothing happens
    EXPECT_TRUE(bound.Allocated());

    // The number is copied because the binding that the reference names is destroyed together with
    // the server.
    const std::uint16_t port = bound.Port;
    owned.reset();
    EXPECT_TRUE(CanBindLoopback(port));
}

TEST_F(UdpServerTest, ActivationAfterFailureBindsAgain) {
    auto holder = std::make_unique<TLoopbackSocket>();
    TSocketHandle& first = AddLoopbackBinding(server);
    TSocketHandle& second = AddLoopbackBinding(server);
    second.Port = holder->Port();
    // This attempt leaves the first binding with an open socket and a picked port, so the next
    // activation starts from a half-open state and not from a fresh one.
    EXPECT_THROW(server.SetActive(true), ECouldNotBindSocket);
    // Destroying the holder frees the port the second binding needs.
    holder.reset();

    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    // Both ports are read after the successful activation, so the test does not depend on whether
    // the first binding kept its earlier port.
    sender.SendTo(first.Port, "to first");
    sender.SendTo(second.Port, "to second");
    RunUntilDelivered(2);
    EXPECT_EQ(deliveries[0].bytes, "to first");
    EXPECT_EQ(deliveries[1].bytes, "to second");
}

TEST_F(UdpServerTest, WritingActiveWithItsOwnValueDoesNothing) {
    const std::uint16_t port = ListenOnLoopback();
    // The handle is remembered to show that writing true again does not close and reopen the
    // socket: the same handle, the same port and a single binding must remain.
    const socket_layer::TSocket socket = server.Bindings()[0].Handle();
    server.SetActive(true);

    EXPECT_EQ(server.Bindings().Count(), 1u);
    EXPECT_EQ(server.Bindings()[0].Handle(), socket);
    EXPECT_EQ(server.Bindings()[0].Port, port);
    sender.SendTo(port, "still listening");
    RunUntilDelivered(1);
    EXPECT_EQ(deliveries[0].bytes, "still listening");
}

// The values are written in sequence between BeginLoading and Loaded. The list must not be empty,
// because the test asks for its last element.
struct LoadingCase {
    const char* name;
    std::vector<bool> written;
    bool activeAfterLoading;
};

class ActivationDuringLoading : public UdpServerTest,
                                public ::testing::WithParamInterface<LoadingCase> {};

TEST_P(ActivationDuringLoading, TakesEffectWhenLoaded) {
    TSocketHandle& binding = AddLoopbackBinding(server);
    server.BeginLoading();
    for (bool value : GetParam().written) server.SetActive(value);
    // While loading, Active() answers with the value written last, yet no socket is opened. For
    // {true, false} it reads false here, and Loaded() then has nothing to start.
    EXPECT_EQ(server.Active(), GetParam().written.back());
    EXPECT_FALSE(binding.Allocated());
    EXPECT_EQ(server.Binding(), nullptr);

    // This call turns the remembered value into a real activation, so the sockets open here.
    server.Loaded();
    EXPECT_FALSE(server.Loading());
    EXPECT_EQ(server.Active(), GetParam().activeAfterLoading);
    EXPECT_EQ(binding.Allocated(), GetParam().activeAfterLoading);
    if (GetParam().activeAfterLoading) {
        sender.SendTo(binding.Port, "loaded");
        RunUntilDelivered(1);
        EXPECT_EQ(deliveries[0].bytes, "loaded");
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, ActivationDuringLoading,
                         ::testing::Values(LoadingCase{"True", {true}, true},
                                           LoadingCase{"TrueThenFalse", {true, false}, false},
                                           LoadingCase{"FalseThenTrue", {false, true}, true},
                                           LoadingCase{"False", {false}, false}),
                         testing::CaseName());

TEST_F(UdpServerTest, EmptyBindingsGetOneOnDefaultPortAtEveryAddress) {
    // Port 0 as the default makes the system choose, so the test does not need a fixed port to be
    // free. No binding is added by hand: activation creates the one that is checked below.
    server.SetDefaultPort(0);
    server.SetActive(true);

    ASSERT_EQ(server.Bindings().Count(), 1u);
    const TSocketHandle& binding = server.Bindings()[0];
    EXPECT_EQ(binding.IP, "0.0.0.0");
    EXPECT_NE(binding.Port, 0);
    EXPECT_EQ(server.Binding(), &binding);
    sender.SendTo(binding.Port, "any address");
    RunUntilDelivered(1);
    EXPECT_EQ(deliveries[0].bytes, "any address");
}

// Nothing is activated here, so the default port is merely copied into the new bindings and no
// socket is bound to it.
TEST(SocketHandles, AddUsesDefaultPortUpToSixtyFour) {
    TUDPServer server;
    server.SetDefaultPort(4321);
    for (std::size_t i = 0; i < TSocketHandles::kMaxCount; ++i) {
        TSocketHandle& binding = server.Bindings().Add();
        EXPECT_EQ(binding.Port, 4321);
        EXPECT_EQ(binding.IP, "");
        EXPECT_FALSE(binding.Allocated());
    }
    // The call that exceeds the limit must throw and leave the list as it was, which the unchanged
    // count shows.
    EXPECT_THROW(server.Bindings().Add(), std::length_error);
    EXPECT_EQ(server.Bindings().Count(), TSocketHandles::kMaxCount);
}

TEST(UdpServerDefaults, AreThoseOfAPlainServer) {
    TUDPServer server;
    EXPECT_FALSE(server.Active());
    // The size cases above are built around this value: 8192 must arrive and 8193 must not.
    // Changing the default means changing them too.
    EXPECT_EQ(server.BufferSize(), 8192u);
    EXPECT_FALSE(server.ThreadedEvent);
    EXPECT_FALSE(server.BroadcastEnabled);
    EXPECT_EQ(server.Bindings().Count(), 0u);
    EXPECT_EQ(server.Binding(), nullptr);
}

TEST_F(UdpServerTest, StopClosesSocketsAndServerCanStartAgain) {
    const std::uint16_t port = ListenOnLoopback();
    server.SetActive(false);

    EXPECT_FALSE(server.Active());
    // The stop closes the socket but keeps the binding in the list, so the same object can be used
    // for the restart.
    EXPECT_FALSE(server.Bindings()[0].Allocated());
    EXPECT_EQ(server.Binding(), nullptr);
    EXPECT_TRUE(CanBindLoopback(port));

    // Asks for a newly picked port, so the restart does not depend on the old number still being
    // free.
    server.Bindings()[0].Port = 0;
    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    sender.SendTo(server.Bindings()[0].Port, "again");
    RunUntilDelivered(1);
    EXPECT_EQ(deliveries[0].bytes, "again");
}

// What waits in the socket when the stop comes is read out and delivered before the socket
// closes, each datagram as usual and in arrival order, past one too long to deliver; the server
// counts them. Nothing more is read once they are done.
TEST_F(UdpServerTest, StopCarriesOutQueuedDeliveryAndThoseWaitingInTheSocket) {
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "queued");
    sender.SendTo(port, "waiting one");
    sender.SendTo(port, Payload(TUDPServer::kDefaultBufferSize + 1));
    sender.SendTo(port, "waiting two");
    // Waits for the hand-over without running it. From here "queued" sits in the main thread's
    // queue and the other three datagrams are still in the socket.
    pump.WaitForWake();
    ASSERT_EQ(QueuedCallCount(), 1u);
    ASSERT_TRUE(deliveries.empty());

    // The test does not pump, so the three deliveries can come only from this call, which runs
    // them on the main thread before it returns.
    server.SetActive(false);

    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].bytes, "queued");
    EXPECT_EQ(deliveries[1].bytes, "waiting one");
    EXPECT_EQ(deliveries[2].bytes, "waiting two");
    // Two and not three: "queued" had already been read from the socket when the stop came, and
    // the datagram that was too long is not counted.
    EXPECT_EQ(server.DeliveredAtStop(), 2u);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(QueuedCallCount(), 0u);
}

// A datagram waiting behind a delivery that the stop carries out is read out too, whether the
// listener's wait saw it with the delivery's own datagram or after it, on every binding.
TEST_F(UdpServerTest, StopReadsOutEveryBindingsSocket) {
    TSocketHandle& first = AddLoopbackBinding(server);
    TSocketHandle& second = AddLoopbackBinding(server);
    // A third binding serves the warm-up, so the two sockets under test are empty when the
    // listener returns to its wait.
    TSocketHandle& warmUp = AddLoopbackBinding(server);
    server.SetActive(true);
    sender.SendTo(warmUp.Port, "warm-up");
    pump.WaitForWake();
    EXPECT_TRUE(RunQueuedCalls());
    // The listener waits again with the warm-up done; "queued" is handed over and, until the stop
    // carries it out, holds the buffer that "waiting" would need.
    sender.SendTo(first.Port, "queued");
    sender.SendTo(second.Port, "waiting");
    sender.SendTo(first.Port, "waiting behind");
    pump.WaitForWake();

    // "waiting" was sent before "waiting behind" but is delivered after it, because the stop
    // empties one socket before it turns to the next. Order of arrival holds within a socket, not
    // between sockets.
    server.SetActive(false);

    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[0].bytes, "warm-up");
    EXPECT_EQ(deliveries[1].bytes, "queued");
    // Each socket in turn: the first binding's rest, then the second's.
    EXPECT_EQ(deliveries[2].bytes, "waiting behind");
    EXPECT_EQ(deliveries[2].binding, &first);
    EXPECT_EQ(deliveries[3].bytes, "waiting");
    EXPECT_EQ(deliveries[3].binding, &second);
    // Counts the two datagrams read out during the stop. The warm-up was delivered earlier, and
    // "queued" had left its socket before the stop began.
    EXPECT_EQ(server.DeliveredAtStop(), 2u);
}

// An idle stop reads nothing and counts nothing.
TEST_F(UdpServerTest, IdleStopCountsNoneWaiting) {
    const std::uint16_t port = ListenOnLoopback();
    sender.SendTo(port, "taken");
    // Empties the socket before the stop, so nothing is left for it to read.
    RunUntilDelivered(1);
    server.SetActive(false);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(server.DeliveredAtStop(), 0u);
}

TEST_F(UdpServerTest, ActivationAsksForLargeReceiveBuffer) {
#ifdef __linux__
    const long limit = testing::ReceiveBufferLimit();
    if (limit <= 0) GTEST_SKIP() << "the system's receive buffer limit is not readable";
    ListenOnLoopback();
    // Linux grants the request up to its limit and reports twice what it granted; a socket left
    // at the default reports the default, which is at most the limit.
    const long granted = std::min<long>(8L * 1024 * 1024, limit);
    // For example, with a limit of 212992 bytes the smaller value is 212992 and at least 425984
    // must be reported. The check is "at least" because a privileged program may be granted more
    // than the limit.
    EXPECT_GE(socket_layer::ReceiveBufferSize(server.Bindings()[0].Handle()), 2 * granted);
#else
    GTEST_SKIP() << "how the granted size is reported differs by system";
#endif
}

// What the server reports as granted is what the system granted its socket; past the system's
// limit when the program may go past it (CAP_NET_ADMIN), up to the limit otherwise.
TEST_F(UdpServerTest, ReportsTheReceiveBufferGranted) {
#ifdef __linux__
    EXPECT_EQ(server.GrantedReceiveBuffer(), 0);  // inactive
    const long limit = testing::ReceiveBufferLimit();
    if (limit <= 0) GTEST_SKIP() << "the system's receive buffer limit is not readable";
    ListenOnLoopback();
    const int granted = server.GrantedReceiveBuffer();
    // The system reports double the granted size, so half of its answer is what the server should
    // state.
    EXPECT_EQ(granted, socket_layer::ReceiveBufferSize(server.Bindings()[0].Handle()) / 2);
    const socket_layer::TSocket probe = socket_layer::CreateUdpSocket();
    const int request = TUDPServer::kReceiveBufferRequest;
    // A separate socket finds out whether this process may exceed the limit, by trying the
    // privileged option itself. The expected size depends on the answer: the full request if it
    // may, otherwise the smaller of request and limit.
    const bool mayForce = ::setsockopt(static_cast<int>(probe), SOL_SOCKET, SO_RCVBUFFORCE,
                                       &request, sizeof request) == 0;
    socket_layer::ShutdownAndClose(probe);
    if (mayForce) {
        EXPECT_EQ(granted, request);
    } else {
        EXPECT_EQ(granted, std::min<long>(request, limit));
    }
#else
    GTEST_SKIP() << "how the granted size is reported differs by system";
#endif
}

TEST(SocketLayer, IsHeldByEveryServerAndReleasedWithTheLast) {
    // The starting count is read, not assumed to be 0, since other holders may exist in the
    // process. A server counts from construction to destruction, whether or not it is ever
    // activated.
    const std::size_t before = socket_layer::SocketLayerUseCount();
    {
        TUDPServer first;
        EXPECT_EQ(socket_layer::SocketLayerUseCount(), before + 1);
        {
            TUDPServer second;
            EXPECT_EQ(socket_layer::SocketLayerUseCount(), before + 2);
        }
        EXPECT_EQ(socket_layer::SocketLayerUseCount(), before + 1);
    }
    EXPECT_EQ(socket_layer::SocketLayerUseCount(), before);
}

}  // namespace
}  // namespace vestrel
