/*
 * Unshares the namespaces, becomes root inside them if needed, then sets the host name and brings
 * the loopback interface up. Later steps need the rights gained by earlier ones, so the order
 * matters and the first error reported ends the setup. EnterTestNetwork keeps the result in a
 * function-local static for NoPrivateNetwork.
 */
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/private_network.h"

namespace vestrel::testing {
namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // Flushing here brings a write the kernel refuses into the result; the destructor would drop
    // it.
    return static_cast<bool>(out.flush());
}

std::string& TestNetworkFailure() {
    static std::string failure;
    return failure;
}

}  // namespace

void EnterTestNetwork(const char* hostName) {
    TestNetworkFailure() = EnterPrivateNetwork(hostName);
}

const std::string& NoPrivateNetwork() { return TestNetworkFailure(); }

std::string EnterPrivateNetwork(const char* hostName) {
    // Read before unshare, because an unmapped user namespace reports overflow ids instead.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    int flags = CLONE_NEWNET | CLONE_NEWUTS;
    // Without root, a user namespace of our own gives the right to make the other two.
    if (uid != 0) flags |= CLONE_NEWUSER;
    if (unshare(flags) != 0) return Errno("unshare");
    if (uid != 0) {
        // Without privilege, gid_map can be written only after setgroups is denied.
        WriteFile("/proc/self/setgroups", "deny");
        // For uid 1000 the line is "0 1000 1": one id, root inside, 1000 outside.
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return Errno("uid_map");
        }
    }
    if (sethostname(hostName, std::strlen(hostName)) != 0) return Errno("sethostname");

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Errno("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failure;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = Errno("SIOCGIFFLAGS");
    } else {
        // A new namespace's loopback starts down; its other flags are kept.
        request.ifr_flags |= IFF_UP;
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) failure = Errno("SIOCSIFFLAGS");
    }
    close(fd);
    return failure;
}

}  // namespace vestrel::testing
