// The administrator's notices on Linux: one line on standard error, written whole with one
// write so that lines from two threads do not interleave. Never throws.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "app/notice.h"

namespace vestrel {

void Notice(std::string_view line) noexcept {
    try {
        std::string text(line);
        text.push_back('\n');
        std::string_view rest = text;
        while (!rest.empty()) {
            const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;  // standard error is closed or full: nowhere left to say it
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    } catch (...) {
        // Out of memory for one line: the notice is dropped.
    }
}

}  // namespace vestrel
