/*
 * Parses the text files and links under /proc/<pid> into memory, descriptor, thread and CPU
 * figures. The same two parsers serve single threads and the whole process, since a task directory
 * has the same stat and status files as the process directory. Nothing is kept between calls, and
 * the files are read one after another, so figures for a busy process belong to slightly different
 * moments. A pid without a /proc entry gives zeros and empty lists, and does not count as stopped.
 */
#include "tests/support/process_state.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;

fs::path ProcessDir(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

// utime and stime of a stat file: fields 14 and 15, counted after the name in parentheses, which
// may hold blanks.
double CpuSecondsOf(const fs::path& stat) {
    std::ifstream in(stat);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The name may itself contain ')', so the last one ends it: in "7 (a) b) S 1" the fields
    // resume at S.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    long long ticks = 0;
    // The text after ") " begins with field 3, the state, so counting starts at 3; fields 3 to 13
    // are read and dropped.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stoll(field);
    }
    // At 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long SwitchesOf(const fs::path& status) {
    std::ifstream in(status);
    long long switches = 0;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 tests for a prefix only, so the first test does not match inside
        // the "nonvoluntary" line.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            switches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

TaskTimes TimesOf(const fs::path& task) {
    return TaskTimes{CpuSecondsOf(task / "stat"), SwitchesOf(task / "status")};
}

}  // namespace

ProcessState ReadProcessState(pid_t pid) {
    ProcessState state;
    const fs::path dir = ProcessDir(pid);
    std::ifstream status(dir / "status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            // The kernel's kB here are units of 1024 bytes: 2048 becomes 2097152.
            state.residentBytes = kib * 1024;
        } else if (key == "Threads:") {
            status >> state.threads;
        }
        // Drops the rest of the line, so that the next word read is again a key and not a value.
        status.ignore(1 << 20, '\n');
    }
    std::error_code ignored;
    // Descriptors can close during the walk. With an error code the iterator ends instead of
    // throwing, and a link that can no longer be read leaves an empty target.
    for (auto it = fs::directory_iterator(dir / "fd", ignored); it != fs::directory_iterator();
         it.increment(ignored)) {
        ++state.openFiles;
        const std::string target = fs::read_symlink(it->path(), ignored).string();
        if (target == "anon_inode:[eventfd]") {
            ++state.eventFds;
        } else {
            state.otherFiles.push_back(it->path().filename().string() + " -> " + target);
        }
    }
    // Text order, so "10 -> " comes before "3 -> "; it makes the list independent of directory
    // order.
    std::sort(state.otherFiles.begin(), state.otherFiles.end());
    for (auto it = fs::directory_iterator(dir / "task", ignored); it != fs::directory_iterator();
         it.increment(ignored)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Pool threads are counted here but stay in threadNames too, so that list is not limited
        // to the program's own threads.
        if (name == "Thread (pooled)") ++state.pooledThreads;
        state.threadNames.push_back(name);
    }
    return state;
}

std::string Describe(const ProcessState& state) {
    std::string text = "threads:";
    for (const std::string& name : state.threadNames) text += " [" + name + "]";
    text += "; " + std::to_string(state.eventFds) + " eventfds; files:";
    for (const std::string& file : state.otherFiles) text += " " + file + ",";
    return text;
}

TaskTimes ReadTaskTimes(pid_t pid, pid_t thread) {
    return TimesOf(ProcessDir(pid) / "task" / std::to_string(thread));
}

TaskTimes ReadProcessTimes(pid_t pid) {
    // The process's own stat counts its ended threads too; its status counts only the main
    // thread's switches, so those are summed over the threads that still run.
    TaskTimes times;
    times.cpuSeconds = CpuSecondsOf(ProcessDir(pid) / "stat");
    for (const ThreadTimes& thread : ReadThreadTimes(pid)) times.switches += thread.times.switches;
    return times;
}

std::vector<ThreadTimes> ReadThreadTimes(pid_t pid) {
    std::vector<ThreadTimes> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ProcessDir(pid) / "task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The thread id keeps threads with the same name apart, as in "worker/41" and "worker/42".
        threads.push_back({name + "/" + entry.path().filename().string(), TimesOf(entry.path())});
    }
    std::sort(threads.begin(), threads.end(),
              [](const ThreadTimes& a, const ThreadTimes& b) { return a.name < b.name; });
    return threads;
}

bool AllThreadsStopped(pid_t pid) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator(ProcessDir(pid) / "task", error)) {
        std::ifstream stat(task.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t paren = text.rfind(')');
        // The state letter stands two characters after the last ')', as in "9 (sleep) T 1". A
        // thread whose stat cannot be read counts as not stopped.
        if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'T') {
            return false;
        }
    }
    // If the directory could not be opened the loop saw no thread, which must not pass for all
    // stopped.
    return !error;
}

double LoadAverage() {
    std::ifstream load("/proc/loadavg");
    double one = 0;
    // The first number in the file is the one-minute average; an unreadable file gives 0.
    load >> one;
    return one;
}

}  // namespace vestrel::testing
