// Helpers for the roaming monitor tests: a fresh temporary directory per test, whole-file reads
// and writes, fixed local moments, the platform's stamp pictures and file holds, and (outside
// Windows) running a piece of a test in a child process (to drop root's privileges or to change
// a process-wide limit without touching the test runner).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel::fixtures {

using testing::TempDir;

inline std::string ReadBytes(const std::string& path) { return testing::ReadFile(path); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Local time is UTC in these tests, so that a fixed moment has a fixed stamp. Windows takes its
// zone from the system instead; ctest runs these tests with TZ=UTC0, which Wine follows.
inline void UseUtc() {
#ifndef _WIN32
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
#endif
}

// Stamp pictures for "05.03.2024 09:07:03", in the platform's notation.
#ifdef _WIN32
inline constexpr const char* kDayMonthYear = "dd.MM.yyyy";
inline constexpr const char* kHoursMinutesSeconds = "HH:mm:ss";
#else
inline constexpr const char* kDayMonthYear = "%d.%m.%Y";
inline constexpr const char* kHoursMinutesSeconds = "%H:%M:%S";
#endif

// The code and message of our open while a directory stands in the file's place, and while
// another program holds the file open for writing (HoldForWriting).
#ifdef _WIN32
inline const std::string kDirectoryRefusal = "5 File access denied";
inline const std::string kHeldRefusal = "32 I/O error 32";
#else
inline const std::string kDirectoryRefusal = std::to_string(EISDIR) + " File access denied";
inline const std::string kHeldRefusal =
    std::to_string(EWOULDBLOCK) + " I/O error " + std::to_string(EWOULDBLOCK);
#endif

// Stands in for another program that keeps the file open for writing until the returned call
// lets it go. Empty when the file could not be held.
inline std::function<void()> HoldForWriting(const std::string& path) {
#ifdef _WIN32
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    return [file] { CloseHandle(file); };
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    return [fd] { ::close(fd); };
#endif
}

// Whether nobody holds the file open for writing (or it does not exist).
inline bool FileIsFree(const std::string& path) {
#ifdef _WIN32
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return true;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
#endif
}

inline std::chrono::system_clock::time_point At(int year, unsigned month, unsigned day, int hour,
                                                int minute, int second) {
    using namespace std::chrono;
    return sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                   std::chrono::day{day}}} +
           hours{hour} + minutes{minute} + seconds{second};
}

#ifndef _WIN32
// Runs `body` in a forked child and returns the text it produced, or nullopt when the child
// could not run it. With `unprivileged`, the child first becomes "nobody" (when it is root), so
// that file modes are enforced; a child that cannot drop root returns "!privileged".
inline std::optional<std::string> RunInChild(const std::function<std::string()>& body,
                                             bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
             ::geteuid() == 0)) {
            out = "!privileged";
        } else {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            } catch (...) {
                out = "exception";
            }
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}
#endif

}  // namespace vestrel::fixtures
