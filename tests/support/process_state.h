// What a running program looks like from /proc/<pid>: its memory, descriptors and threads, and
// the CPU time and context switches of each thread. For the reliability checks and the
// benchmarks; Linux only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vestrel::testing {

// Qt's raster engine keeps a pool of worker threads of its own ("Thread (pooled)"): up to one a
// core, started when painting needs them and ended after 30 s idle, each with an eventfd. They
// are counted apart from the program's own threads, and their eventfds apart from its files.
struct ProcessState {
    std::size_t residentBytes = 0;
    int threads = 0;
    int pooledThreads = 0;
    int openFiles = 0;
    int eventFds = 0;
    std::vector<std::string> threadNames;  // from task/*/comm
    std::vector<std::string> otherFiles;  // "fd -> target" of every descriptor but eventfds, sorted

    int OwnThreads() const { return threads - pooledThreads; }
};
ProcessState ReadProcessState(pid_t pid);
// "name name ..." and "fd -> target, ...", for a failure message.
std::string Describe(const ProcessState& state);

// The CPU time (user and system) and the context switches (voluntary and not) of one thread, or
// of the whole process.
struct TaskTimes {
    double cpuSeconds = 0;
    long long switches = 0;
};
TaskTimes ReadTaskTimes(pid_t pid, pid_t thread);
// All threads together, the ended ones included.
TaskTimes ReadProcessTimes(pid_t pid);

struct ThreadTimes {
    std::string name;  // "comm/tid"
    TaskTimes times;
};
// Each thread that runs now, sorted by name.
std::vector<ThreadTimes> ReadThreadTimes(pid_t pid);

// Whether the kernel has stopped every thread of `pid` (after SIGSTOP).
bool AllThreadsStopped(pid_t pid);

// The machine's load average over the last minute (/proc/loadavg).
double LoadAverage();

}  // namespace vestrel::testing
