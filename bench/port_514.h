// The socket of the benchmark's own small programs (the floor, the windowless program): UDP port
// 514 on every local address with the receive buffer Vestrel asks for, asked for the same way
// (SO_RCVBUFFORCE, which needs CAP_NET_ADMIN, then SO_RCVBUF). Linux only; header only, as the
// floor links nothing of the program's.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vestrel::bench {

inline constexpr int kPort = 514;
// What the program's server asks for (TUDPServer::kReceiveBufferRequest).
inline constexpr int kReceiveBufferRequest = 8 * 1024 * 1024;

// The bound socket, or -1 with errno set. `typeFlags` go with SOCK_DGRAM (SOCK_NONBLOCK).
inline int OpenPort514(int typeFlags) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | typeFlags, 0);
    if (fd < 0) return -1;
    int request = kReceiveBufferRequest;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &request, sizeof request) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace vestrel::bench
