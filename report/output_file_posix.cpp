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

// stat follows symbolic links, so two paths that reach one file give equal identities; nullopt
// stands for every failure, not just a missing file.
std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

void WriteOutputFile(const std::string& path, const std::string& bytes) {
    const auto fail = [&](int error) {
        throw ReportError("cannot write " + path + ": " + std::strerror(error));
    };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // EEXIST moves on to the next number; once attempts 0 to 100 have all collided, that error
        // is thrown like the others.
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) fail(errno);
    }
    const auto abandon = [&](int error) {
        close(fd);
        unlink(temporary.c_str());
        fail(error);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        // write may take fewer bytes than asked, so the next turn goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so a failed sync leaves the old output in place; EINVAL and EROFS
    // mean a descriptor that cannot be synced.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) abandon(errno);
    if (close(fd) != 0) {
        // Kept before unlink can overwrite errno; abandon would close the descriptor a second
        // time.
        const int error = errno;
        unlink(temporary.c_str());
        fail(error);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        fail(error);
    }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vestrel::report
