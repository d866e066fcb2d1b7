// Identity by stat's device and inode; the temporary file made with O_EXCL beside the output (so
// it inherits the umask's permissions as the old fopen did) and renamed over the file's real
// path; a link to a file not made yet followed with readlink, one step at a time, so that the
// file it names is made; a device or a FIFO opened and written as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "report/output_file.h"
#include "report/report_error.h"

namespace vestrel::report {
namespace {

// Links a path may pass through, as the kernel allows (its ELOOP).
constexpr int kMostLinks = 40;

// The path that `path` ends in once its links are followed; `path` itself when it is no link.
// Returns the error instead when a link cannot be read.
std::string FollowLinks(const std::string& path, int& error) {
    std::string at = path;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = readlink(at.c_str(), target.data(), target.size());
            if (n < 0) {
                error = errno;
                return at;
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(2 * target.size());
        }
        at = target.starts_with('/') ? target
                                     : (std::filesystem::path(at).parent_path() / target).string();
    }
    error = ELOOP;
    return at;
}

}  // namespace

// stat follows symbolic links, so two paths that reach one file give equal identities; nullopt
// stands for every failure, not just a missing file.
std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

struct StreamedOutputFile::Handle {
    int fd = -1;
    std::string place;  // the file renamed over: `path` with its links followed
};

StreamedOutputFile::StreamedOutputFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // A device, a FIFO, a terminal, /dev/stdout: written to as it is, through whatever
            // links lead there; replacing it would break it.
            handle_->fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (handle_->fd < 0) Fail(static_cast<unsigned long>(errno));
            return;
        }
        // The file itself, wherever its links lead: it is replaced, they stay.
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) Fail(static_cast<unsigned long>(errno));
        handle_->place = real;
        std::free(real);
    } else {
        // Nothing there yet, or a link to a file not made yet: made where the link points.
        int error = 0;
        handle_->place = FollowLinks(path, error);
        if (error != 0) Fail(static_cast<unsigned long>(error));
    }
    for (int attempt = 0; handle_->fd < 0; ++attempt) {
        temporary_ =
            handle_->place + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        handle_->fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle_->fd < 0 && (errno != EEXIST || attempt >= 100)) {
            temporary_.clear();
            Fail(static_cast<unsigned long>(errno));
        }
    }
}

StreamedOutputFile::~StreamedOutputFile() {
    if (handle_->fd >= 0) close(handle_->fd);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void StreamedOutputFile::Fail(unsigned long error) {
    if (handle_->fd >= 0) close(handle_->fd);
    handle_->fd = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    throw ReportError("cannot write " + path_ + ": " + std::strerror(static_cast<int>(error)));
}

void StreamedOutputFile::Write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(handle_->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(static_cast<unsigned long>(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void StreamedOutputFile::Finish() {
    const int fd = handle_->fd;
    if (temporary_.empty()) {
        // Written where it is: nothing to rename.
        handle_->fd = -1;
        if (close(fd) != 0 && errno != EINTR) Fail(static_cast<unsigned long>(errno));
        return;
    }
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        Fail(static_cast<unsigned long>(errno));
    }
    handle_->fd = -1;
    if (close(fd) != 0) Fail(static_cast<unsigned long>(errno));
    if (rename(temporary_.c_str(), handle_->place.c_str()) != 0) {
        Fail(static_cast<unsigned long>(errno));
    }
    temporary_.clear();
}

void WriteOutputFile(const std::string& path, const std::string& bytes) {
    StreamedOutputFile file(path);
    file.Write(bytes);
    file.Finish();
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

TemporaryFile CreateTemporaryFile(const std::string& stem) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    std::string name = (folder / (stem + "-XXXXXX")).string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        throw ReportError("cannot make a temporary file in " + folder.string() + ": " +
                          std::strerror(errno));
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int reason = errno;
        close(fd);
        unlink(name.c_str());
        throw ReportError("cannot make a temporary file " + name + ": " + std::strerror(reason));
    }
    return {name, file};
}

std::FILE* BinaryStandardInput() { return stdin; }

}  // namespace vestrel::report
