#include "monitor/event_log_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/monitor/monitor_test_support.h"

namespace vestrel {
namespace {

using fixtures::ReadBytes;
using fixtures::WriteBytes;

// The errno codes and the POSIX file system's own refusals; the Windows codes and sharing are
// tested beside the Windows layer.
#ifndef _WIN32
struct ErrorCase {
    const char* name;
    int code;
    std::string message;
};

// Cases show by name in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class EInOutErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EInOutErrorTest, MessageFollowsTheConditionAndCodeIsKept) {
    const ErrorCase& c = GetParam();
    const EInOutError error = EInOutError::FromOsError(c.code);
    EXPECT_EQ(error.ErrorCode(), c.code);
    EXPECT_EQ(std::string(error.what()), c.message);
}

const ErrorCase kErrorCases[] = {
    {"NoSuchFile", ENOENT, "File not found"},
    {"ProcessOutOfDescriptors", EMFILE, "Too many open files"},
    {"SystemOutOfDescriptors", ENFILE, "Too many open files"},
    {"NoPermission", EACCES, "File access denied"},
    {"NotPermitted", EPERM, "File access denied"},
    {"IsDirectory", EISDIR, "File access denied"},
    {"ReadOnlyFileSystem", EROFS, "File access denied"},
    {"NoSpace", ENOSPC, "Disk full"},
    {"QuotaExceeded", EDQUOT, "Disk full"},
    // The code picks the condition, not a table position: EIO is 5 on Linux, yet no denial.
    {"LowLevelIo", EIO, "I/O error " + std::to_string(EIO)},
    {"WouldBlock", EWOULDBLOCK, "I/O error " + std::to_string(EWOULDBLOCK)},
    {"FileTooBig", EFBIG, "I/O error " + std::to_string(EFBIG)},
};

INSTANTIATE_TEST_SUITE_P(Codes, EInOutErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

class EventLogFileTest : public ::testing::Test {
protected:
    // The code and message of the EInOutError that `action` raises, or "none".
    template <typename Action>
    static std::string FailureOf(Action action) {
        try {
            action();
        } catch (const EInOutError& e) {
            return std::to_string(e.ErrorCode()) + " " + e.what();
        }
        return "none";
    }

    fixtures::TempDir dir_;
    std::string path_ = dir_.File("Mikrotik.txt");
};

TEST_F(EventLogFileTest, CreatesAMissingFileWithTheLineAndCrLf) {
    EventLogFile file;
    file.Open(path_);
    EXPECT_TRUE(file.IsOpen());
    file.Write("first\r\n");
    EXPECT_EQ(file.BytesWritten(), 7u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path_), "first\r\n");
}

TEST_F(EventLogFileTest, AppendsAfterOldContentUntouched) {
    WriteBytes(path_, std::string("old line\r\nno line end\0\xFF", 23));
    EventLogFile file;
    file.Open(path_);
    file.Write("new\r\n");
    file.Close();
    EXPECT_EQ(ReadBytes(path_), std::string("old line\r\nno line end\0\xFFnew\r\n", 28));
}

TEST_F(EventLogFileTest, RelativeNameFollowsTheCurrentDirectory) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    EventLogFile file;
    file.Open("Mikrotik.txt");
    file.Write("here\r\n");
    file.Close();
    std::filesystem::current_path(before);
    EXPECT_EQ(ReadBytes(path_), "here\r\n");
}

#ifndef _WIN32
TEST_F(EventLogFileTest, DestructorReleasesTheFile) {
    {
        EventLogFile file;
        file.Open(path_);
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the file is still held";
    ::close(fd);
}

TEST_F(EventLogFileTest, OpenFailures) {
    std::filesystem::create_directory(dir_.File("folder"));
    ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0666), 0);
    const struct {
        const char* name;
        std::string path;
        std::string failure;
    } cases[] = {
        {"DirectoryInItsPlace", dir_.File("folder"),
         std::to_string(EISDIR) + " File access denied"},
        {"MissingDirectory", dir_.File("nowhere/Mikrotik.txt"),
         std::to_string(ENOENT) + " File not found"},
        // Refused at once rather than waiting for a reader.
        {"FifoWithoutReader", dir_.File("pipe"),
         std::to_string(ENXIO) + " I/O error " + std::to_string(ENXIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventLogFile file;
        EXPECT_EQ(FailureOf([&] { file.Open(c.path); }), c.failure);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("folder")));
}

// A reader that stops reading must not freeze the program: what does not fit waits for later.
TEST_F(EventLogFileTest, FifoWhoseReaderStopsTakesWhatFitsAndRefusesTheRest) {
    const std::string pipe = dir_.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // More than any pipe holds; a blocking write would never return.
        EventLogFile file;
        file.Open(pipe);
        const std::string failure = FailureOf([&] { file.Write(std::string(1 << 22, 'x')); });
        const bool refused =
            failure == std::to_string(EAGAIN) + " I/O error " + std::to_string(EAGAIN) &&
            file.BytesWritten() > 0 && file.BytesWritten() < (1u << 22);
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 500 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0) ::usleep(10'000);
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(reader);
    ASSERT_NE(done, 0) << "the write blocked on the full pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Stands in for another program that keeps the file open for writing.
TEST_F(EventLogFileTest, RefusedWhileAnotherWriterHoldsTheLock) {
    WriteBytes(path_, "kept\r\n");
    const int other = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    EventLogFile file;
    EXPECT_EQ(FailureOf([&] { file.Open(path_); }),
              std::to_string(EWOULDBLOCK) + " I/O error " + std::to_string(EWOULDBLOCK));
    EXPECT_FALSE(file.IsOpen());

    ::close(other);
    file.Open(path_);
    file.Write("after\r\n");
    file.Close();
    EXPECT_EQ(ReadBytes(path_), "kept\r\nafter\r\n");
}

TEST_F(EventLogFileTest, WriteToAFullDiskReportsWhatReachedTheFile) {
    std::filesystem::create_symlink("/dev/full", path_);
    EventLogFile file;
    file.Open(path_);
    EXPECT_EQ(FailureOf([&] { file.Write("lost?\r\n"); }), std::to_string(ENOSPC) + " Disk full");
    EXPECT_EQ(file.BytesWritten(), 0u);
    file.Close();
}

// Root ignores file modes, so these run as "nobody" in a child process when needed.
TEST_F(EventLogFileTest, ReadOnlyPlacesAreDenied) {
    std::filesystem::permissions(
        dir_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    std::filesystem::create_directory(dir_.File("locked"));
    WriteBytes(path_, "old\r\n");
    ::chmod(path_.c_str(), 0444);
    ::chmod(dir_.File("locked").c_str(), 0555);

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"ReadOnlyFile", path_},
        {"ReadOnlyDirectory", dir_.File("locked/Mikrotik.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = fixtures::RunInChild(
            [&] {
                if (::access(dir_.Path().c_str(), X_OK) != 0) return std::string("!traverse");
                EventLogFile file;
                return FailureOf([&] { file.Open(c.path); });
            },
            true);
        ASSERT_TRUE(outcome.has_value());
        if (*outcome == "!privileged" || *outcome == "!traverse") {
            GTEST_SKIP() << "cannot run without root's privileges here (" << *outcome << ")";
        }
        EXPECT_EQ(*outcome, std::to_string(EACCES) + " File access denied");
    }
    EXPECT_EQ(ReadBytes(path_), "old\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("locked/Mikrotik.txt")));
}

#endif

}  // namespace
}  // namespace vestrel
