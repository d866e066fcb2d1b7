// Preloaded into the program (or the benchmark's floor) to show it a stock Debian host as a
// program without CAP_NET_ADMIN sees it: SO_RCVBUFFORCE is refused with EPERM, and a
// SO_RCVBUF request is clamped to 212,992 bytes, the kernel's default net.core.rmem_max, before
// the kernel applies its own limit and doubles it. A child network namespace cannot change
// net.core.rmem_max on this kernel (it is read-only there), and the host's must not be touched
// while others use the machine, so this stands in for the stock limit.
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

constexpr int kStockReceiveLimit = 212'992;

}  // namespace

extern "C" int setsockopt(int fd, int level, int name, const void* value,
                          socklen_t length) noexcept {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    if (level == SOL_SOCKET && name == SO_RCVBUFFORCE) {
        errno = EPERM;
        return -1;
    }
    if (level == SOL_SOCKET && name == SO_RCVBUF && length == sizeof(int)) {
        const int clamped = std::min(*static_cast<const int*>(value), kStockReceiveLimit);
        return real(fd, level, name, &clamped, length);
    }
    return real(fd, level, name, value, length);
}
