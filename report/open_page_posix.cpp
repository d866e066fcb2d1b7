// The page's folder under the XDG cache directory, made private (0700) when Vestrel makes it, and
// xdg-open started with posix_spawnp: an argument vector, no shell, so no name is ever a command.
#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "report/open_page.h"
#include "report/report_error.h"

extern char** environ;

namespace vestrel::report {
namespace {

// Makes each missing folder of `path` (mode 0700) and fails unless `path` is a folder.
void MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw ReportError("cannot make the folder " + part +
                              " for the page: " + std::strerror(errno));
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw ReportError("cannot make the folder " + path + " for the page: not a folder");
    }
}

// A folder of the user's own in the shared temporary directory: made private by us, and
// refused when someone else made it first or made it a link.
std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const std::string path = base + "/vestrel-" + std::to_string(getuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw ReportError("cannot make the folder " + path +
                          " for the page: " + std::strerror(errno));
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        throw ReportError("the folder " + path + " for the page is not the user's own");
    }
    return path;
}

std::string CacheFolder() {
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/vestrel";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/vestrel";
    }
    return {};
}

}  // namespace

std::string PagePathForBrowser(const std::string& input) {
    std::string folder = CacheFolder();
    if (folder.empty()) {
        folder = TemporaryFolder();
    } else {
        MakeFolders(folder);
    }
    return folder + "/" + PageFileName(input);
}

void OpenInBrowser(const std::string& path) {
    std::string program = "xdg-open";
    // An absolute path, so that the browser, started elsewhere, finds the same file.
    std::string argument = path;
    if (argument.empty() || argument[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (here != nullptr) argument = std::string(here) + "/" + argument;
        std::free(here);
    }
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
        error != 0) {
        throw ReportError("the page is " + path + ", but xdg-open cannot be started (" +
                          std::strerror(error) + "); open the page in a browser yourself");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw ReportError("the page is " + path +
                              ", but xdg-open's end is unknown: " + std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw ReportError("the page is " + path + ", but xdg-open could not open it (" +
                          (WIFEXITED(status)
                               ? "exit status " + std::to_string(WEXITSTATUS(status))
                               : "ended by signal " + std::to_string(WTERMSIG(status))) +
                          "); open the page in a browser yourself");
    }
}

}  // namespace vestrel::report
