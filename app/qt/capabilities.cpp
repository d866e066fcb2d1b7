// Capabilities belong to each thread, not to the process: every thread that exists when the
// port has been bound (the listener, Qt's own) inherited the main thread's sets when it was
// started, and only it can lower its own. So each of them is sent a signal whose handler drops
// that thread's sets, and the drop is read back from /proc for every thread. A thread that blocks
// every signal (a library's helper that runs none of the program's code, such as glib's worker or
// a sanitizer's) cannot be reached this way and keeps its sets.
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
#include <set>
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

// What /proc tells of one thread of this process.
struct TThreadState {
    bool holds = false;   // a capability in its inheritable, permitted, effective or ambient set
    bool blocks = false;  // the signal, so that it never runs the handler
};

TThreadState ReadThread(const std::filesystem::path& task, int signal) {
    TThreadState state;
    std::ifstream status(task / "status");
    std::string key, value;
    while (status >> key >> value) {
        if (key == "CapInh:" || key == "CapPrm:" || key == "CapEff:" || key == "CapAmb:") {
            state.holds |= value.find_first_not_of('0') != std::string::npos;
        } else if (key == "SigBlk:") {
            state.blocks = (std::stoull(value, nullptr, 16) >> (signal - 1)) & 1u;
        }
        status.ignore(1 << 16, '\n');
    }
    return state;
}

// Sends `signal` once to every other thread of this process that holds a capability (`told`
// keeps which), blocked or not: a thread that is just starting blocks every signal for a moment,
// and takes it then. True when no thread that takes signals holds a capability any more.
bool TellHolders(int signal, std::set<pid_t>& told) {
    namespace fs = std::filesystem;
    bool done = true;
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::error_code ended;  // a thread that ends meanwhile drops out of the listing
    for (fs::directory_iterator it("/proc/self/task", ended), end; it != end; it.increment(ended)) {
        const TThreadState state = ReadThread(it->path(), signal);
        if (!state.holds) continue;
        if (!state.blocks) done = false;
        const pid_t tid = static_cast<pid_t>(std::stol(it->path().filename().string()));
        if (tid != self && told.insert(tid).second) ::syscall(SYS_tgkill, ::getpid(), tid, signal);
    }
    return done;
}

}  // namespace

void DropCapabilities() {
    if (!DropOwnCapabilities()) {
        throw std::system_error(errno, std::generic_category(), "capabilities cannot be dropped");
    }
    // Threads started from now on inherit the empty sets; the others are told to drop theirs.
    // The handler stays for the process's life: a thread that blocks the signal keeps it
    // pending, and must find the handler, not the default action, should it ever take it.
    const int signal = SIGRTMIN;
    struct sigaction drop {};
    drop.sa_handler = &DropOnSignal;
    drop.sa_flags = SA_RESTART;
    sigemptyset(&drop.sa_mask);
    if (::sigaction(signal, &drop, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "capabilities cannot be dropped");
    }
    // A thread drops its sets as soon as it is scheduled: a second of waiting is plenty even on
    // a busy machine. Each round looks for threads started meanwhile by one still holding.
    std::set<pid_t> told;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (!TellHolders(signal, told)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::system_error(EPERM, std::generic_category(),
                                    "a thread keeps its capabilities");
        }
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace vestrel
