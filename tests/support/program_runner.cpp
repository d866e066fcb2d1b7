/*
 * Starts the program under test with fork and execve, then watches it from outside. Start prepares
 * strings and pointer arrays in the test process, and the forked child applies the chosen settings
 * to itself before execve. The two share no state afterwards: readiness is read from /proc/net/udp
 * and progress from the event file, both by polling. Running collects the child's end into
 * exitCode_, which WaitForExit, Signal and the destructor consult, so that an id already reaped is
 * not signalled or waited for again.
 */
#include "tests/support/program_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/read_file.h"
#include "tests/support/wait_for.h"

namespace vestrel::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using ::vestrel::testing::ReadFile;

// Drops the file-permission overrides from every capability set of the calling process, the
// bounding set included, so that they do not come back at execve. Async-signal-safe.
bool DropFileOverrides() {
    constexpr int kCaps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    for (const int cap : kCaps) {
        // Needs CAP_SETPCAP; a refusal makes the whole function fail, and Start's child then exits
        // with 125.
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The current sets are read first, so that capset changes three bits and leaves the other
    // capabilities, such as the one for binding low ports, as they were.
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : kCaps) {
        // Version 3 spreads each set over 32-bit words: CAP_FOWNER is 3, so word 0, bit 8.
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ProgramRunner::ProgramRunner(std::string program, fs::path workDir, std::vector<std::string> env)
    : program_(std::move(program)), workDir_(std::move(workDir)), env_(std::move(env)) {}

ProgramRunner::~ProgramRunner() {
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught, so this blocking wait ends, and it leaves no zombie behind.
        waitpid(pid_, &status, 0);
    }
}

// Returns right after the fork, without knowing whether execve worked. A failed step in the child
// shows only as an exit code from 122 to 127 in WaitForExit.
void ProgramRunner::Start() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + workDir_.string(),
                                    "XDG_RUNTIME_DIR=" + workDir_.string()};
    // A sanitizer build of the program reports as the tests' own run asks.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& entry : env_) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            // The equals sign is kept in the name: "HOME=" replaces HOME but leaves a variable
            // such as HOMEDIR alone. An entry without one is appended as it stands.
            const std::string name = entry.substr(0, equals + 1);
            std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        }
        env.push_back(entry);
    }
    std::vector<char*> envp;
    // These pointers lead into env's own strings, so env must not change from here until execve.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errPath = (workDir_ / "stderr.txt").string();
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (const int cpu : cpus_) CPU_SET(cpu, &cpus);
    std::vector<char*> argv = {program_.data()};
    for (auto& a : arguments_) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Taken before the fork, for the child to compare with: if the test ended before prctl took
    // effect, no death signal would come, but getppid would already differ.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Child: only async-signal-safe calls from here on.
        if (dieWithTest_) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(122);
        }
        // A relative program path is therefore looked up from workDir_ at execve.
        if (chdir(workDir_.c_str()) != 0) _exit(126);
        // Both above 2 first, so that neither is lost when 0 to 2 are laid.
        int err = standardError_ ? *standardError_
                                 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0 && err <= 2) err = fcntl(err, F_DUPFD, 3);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null <= 2) null = fcntl(null, F_DUPFD, 3);
        if (null >= 0) {
            dup2(null, 0);
            // With standard error closed there is nothing to share, so standard output falls back
            // to /dev/null.
            dup2(keepStandardOutput_ && err >= 0 ? err : null, 1);
            close(null);
        }
        if (err >= 0) {
            dup2(err, 2);
            close(err);
        } else {
            close(2);
        }
        if (closeInputAndOutput_) {
            close(0);
            close(1);
        }
        // Started as from a desktop session, whatever this test run inherited (nohup, a CI
        // runner, a shell's background job): no signal blocked, every signal at its default.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // execve resets caught signals but keeps ignored ones ignored, hence the explicit default
        // for each.
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &byDefault, nullptr);
        }
        // Comes after stderr.txt is opened, which thus still happens with the test's own rights;
        // execve itself already obeys the file permissions.
        if (obeyFilePermissions_ && !DropFileOverrides()) _exit(125);
        if (!cpus_.empty() && sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(123);
        // Must follow the reset loop above, which would undo it. An ignored signal stays ignored
        // across execve.
        for (const int signal : ignoredSignals_) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(signal, &ignore, nullptr);
        }
        if (fileSizeLimit_) {
            // Soft and hard limit are equal. A write beyond it raises SIGXFSZ, which ends the
            // program by default; with that signal ignored, the write fails with EFBIG instead.
            const rlimit limit{*fileSizeLimit_, *fileSizeLimit_};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
        }
        execve(program_.c_str(), argv.data(), envp.data());
        // _exit, not exit: the child must not run the test process's exit handlers or flush its
        // copied stream buffers.
        _exit(127);
    }
}

bool ProgramRunner::WaitUntilListening(int port, std::chrono::milliseconds timeout) const {
    char hexPort[8];
    // Port 514 gives ":0202 ", which with its terminator takes 7 of the 8 bytes.
    std::snprintf(hexPort, sizeof hexPort, ":%04X ", port);
    return WaitFor(timeout, [&] {
        std::ifstream udp("/proc/net/udp");
        std::string line;
        std::getline(udp, line);  // header
        while (std::getline(udp, line)) {
            // "  sl  local_address rem_address ..." with local as HEXADDR:HEXPORT
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            // For "00000000:0202" the last five characters are ":0202"; the space is added back to
            // match hexPort. This table lists IPv4 sockets only.
            if (local.size() > 5 && (local.substr(local.size() - 5) + " ") == hexPort) return true;
        }
        return false;
    });
}

void ProgramRunner::Signal(int signal) const {
    // Until Running collects it, an ended child stays a zombie and keeps its id, so the signal
    // cannot reach a stranger.
    if (pid_ > 0 && !exitCode_) kill(pid_, signal);
}

std::optional<int> ProgramRunner::WaitForExit(std::chrono::milliseconds timeout) {
    if (exitCode_) return exitCode_;
    // Running stores the code as a side effect of the polling. Before Start it is false at once,
    // and the result is nullopt without a wait.
    WaitFor(timeout, [&] { return !Running(); });
    return exitCode_;
}

bool ProgramRunner::Running() {
    if (pid_ <= 0 || exitCode_) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // Death by SIGKILL (9) gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::string ProgramRunner::EventFileBytes() const { return ReadFile(EventFile()); }

bool ProgramRunner::WaitForLines(std::size_t lines, std::chrono::milliseconds timeout) const {
    return WaitFor(timeout, [&] {
        // The whole file is read again at each poll; one that does not exist yet counts as no
        // lines. "a\r\nb" counts 1, as the unfinished line has no end.
        const std::string bytes = EventFileBytes();
        std::size_t count = 0;
        for (std::size_t i = bytes.find("\r\n"); i != std::string::npos;
             i = bytes.find("\r\n", i + 2)) {
            ++count;
        }
        return count >= lines;
    });
}

std::string ProgramRunner::StandardError() const { return ReadFile(workDir_ / "stderr.txt"); }

void SendDatagram(std::string_view bytes, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent =
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Closed before the check, so that the throw does not leak the descriptor.
    close(fd);
    if (sent != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("sendto failed");
}

// "a\r\nb" gives "a" and "b<missing CR LF>", so an unfinished last line differs from a complete
// one in a comparison. A lone CR or LF stays inside its line, and empty input gives no lines.
std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<missing CR LF>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace vestrel::testing
