// The narrow interface to the operating system's sockets: everything else in syslog/ is portable
// and goes through here. Socket calls are made by the main thread (activation, deactivation) and
// by the listener thread (wait, receive). Failures are thrown as the classes of socket_errors.h.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syslog/socket_errors.h"

namespace vestrel::socket_layer {

// A socket as the platform knows it (a file descriptor here, a SOCKET under Windows Sockets).
using TSocket = std::intptr_t;
inline constexpr TSocket kNoSocket = -1;

struct TIPv4Endpoint {
    std::array<std::uint8_t, 4> Address{};  // in network order: Address[0] is the first number
    std::uint16_t Port = 0;                 // host order
};

// `address` in dotted decimal without leading zeros ("192.168.0.1"), written into `text` in place
// so that its storage is reused from one datagram to the next. Throws only std::bad_alloc.
void AssignDottedAddress(std::string& text, const std::array<std::uint8_t, 4>& address);

// Held by every network component for its lifetime: the first holder starts the platform's socket
// library, the last one releases it. The count is process-wide, under a lock of its own.
// Construction throws ESocketLibraryError or EStackInitializationFailed where the platform can.
class TSocketLayerUse {
public:
    TSocketLayerUse();
    ~TSocketLayerUse();
    TSocketLayerUse(const TSocketLayerUse&) = delete;
    TSocketLayerUse& operator=(const TSocketLayerUse&) = delete;
};

std::size_t SocketLayerUseCount();

// The platform's side of TSocketLayerUse; called with the count's lock held.
void StartSocketLibrary();
void ReleaseSocketLibrary() noexcept;

// An IPv4 datagram socket, asking the system to keep each datagram's receive time where it
// can. Throws EInvalidSocket.
TSocket CreateUdpSocket();
// `ip` empty binds to every local IPv4 address. Throws ECouldNotBindSocket when the address and
// port are in use, ESocketError otherwise (a text that is no dotted IPv4 address is an invalid
// argument).
void Bind(TSocket socket, std::string_view ip, std::uint16_t port);
TIPv4Endpoint BoundEndpoint(TSocket socket);      // throws ESocketError
void SetBroadcast(TSocket socket, bool enabled);  // throws ESocketError
// Asks for a receive buffer of `bytes`, past the system's limit where the program has the right
// to; the system may grant less. Returns whether it accepted the request.
bool RequestReceiveBufferSize(TSocket socket, int bytes) noexcept;
int ReceiveBufferSize(TSocket socket);  // as the system reports it; throws ESocketError
// What the system granted, in the units of the request; throws ESocketError.
int GrantedReceiveBufferSize(TSocket socket);
void ShutdownAndClose(TSocket socket) noexcept;

// Receives one waiting datagram into `buffer` without blocking. Returns false when no datagram
// was taken whole: the receive failed, nothing was waiting, or the datagram was longer than the
// buffer (it is then consumed and lost, never cut short). `arrival` is when it came: the
// system's own receive time where the system keeps one (Linux), else the moment it was taken.
bool ReceiveDatagram(TSocket socket, std::span<char> buffer, std::size_t& length,
                     TIPv4Endpoint& sender,
                     std::chrono::system_clock::time_point& arrival) noexcept;

int LastError() noexcept;
TSocketCondition ConditionOf(int error) noexcept;
inline ESocketError SocketError(int error) { return ESocketError(error, ConditionOf(error)); }

// Reading out what waits at a stop. WaitingCost is what the system holds for `socket` at this
// moment, as a budget: the datagrams waiting now cost no more than that together, each counted
// at DatagramCost of its length, which is never more than the system charges for it. A reader
// that stops once its budget is spent (or the socket is dry) therefore reads every datagram that
// was there, and of those that come meanwhile no more than a bounded number. 0 when nothing is
// held.
std::size_t WaitingCost(TSocket socket) noexcept;
std::size_t DatagramCost(std::size_t length) noexcept;
// Whether a datagram (or a failure report the next receive takes) waits now; takes nothing.
bool DatagramWaiting(TSocket socket) noexcept;

// One wait over a fixed set of sockets and a wake-up handle of its own, so that another thread
// can end a wait at once without closing a socket that is being waited on.
class TWaitSet {
public:
    explicit TWaitSet(std::span<const TSocket> sockets);  // throws ESocketError
    ~TWaitSet();
    TWaitSet(const TWaitSet&) = delete;
    TWaitSet& operator=(const TWaitSet&) = delete;

    // Any thread. Ends the current or the next Wait.
    void Wake() noexcept;
    // The waiting thread. Blocks until a socket is readable, Wake is called or `timeout` has
    // passed; `readable` receives the positions (in the constructor's span) of the readable
    // sockets, in the order the system reports them. Throws ESocketError when the wait itself
    // fails; an interrupted wait returns with nothing readable.
    void Wait(std::chrono::milliseconds timeout, std::vector<std::size_t>& readable);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace vestrel::socket_layer
