#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/loopback.h"

namespace vestrel::testing {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

TLoopbackSocket::TLoopbackSocket(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) Fail("socket");
    sockaddr_in address = Loopback(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, so bind's value is kept for the message. The destructor does
        // not run when the constructor throws, hence the close here.
        const int error = errno;
        ::close(fd_);
        errno = error;
        Fail("bind");
    }
    // With port 0 the system chooses during bind; this reads the choice back.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

TLoopbackSocket::~TLoopbackSocket() { ::close(fd_); }

void TLoopbackSocket::SendTo(std::uint16_t port, std::string_view bytes) const {
    const sockaddr_in address = Loopback(port);
    const ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // One comparison catches both -1 and a short count.
    if (sent != static_cast<ssize_t>(bytes.size())) Fail("sendto");
}

bool CanBindLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) Fail("socket");
    sockaddr_in address = Loopback(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

long ReceiveBufferLimit() {
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    long bytes = 0;
    if (!(limit >> bytes)) return 0;
    return bytes;
}

}  // namespace vestrel::testing
