#include "tests/support/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

constexpr int kFirstDisplay = 200;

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

void End(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Whether a server accepts connections on the Unix socket at `path`.
bool SomeoneListens(const std::string& path) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;  // cannot tell: leave the number alone
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool listens =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        (errno != ECONNREFUSED && errno != ENOENT);
    close(probe);
    return listens;
}

}  // namespace

XDisplay::XDisplay(int width, int height, WindowManager manager) : width_(width), height_(height) {
    // Display numbers are reserved among the tests of this machine with a lock on one byte each
    // of a shared file: Xvfb's own choice (-displayfd) takes no lock file, and servers started in
    // different network namespaces then pick the same number and take each other's socket file.
    reservations_ = open("/tmp/.vestrel-x-displays.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (reservations_ < 0) return;
    fchmod(reservations_, 0666);  // for the next user's tests too
    for (int number = kFirstDisplay; number < kFirstDisplay + 200 && name_.empty(); ++number) {
        StartServer(number);
    }
    if (name_.empty()) return;

    if (manager == WindowManager::Openbox) {
        manager_ = Spawn({"openbox"}, name_);
        // Up once it has announced itself and what it supports on the root window, as a
        // session's window manager is before the programs of the session start.
        const bool up = WaitFor(20s, [&] {
            const auto check = Run("xprop -root _NET_SUPPORTING_WM_CHECK");
            const auto supported = Run("xprop -root _NET_SUPPORTED");
            return check && check->find("window id") != std::string::npos && supported &&
                   supported->find("_NET_FRAME_EXTENTS") != std::string::npos;
        });
        if (!up) {
            End(manager_, SIGKILL);
            End(server_, SIGKILL);
            name_.clear();
        }
    }
}

void XDisplay::StartServer(int number) {
    struct flock reservation {};
    reservation.l_type = F_WRLCK;
    reservation.l_whence = SEEK_SET;
    reservation.l_start = number;
    reservation.l_len = 1;
    if (fcntl(reservations_, F_OFD_SETLK, &reservation) != 0) return;  // another test's
    const std::string digits = std::to_string(number);
    // Nor may a server outside the tests hold it. The socket of a server that was killed stays
    // behind with nobody listening on it; a new server takes its place.
    if (access(("/tmp/.X" + digits + "-lock").c_str(), F_OK) == 0 ||
        SomeoneListens("/tmp/.X11-unix/X" + digits)) {
        reservation.l_type = F_UNLCK;
        fcntl(reservations_, F_OFD_SETLK, &reservation);
        return;
    }
    // -displayfd tells when the server takes clients.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    // A copy without close-on-exec, for the server to inherit.
    const int writeEnd = dup(fds[1]);
    close(fds[1]);
    server_ = Spawn({"Xvfb", ":" + digits, "-displayfd", std::to_string(writeEnd), "-screen", "0",
                     screen, "-dpi", "96", "-nolisten", "tcp"},
                    "", writeEnd);
    close(writeEnd);
    char ready[16] = {};
    ssize_t got = 0;
    do {
        got = read(fds[0], ready, sizeof ready - 1);
    } while (got < 0 && errno == EINTR);
    close(fds[0]);
    if (got > 0) {
        name_ = ":" + digits;
        if (Run("xprop -root -len 0 _NET_SUPPORTED")) return;
        name_.clear();
    }
    End(server_, SIGKILL);
    reservation.l_type = F_UNLCK;
    fcntl(reservations_, F_OFD_SETLK, &reservation);
}

XDisplay::~XDisplay() {
    End(manager_, SIGKILL);
    End(server_, SIGKILL);
    if (reservations_ >= 0) close(reservations_);  // gives the display number back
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
