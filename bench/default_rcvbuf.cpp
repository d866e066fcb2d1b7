// Preloaded into the program by the end-to-end benchmark to show what the enlarged receive
// buffer buys: SO_RCVBUF requests are accepted and ignored, so every socket keeps the system's
// default size. A child network namespace cannot lower net.core.rmem_max on this kernel (it is
// read-only there), so this stands in for a system that grants nothing more than the default.
#include <dlfcn.h>
#include <sys/socket.h>

extern "C" int setsockopt(int fd, int level, int name, const void* value,
                          socklen_t length) noexcept {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    if (level == SOL_SOCKET && name == SO_RCVBUF) return 0;
    return real(fd, level, name, value, length);
}
