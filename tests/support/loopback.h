// Test side of the loopback traffic: a plain UDP socket on 127.0.0.1 that sends datagrams to a
// server under test, and a probe for whether a loopback port is free. Test thread only; failures
// throw std::runtime_error so that the test fails loudly.
#pragma once

#include <cstdint>
#include <string_view>

namespace vestrel::testing {

class TLoopbackSocket {
public:
    // Bound to 127.0.0.1 at `port` (0: a port the system picks).
    explicit TLoopbackSocket(std::uint16_t port = 0);
    ~TLoopbackSocket();
    TLoopbackSocket(const TLoopbackSocket&) = delete;
    TLoopbackSocket& operator=(const TLoopbackSocket&) = delete;

    std::uint16_t Port() const { return port_; }
    // One datagram, whole, to 127.0.0.1 at `port`.
    void SendTo(std::uint16_t port, std::string_view bytes) const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Whether a new socket can be bound to 127.0.0.1 at `port` right now.
bool CanBindLoopback(std::uint16_t port);

// The most the system lets a process ask for as a socket's receive buffer, or 0 when unknown.
long ReceiveBufferLimit();

}  // namespace vestrel::testing
