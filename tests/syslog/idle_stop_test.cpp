// Stopping an idle listener must not wait out its one-second wait. Each cycle below starts a
// listener, lets it deliver one datagram and settle back into its wait, and stops it; the test's
// time limit, far below one second per cycle, fails a stop that waits for the wait to time out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "syslog/udp_server.h"
#include "tests/support/loopback.h"
#include "tests/syslog/main_thread_pump.h"

namespace vestrel {
namespace {

constexpr int kCycles = 20;

TEST(IdleStop, EndsTheListenerWithoutWaitingOutItsWait) {
    testing::TMainThreadPump pump;
    testing::TLoopbackSocket sender;
    int delivered = 0;
    TUDPServer server;
    server.OnUDPRead = [&](TUDPServer&, TDatagramStream&, TSocketHandle&) { ++delivered; };
    TSocketHandle& binding = server.Bindings().Add();
    binding.IP = "127.0.0.1";
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        binding.Port = 0;
        server.SetActive(true);
        ASSERT_TRUE(server.Active());
        const std::uint16_t port = binding.Port;
        sender.SendTo(port, "ping");
        pump.RunUntil([&] { return delivered == cycle + 1; });
        // Not needed for the stop to be right; it only gives the listener time to be back in its
        // wait, where a stop that does not wake it would sit out the whole second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.SetActive(false);
        ASSERT_FALSE(server.Active());
        ASSERT_TRUE(testing::CanBindLoopback(port));
    }
}

}  // namespace
}  // namespace vestrel
