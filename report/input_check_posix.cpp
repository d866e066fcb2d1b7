#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "report/input_check.h"
#include "report/report_error.h"

namespace vestrel::report {

void CheckInputsOpen(const std::vector<std::string>& inputs) {
    for (const std::string& path : inputs) {
        // Standard input, and what can be read only once (a FIFO's writer would lose its
        // reader): the reading itself opens them, and says why it cannot.
        struct stat st {};
        if (path == "-" ||
            (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        const int error = errno;
        std::string where;
        if (!path.starts_with('/')) {
            const std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0),
                                                                     &std::free);
            if (folder) where = std::string(" in ") + folder.get();
        }
        throw ReportError("cannot open " + path + where + ": " + std::strerror(error));
    }
}

}  // namespace vestrel::report
