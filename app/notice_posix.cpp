// The administrator's notices on Linux: one line on standard error, written whole with one write
// so that lines from two threads do not interleave, and never waited for. Standard error may be a
// terminal whose output is paused (Ctrl+S), a pseudo-terminal or a pipe whose reader reads
// nothing; a program that waited there would stop taking events and stop answering signals. A
// line that cannot go at once is dropped. Never throws.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/notice.h"

namespace vestrel {

namespace {

// Writes on `fd`, which must not wait, as much as it takes; the rest is dropped.
void WriteWithoutWaiting(int fd, std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // full, closed or failed: nowhere left to say it
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A terminal or a pipe: through a description of the program's own, opened not to wait, so that
// standard error's own, which the program shares with whoever started it (the shell reads the
// same terminal), keeps its mode.
void ToTerminalOrPipe(std::string_view text) {
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        WriteWithoutWaiting(own, text);
        ::close(own);
        return;
    }
    // No such view of the descriptor (no /proc, or a pipe of another user's): a line that fits a
    // pipe's atomic write goes only when the descriptor says it takes one now.
    if (text.size() > PIPE_BUF) return;
    pollfd polled{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&polled, 1, 0) != 1 || (polled.revents & POLLOUT) == 0) return;
    WriteWithoutWaiting(STDERR_FILENO, text);
}

}  // namespace

void Notice(std::string_view line) noexcept {
    try {
        std::string text(line);
        text.push_back('\n');
        struct stat status {};
        if (::fstat(STDERR_FILENO, &status) != 0) return;  // closed
        if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
            // A file takes the line without anyone reading it.
            WriteWithoutWaiting(STDERR_FILENO, text);
        } else if (S_ISSOCK(status.st_mode)) {
            // A service manager's journal: this one send does not wait.
            [[maybe_unused]] const ssize_t sent =
                ::send(STDERR_FILENO, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            ToTerminalOrPipe(text);
        }
    } catch (...) {
        // Out of memory for one line: the notice is dropped.
    }
}

}  // namespace vestrel
