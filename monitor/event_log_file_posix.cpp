// The event log file outside Windows. Windows opens it with read sharing only; here a
// non-blocking exclusive flock stands in for that, so that a cooperating writer that holds the
// lock makes our open fail instead of interleaving lines.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "monitor/event_log_file.h"

namespace vestrel {
namespace {

[[noreturn]] void CloseAndThrow(int fd, int code) {
    ::close(fd);
    throw EInOutError::FromOsError(code);
}

}  // namespace

void EventLogFile::Open(const std::string& path) {
    if (IsOpen()) Close();

    // O_NONBLOCK stays on: opening a FIFO without a reader fails at once instead of waiting for
    // one, and a reader that stops reading leaves the rest of a write pending instead of freezing
    // the main thread. A regular file ignores it. Opening a directory for writing fails with
    // EISDIR. Only a lock held by someone else refuses the file; a file system without flock
    // support is written without the lock.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) throw EInOutError::FromOsError(errno);
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0 && errno == EWOULDBLOCK) CloseAndThrow(fd, errno);
    handle_ = fd;
    written_ = 0;
}

void EventLogFile::Write(std::string_view bytes) {
    if (!IsOpen()) throw EInOutError::FromOsError(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError::FromOsError(errno);
        }
        // A write that takes nothing would otherwise loop for ever.
        if (n == 0) throw EInOutError::FromOsError(EIO);
        written_ += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void EventLogFile::Close() {
    if (!IsOpen()) return;
    const int fd = std::exchange(handle_, kNoHandle);
    // After EINTR the descriptor is already released on Linux; retrying could close another.
    if (::close(fd) < 0 && errno != EINTR) throw EInOutError::FromOsError(errno);
}

void EventLogFile::CloseQuietly() noexcept {
    if (!IsOpen()) return;
    ::close(std::exchange(handle_, kNoHandle));
}

}  // namespace vestrel
