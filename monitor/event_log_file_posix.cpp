// The event log file outside Windows. Windows opens it with read sharing only; here a
// non-blocking exclusive flock stands in for that, so that a cooperating writer that holds the
// lock makes our open fail instead of interleaving lines. Symbolic links are followed by hand,
// each checked for its owner.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "monitor/event_log_file.h"

namespace vestrel {
namespace {

// Links followed in one open at most, as many as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// A descriptor closed with the object.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

[[noreturn]] void Throw(int code) { throw EInOutError::FromOsError(code); }

// A path's directory part ("" for none) and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The rule that the kernel's protected_symlinks applies in sticky directories, made ours
// everywhere: the process's own links and root's are followed, nobody else's.
bool TrustedLinkOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Opens `path` for appending. The last name is opened without following a link; a link there is
// pinned by a descriptor of its own, so that the owner checked is the owner of the link whose
// target is read, and its target is then opened the same way from the link's directory.
int OpenFollowingTrustedLinks(const std::string& path) {
    // O_NONBLOCK stays on: opening a FIFO without a reader fails at once instead of waiting for
    // one, and a reader that stops reading leaves the rest of a write pending instead of freezing
    // the main thread. A regular file ignores it. Opening a directory for writing fails with
    // EISDIR.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    auto [directoryPath, name] = Split(path);
    FileDescriptor directory;
    if (!directoryPath.empty()) {
        directory = FileDescriptor(::open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (directory.Get() < 0) Throw(errno);
    }
    for (int links = 0;; ++links) {
        const int at = directory.Get() >= 0 ? directory.Get() : AT_FDCWD;
        const int fd = ::openat(at, name.c_str(), kFlags, 0666);
        if (fd >= 0) return fd;
        if (errno != ELOOP) Throw(errno);
        if (links == kMaxLinks) Throw(ELOOP);

        const FileDescriptor link(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (link.Get() < 0) Throw(errno);
        struct stat linkState {};
        if (::fstatat(link.Get(), "", &linkState, AT_EMPTY_PATH) != 0) Throw(errno);
        if (!S_ISLNK(linkState.st_mode)) continue;  // replaced meanwhile: try the name again
        if (!TrustedLinkOwner(linkState.st_uid)) Throw(EACCES);

        std::string target(static_cast<std::size_t>(linkState.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(link.Get(), "", target.data(), target.size());
        if (length < 0) Throw(errno);
        // A link that grew since it was measured is read again.
        if (static_cast<std::size_t>(length) >= target.size()) continue;
        target.resize(static_cast<std::size_t>(length));

        // A relative target counts from the link's directory, an absolute one from the root.
        auto [targetDirectory, targetName] = Split(target);
        if (!targetDirectory.empty()) {
            FileDescriptor next(
                ::openat(at, targetDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (next.Get() < 0) Throw(errno);
            directory = std::move(next);
        }
        name = std::move(targetName);
    }
}

}  // namespace

void EventLogFile::Open(const std::string& path) {
    if (IsOpen()) Close();

    FileDescriptor fd(OpenFollowingTrustedLinks(path));
    // Only a lock held by someone else refuses the file; a file system without flock support is
    // written without the lock.
    int locked;
    do {
        locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0 && errno == EWOULDBLOCK) Throw(errno);
    handle_ = fd.Release();
    written_ = 0;
}

bool EventLogFile::CreateNew(const std::string& path) {
    if (IsOpen()) Close();
    // O_EXCL refuses a link in the name too, wherever it points.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) return false;
    if (fd < 0) Throw(errno);
    handle_ = fd;
    written_ = 0;
    return true;
}

std::optional<EventLogFile::State> EventLogFile::Identify() const {
    if (!IsOpen()) return std::nullopt;
    struct stat state {};
    if (::fstat(static_cast<int>(handle_), &state) != 0) return std::nullopt;
    return State{static_cast<std::uint64_t>(state.st_dev), static_cast<std::uint64_t>(state.st_ino),
                 static_cast<std::uint64_t>(state.st_size), S_ISREG(state.st_mode)};
}

std::optional<std::string> EventLogFile::UserStateDirectory() {
    // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        return std::nullopt;
    }
    std::string path = base + "/vestrel";
    // Each missing level is made private to the user, as the state directory is meant to be.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string level = path.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    struct stat state {};
    if (::stat(path.c_str(), &state) != 0 || !S_ISDIR(state.st_mode)) return std::nullopt;
    return path;
}

void EventLogFile::RemoveQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

std::size_t EventLogFile::NameStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string EventLogFile::InDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

std::string EventLogFile::Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr) return path;
    here.resize(std::char_traits<char>::length(here.c_str()));
    return InDirectory(here, path);
}

std::optional<char> EventLogFile::LastByte() const {
    if (!IsOpen()) return std::nullopt;
    const int fd = static_cast<int>(handle_);
    struct stat state {};
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode) || state.st_size == 0) {
        return std::nullopt;
    }
    // The file is open for appending only: the byte is read through a read-only descriptor of
    // the same open file, whatever has become of its name meanwhile.
    const FileDescriptor reader(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (reader.Get() < 0) return std::nullopt;
    char last = 0;
    if (::pread(reader.Get(), &last, 1, state.st_size - 1) != 1) return std::nullopt;
    return last;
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
