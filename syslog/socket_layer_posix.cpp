// POSIX sockets. A file descriptor is the socket; errno is the error number shown.
#include <arpa/inet.h>
#include <fcntl.h>
#ifdef __linux__
#include <linux/sock_diag.h>
#endif
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "syslog/socket_layer.h"

namespace vestrel::socket_layer {

namespace {

struct TErrnoCondition {
    int error;
    TSocketCondition condition;
};

// Several names share one number on some systems (EAGAIN and EWOULDBLOCK, ENOTSUP and
// EOPNOTSUPP), which rules out a switch; the first match wins.
constexpr TErrnoCondition kErrnoConditions[] = {
    {EINTR, TSocketCondition::Interrupted},
    {EBADF, TSocketCondition::BadFile},
    {EACCES, TSocketCondition::AccessDenied},
    {EPERM, TSocketCondition::AccessDenied},
    {EFAULT, TSocketCondition::BadAddress},
    {EINVAL, TSocketCondition::InvalidArgument},
    {EMFILE, TSocketCondition::TooManyOpenFiles},
    {ENFILE, TSocketCondition::TooManyOpenFiles},
    {EWOULDBLOCK, TSocketCondition::WouldBlock},
    {EAGAIN, TSocketCondition::WouldBlock},
    {EINPROGRESS, TSocketCondition::InProgress},
    {EALREADY, TSocketCondition::AlreadyInProgress},
    {ENOTSOCK, TSocketCondition::NotSocket},
    {EDESTADDRREQ, TSocketCondition::DestinationAddressRequired},
    {EMSGSIZE, TSocketCondition::MessageTooLong},
    {EPROTOTYPE, TSocketCondition::ProtocolWrongType},
    {ENOPROTOOPT, TSocketCondition::BadProtocolOption},
    {EPROTONOSUPPORT, TSocketCondition::ProtocolNotSupported},
    {ESOCKTNOSUPPORT, TSocketCondition::SocketTypeNotSupported},
    {EOPNOTSUPP, TSocketCondition::OperationNotSupported},
    {ENOTSUP, TSocketCondition::OperationNotSupported},
    {EPFNOSUPPORT, TSocketCondition::ProtocolFamilyNotSupported},
    {EAFNOSUPPORT, TSocketCondition::AddressFamilyNotSupported},
    {EADDRINUSE, TSocketCondition::AddressInUse},
    {EADDRNOTAVAIL, TSocketCondition::AddressNotAvailable},
    {ENETDOWN, TSocketCondition::NetworkDown},
    {ENETUNREACH, TSocketCondition::NetworkUnreachable},
    {ENETRESET, TSocketCondition::NetworkReset},
    {ECONNABORTED, TSocketCondition::ConnectionAborted},
    {ECONNRESET, TSocketCondition::ConnectionReset},
    {ENOBUFS, TSocketCondition::NoBufferSpace},
    {EISCONN, TSocketCondition::AlreadyConnected},
    {ENOTCONN, TSocketCondition::NotConnected},
    {ESHUTDOWN, TSocketCondition::Shutdown},
    {ETOOMANYREFS, TSocketCondition::TooManyReferences},
    {ETIMEDOUT, TSocketCondition::TimedOut},
    {ECONNREFUSED, TSocketCondition::ConnectionRefused},
    {ELOOP, TSocketCondition::Loop},
    {ENAMETOOLONG, TSocketCondition::NameTooLong},
    {EHOSTDOWN, TSocketCondition::HostDown},
    {EHOSTUNREACH, TSocketCondition::HostUnreachable},
    {ENOTEMPTY, TSocketCondition::NotEmpty},
};

int Fd(TSocket socket) { return static_cast<int>(socket); }

[[noreturn]] void ThrowLastError() { throw SocketError(errno); }

void MakeCloseOnExecNonBlocking(int fd) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) ThrowLastError();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) ThrowLastError();
}

}  // namespace

void StartSocketLibrary() {}
void ReleaseSocketLibrary() noexcept {}

TSocket CreateUdpSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw EInvalidSocket();
    // A child process must not inherit the listening socket; failing that is not worth a failed
    // start.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef __linux__
    // The kernel's receive time of each datagram comes with it: a datagram that waited in the
    // buffer (the program stopped, a burst) is stamped when it came, not when it was read. A
    // refusal only costs that: the time of reading stands in.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
#endif
    return fd;
}

void Bind(TSocket socket, std::string_view ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (ip.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, std::string(ip).c_str(), &address.sin_addr) != 1) {
        throw SocketError(EINVAL);
    }
    if (::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EADDRINUSE) throw ECouldNotBindSocket();
        throw SocketError(error);
    }
}

TIPv4Endpoint BoundEndpoint(TSocket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ThrowLastError();
    }
    TIPv4Endpoint endpoint;
    std::memcpy(endpoint.Address.data(), &address.sin_addr.s_addr, 4);
    endpoint.Port = ntohs(address.sin_port);
    return endpoint;
}

void SetBroadcast(TSocket socket, bool enabled) {
    const int value = enabled ? 1 : 0;
    if (::setsockopt(Fd(socket), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        ThrowLastError();
    }
}

bool RequestReceiveBufferSize(TSocket socket, int bytes) noexcept {
#ifdef SO_RCVBUFFORCE
    // Past net.core.rmem_max for a program with CAP_NET_ADMIN (run as root, say); refused for
    // any other, which then gets what the limit allows.
    if (::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) {
        return true;
    }
#endif
    return ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

int GrantedReceiveBufferSize(TSocket socket) {
    // Linux reports twice what it grants, the other half being its own bookkeeping.
#ifdef __linux__
    return ReceiveBufferSize(socket) / 2;
#else
    return ReceiveBufferSize(socket);
#endif
}

std::size_t WaitingCost(TSocket socket) noexcept {
#if defined(__linux__) && defined(SO_MEMINFO)
    // The memory the socket's queue takes now, as the kernel counts it against the buffer.
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_MEMINFO, memory, &length) == 0 &&
        length > SK_MEMINFO_RMEM_ALLOC * sizeof memory[0]) {
        return memory[SK_MEMINFO_RMEM_ALLOC];
    }
#endif
    // Otherwise as much as the buffer can hold.
    int bytes = 0;
    socklen_t size = sizeof bytes;
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0 || bytes < 0) {
        return 0;
    }
    return static_cast<std::size_t>(bytes);
}

std::size_t DatagramCost(std::size_t length) noexcept {
    // Linux charges a queued datagram its whole buffer, bookkeeping and all: never less than 576
    // bytes beyond its length on a 64-bit system (832 for an empty one on loopback). Counting
    // less only reads more.
    return length + 512;
}

bool DatagramWaiting(TSocket socket) noexcept {
    pollfd polled{Fd(socket), POLLIN, 0};
    return ::poll(&polled, 1, 0) == 1 && (polled.revents & (POLLIN | POLLERR)) != 0;
}

int ReceiveBufferSize(TSocket socket) {
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) ThrowLastError();
    return bytes;
}

void ShutdownAndClose(TSocket socket) noexcept {
    ::shutdown(Fd(socket), SHUT_WR);
    ::close(Fd(socket));
}

bool ReceiveDatagram(TSocket socket, std::span<char> buffer, std::size_t& length,
                     TIPv4Endpoint& sender,
                     std::chrono::system_clock::time_point& arrival) noexcept {
    sockaddr_in from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
#ifdef __linux__
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Non-blocking: a readable report can be stale (Linux drops a datagram with a bad checksum
    // only when it is read), and the listener must never block outside its wait. MSG_TRUNC makes
    // Linux return a datagram's whole length even when the buffer took less.
    const ssize_t received = ::recvmsg(Fd(socket), &message, MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0 || static_cast<std::size_t>(received) > buffer.size()) return false;
    arrival = std::chrono::system_clock::now();
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMP) continue;
        timeval stamp{};
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        arrival = std::chrono::system_clock::time_point{
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds{stamp.tv_sec} + std::chrono::microseconds{stamp.tv_usec})};
    }
#else
    const ssize_t received = ::recvmsg(Fd(socket), &message, MSG_DONTWAIT);
    // A plain receive cuts a long datagram short without failing; MSG_TRUNC says it happened.
    if (received < 0 || (message.msg_flags & MSG_TRUNC) != 0) return false;
    arrival = std::chrono::system_clock::now();
#endif
    length = static_cast<std::size_t>(received);
    std::memcpy(sender.Address.data(), &from.sin_addr.s_addr, 4);
    sender.Port = ntohs(from.sin_port);
    return true;
}

int LastError() noexcept { return errno; }

TSocketCondition ConditionOf(int error) noexcept {
    for (const TErrnoCondition& entry : kErrnoConditions) {
        if (entry.error == error) return entry.condition;
    }
    return TSocketCondition::Unknown;
}

// The wake-up handle is a pipe whose read end sits in the same poll as the sockets.
struct TWaitSet::TImpl {
    std::vector<pollfd> polled;  // the sockets, then the pipe's read end
    int wakeRead = -1;
    int wakeWrite = -1;

    ~TImpl() {
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
    }
};

TWaitSet::TWaitSet(std::span<const TSocket> sockets) : impl_(std::make_unique<TImpl>()) {
    int ends[2];
    if (::pipe(ends) != 0) ThrowLastError();
    impl_->wakeRead = ends[0];
    impl_->wakeWrite = ends[1];
    MakeCloseOnExecNonBlocking(impl_->wakeRead);
    MakeCloseOnExecNonBlocking(impl_->wakeWrite);
    impl_->polled.reserve(sockets.size() + 1);
    for (TSocket socket : sockets) impl_->polled.push_back({Fd(socket), POLLIN, 0});
    impl_->polled.push_back({impl_->wakeRead, POLLIN, 0});
}

TWaitSet::~TWaitSet() = default;

void TWaitSet::Wake() noexcept {
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(impl_->wakeWrite, &byte, 1);
}

void TWaitSet::Wait(std::chrono::milliseconds timeout, std::vector<std::size_t>& readable) {
    readable.clear();
    std::vector<pollfd>& polled = impl_->polled;
    const int ready = ::poll(polled.data(), static_cast<nfds_t>(polled.size()),
                             static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR) return;
        ThrowLastError();
    }
    if (ready == 0) return;
    const std::size_t socketCount = polled.size() - 1;
    for (std::size_t i = 0; i < socketCount; ++i) {
        // An error or hang-up counts as readable: the receive then fails and is dropped.
        if ((polled[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) readable.push_back(i);
    }
    if ((polled[socketCount].revents & POLLIN) != 0) {
        char drained[64];
        while (::read(impl_->wakeRead, drained, sizeof drained) > 0) {
        }
    }
}

}  // namespace vestrel::socket_layer
