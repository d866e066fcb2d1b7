// Identity by stat's device and inode; the temporary file made with O_EXCL beside the output (so
// it inherits the umask's permissions as the old fopen did) and renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/output_file.h"
#include "report/report_error.h"

namespace vestrel::report {

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

struct StreamedOutputFile::Handle {
    int fd = -1;
};

StreamedOutputFile::StreamedOutputFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
    for (int attempt = 0; handle_->fd < 0; ++attempt) {
        temporary_ = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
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
    if (fsync(handle_->fd) != 0 && errno != EINVAL && errno != EROFS) {
        Fail(static_cast<unsigned long>(errno));
    }
    const int fd = handle_->fd;
    handle_->fd = -1;
    if (close(fd) != 0) Fail(static_cast<unsigned long>(errno));
    if (rename(temporary_.c_str(), path_.c_str()) != 0) Fail(static_cast<unsigned long>(errno));
    temporary_.clear();
}

void WriteOutputFile(const std::string& path, const std::string& bytes) {
    StreamedOutputFile file(path);
    file.Write(bytes);
    file.Finish();
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vestrel::report
