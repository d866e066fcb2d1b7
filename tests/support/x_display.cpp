#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/support/wait_for.h"

namespace vestrel::testing {

using namespace std::chrono_literals;

namespace {

// The tests' display numbers: 200 to 399, the same as tests/support/session.sh's.
constexpr int kFirstDisplay = 200;
constexpr int kDisplayCount = 200;
constexpr const char* kReservations = "/tmp/.vestrel-x-reservations";

// Forks and runs `argv` with DISPLAY set (when `display` is not empty) and its output discarded.
pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls, but for setenv before exec of a tool.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) close(fd);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::string LockFile(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// Takes the X lock file of `number` as an X server does (its process id in ten digits and a
// newline, made whole under another name and linked into place, so that no one ever reads half
// of it), in this process's name: servers started on the number meanwhile see a live owner and
// give up. A lock file already there, even one whose owner has ended, is not ours to remove.
bool TakeLockFile(int number) {
    const std::string lock = LockFile(number);
    const std::string draft =
        "/tmp/.tX" + std::to_string(number) + "-vestrel-" + std::to_string(getpid());
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    const bool written = write(fd, text, 11) == 11;
    close(fd);
    const bool taken = written && link(draft.c_str(), lock.c_str()) == 0;
    unlink(draft.c_str());
    return taken;
}

// Removes the lock file of `number` when it is still the one this process took.
void GiveLockFileBack(int number) {
    const std::string lock = LockFile(number);
    char text[16] = {};
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    const ssize_t got = read(fd, text, 11);
    close(fd);
    if (got == 11 && std::atoi(text) == static_cast<int>(getpid())) unlink(lock.c_str());
}

void End(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace

XDisplay::XDisplay(int width, int height, WindowManager manager) : width_(width), height_(height) {
    // A server or window manager that does not come up, for whatever reason, gives its number
    // back and the next one is tried; a window manager that fails three times is not retried.
    int managerFailures = 0;
    for (int number = kFirstDisplay; number < kFirstDisplay + kDisplayCount; ++number) {
        if (!Reserve(number)) continue;  // another test's
        if (!TakeLockFile(number)) {     // an X server outside the tests has it, or had it
            close(reservation_);
            reservation_ = -1;
            continue;
        }
        number_ = number;
        if (StartServer(number)) {
            if (manager == WindowManager::None || StartManager()) return;
            ++managerFailures;
        }
        End(manager_, SIGKILL);
        End(server_, SIGKILL);
        name_.clear();
        GiveBack();
        if (managerFailures == 3) return;
    }
}

bool XDisplay::Reserve(int number) {
    // Reserved among this machine's tests with a lock on one file a number, in a directory every
    // user may add to (tests/support/session.sh reserves the same way). Opened for reading,
    // which needs no right to create the file when another user's tests made it.
    if (mkdir(kReservations, 01777) == 0) chmod(kReservations, 01777);
    const std::string file = std::string(kReservations) + "/" + std::to_string(number) + ".lock";
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) fchmod(fd, 0666);  // for the next user's tests too
        if (fd < 0 && errno == EEXIST) fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    reservation_ = fd;
    return true;
}

bool XDisplay::StartServer(int number) {
    // The number's lock file is already ours: a server started with -displayfd makes none of
    // its own and checks none, so without it another X server could start on the number while
    // this one runs (both would then answer there). -displayfd tells when it takes clients;
    // -noreset keeps it as it is when its last client goes (a reset drops a client that
    // connects meanwhile, such as the window manager just started).
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string digits = std::to_string(number);
    const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    // A copy without close-on-exec, for the server to inherit.
    const int writeEnd = dup(fds[1]);
    close(fds[1]);
    server_ = Spawn({"Xvfb", ":" + digits, "-displayfd", std::to_string(writeEnd), "-screen", "0",
                     screen, "-dpi", "96", "-nolisten", "tcp", "-noreset"},
                    "", writeEnd);
    close(writeEnd);
    std::string ready;
    pollfd readable{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ready.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&readable, 1, 1000) <= 0) continue;
        char chunk[16];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got == 0 || (got < 0 && errno != EINTR)) break;  // the server ended
        if (got > 0) ready.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (ready != digits + "\n") return false;
    name_ = ":" + digits;
    // One client through: the number is this server's. Bounded, as is every readiness check: a
    // client of a server that never answers would wait for ever.
    return Run("timeout 20 xprop -root -len 0 _NET_SUPPORTED").has_value();
}

bool XDisplay::StartManager() {
    manager_ = Spawn({"openbox"}, name_);
    // Up once it has announced itself and what it supports on the root window, as a session's
    // window manager is before the programs of the session start.
    return WaitFor(30s, [&] {
        const auto check = Run("timeout 20 xprop -root _NET_SUPPORTING_WM_CHECK");
        const auto supported = Run("timeout 20 xprop -root _NET_SUPPORTED");
        return check && check->find("window id") != std::string::npos && supported &&
               supported->find("_NET_FRAME_EXTENTS") != std::string::npos;
    });
}

XDisplay::~XDisplay() {
    End(manager_, SIGKILL);
    End(server_, SIGKILL);
    GiveBack();
}

void XDisplay::GiveBack() {
    if (number_ >= 0) GiveLockFileBack(number_);
    number_ = -1;
    if (reservation_ >= 0) close(reservation_);
    reservation_ = -1;
}

void XDisplay::Kill(int signal) {
    End(server_, signal);
    End(manager_, SIGKILL);
}

std::optional<std::string> XDisplay::Run(const std::string& command) const {
    // The X tools print text in the locale's character set, and escape what it cannot show: a
    // UTF-8 locale, whatever the test run's own (C on a fresh machine), reads titles as bytes.
    const std::string full = "DISPLAY=" + name_ + " LC_ALL=C.UTF-8 " + command + " 2>/dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (status != 0) return std::nullopt;
    return out;
}

std::optional<unsigned long> XDisplay::WaitForWindow(pid_t pid,
                                                     std::chrono::milliseconds timeout) const {
    std::optional<unsigned long> window;
    WaitFor(timeout, [&] {
        const auto out =
            Run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name .");
        if (!out || out->empty()) return false;
        window = std::stoul(*out);
        return true;
    });
    return window;
}

std::string XDisplay::Property(unsigned long window, const std::string& name) const {
    const auto out = Run("xprop -id " + std::to_string(window) + " " + name);
    if (!out || out->find("not found") != std::string::npos ||
        out->find("no such atom") != std::string::npos) {
        return "";
    }
    return *out;
}

std::vector<long> XDisplay::Numbers(unsigned long window, const std::string& name) const {
    const std::string text = Property(window, name);
    std::vector<long> numbers;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return numbers;
    std::string values = text.substr(equals + 1);
    for (char& c : values) {
        if (c == ',') c = ' ';
    }
    std::istringstream in(values);
    std::string word;
    while (in >> word) numbers.push_back(std::stol(word, nullptr, 0));
    return numbers;
}

std::optional<XDisplay::Rect> XDisplay::ClientRect(unsigned long window) const {
    const auto out = Run("xwininfo -id " + std::to_string(window));
    if (!out) return std::nullopt;
    Rect rect;
    int found = 0;
    std::istringstream lines(*out);
    std::string line;
    const auto take = [&](const char* key, int& value) {
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return;
        value = std::stoi(line.substr(at + std::strlen(key)));
        ++found;
    };
    while (std::getline(lines, line)) {
        take("Absolute upper-left X:", rect.left);
        take("Absolute upper-left Y:", rect.top);
        take("Width:", rect.width);
        take("Height:", rect.height);
    }
    if (found != 4) return std::nullopt;
    return rect;
}

}  // namespace vestrel::testing
