// Capabilities belong to each thread, not to the process: every thread that exists when the
// port has been bound (the listener, Qt's own) inherited the main thread's sets when it was
// started, and only it can lower its own. So each of them is sent a signal whose handler drops
// that thread's sets, and the drop is read back from /proc for every thread.
#include "app/qt/capabilities.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace vestrel {

namespace {

using namespace std::chrono_literals;

// Drops every capability of the calling thread: the bounding set first (that needs
// CAP_SETPCAP, which goes with the rest), the ambient set, then the effective, permitted and
// inheritable sets. System calls only, so a signal handler may run it.
bool DropOwnCapabilities() noexcept {
    for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        // Without CAP_SETPCAP the bounding set stays; it matters only across exec, which this
        // program never does.
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);  // absent before Linux 4.3
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

extern "C" void DropOnSignal(int) {
    const int saved = errno;
    DropOwnCapabilities();
    errno = saved;
}

// Whether the thread `task` of this process holds no capability any more (or has ended).
bool HoldsNone(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    if (!status) return true;
    std::string key, value;
    int seen = 0;
    while (status >> key >> value) {
        if (key == "CapInh:" || key == "CapPrm:" || key == "CapEff:" || key == "CapAmb:") {
            if (value.find_first_not_of('0') != std::string::npos) return false;
            ++seen;
        }
        status.ignore(1 << 16, '\n');
    }
    return seen > 0;
}

// Sends `signal` to every other thread of this process that still holds a capability; true when
// none does.
bool SignalHolders(int signal) {
    namespace fs = std::filesystem;
    bool none = true;
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::error_code ended;  // a thread that ends meanwhile drops out of the listing
    for (fs::directory_iterator it("/proc/self/task", ended), end; it != end; it.increment(ended)) {
        if (HoldsNone(it->path())) continue;
        none = false;
        const pid_t tid = static_cast<pid_t>(std::stol(it->path().filename().string()));
        if (tid != self) ::syscall(SYS_tgkill, ::getpid(), tid, signal);
    }
    return none;
}

}  // namespace

void DropCapabilities() {
    if (!DropOwnCapabilities()) {
        throw std::system_error(errno, std::generic_category(), "capabilities cannot be dropped");
    }
    // Threads started from now on inherit the empty sets; the others are told to drop theirs.
    const int signal = SIGRTMIN;
    struct sigaction drop {};
    drop.sa_handler = &DropOnSignal;
    drop.sa_flags = SA_RESTART;
    sigemptyset(&drop.sa_mask);
    struct sigaction previous {};
    if (::sigaction(signal, &drop, &previous) != 0) {
        throw std::system_error(errno, std::generic_category(), "capabilities cannot be dropped");
    }
    // A thread drops its sets as soon as it is scheduled; a second of waiting is plenty even on
    // a busy machine, and a thread that blocks the signal never will. Each round tells the
    // holders again, so that a thread started meanwhile by one of them is told too.
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (!SignalHolders(signal)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The handler stays: a signal still queued must not end the process.
            throw std::system_error(EPERM, std::generic_category(),
                                    "a thread keeps its capabilities");
        }
        std::this_thread::sleep_for(2ms);
    }
    ::sigaction(signal, &previous, nullptr);
}

}  // namespace vestrel
