// The test side of loopback traffic on Windows: a Windows Sockets socket of its own, with the
// library linked in directly (the server under test loads its own copy at run time).
#include <winsock2.h>

#include <stdexcept>
#include <string>

#include "tests/support/loopback.h"

namespace vestrel::testing {

namespace {

// Each socket keeps the library started for as long as it lives.
class TStarted {
public:
    TStarted() {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    }
    ~TStarted() { WSACleanup(); }
};

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": Windows Sockets error " +
                             std::to_string(WSAGetLastError()));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

SOCKET Sock(int fd) { return static_cast<SOCKET>(fd); }

}  // namespace

TLoopbackSocket::TLoopbackSocket(std::uint16_t port) {
    static TStarted started;  // for the whole test program
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) Fail("socket");
    fd_ = static_cast<int>(socket);
    sockaddr_in address = Loopback(port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = WSAGetLastError();
        ::closesocket(socket);
        WSASetLastError(error);
        Fail("bind");
    }
    int length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

TLoopbackSocket::~TLoopbackSocket() { ::closesocket(Sock(fd_)); }

void TLoopbackSocket::SendTo(std::uint16_t port, std::string_view bytes) const {
    const sockaddr_in address = Loopback(port);
    const int sent = ::sendto(Sock(fd_), bytes.data(), static_cast<int>(bytes.size()), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent != static_cast<int>(bytes.size())) Fail("sendto");
}

bool CanBindLoopback(std::uint16_t port) {
    TLoopbackSocket probe;  // starts the library
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) Fail("socket");
    sockaddr_in address = Loopback(port);
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(socket);
    return bound;
}

// Windows Sockets grants what is asked within its own limits and reports no system maximum.
long ReceiveBufferLimit() { return 0; }

}  // namespace vestrel::testing
