#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "report/input_check.h"
#include "report/report_error.h"

namespace vestrel::report {

void CheckInputsOpen(const std::vector<std::string>& inputs) {
    for (const std::string& path : inputs) {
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
