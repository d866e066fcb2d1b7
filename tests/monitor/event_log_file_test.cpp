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
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/file_fixtures.h"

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
    // The file-size limit (ulimit -f): for this file the disk is full.
    {"FileTooBig", EFBIG, "Disk full"},
};

INSTANTIATE_TEST_SUITE_P(Codes, EInOutErrorTest, ::testing::ValuesIn(kErrorCases),
                         ::vestrel::testing::CaseName());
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

// The rescue file of lines refused to the end is named beside the event file and reported by
// its full path.
TEST(EventLogFilePathTest, NamesTheFileBesideAndItsFullPath) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    struct Case {
        std::string path;
        std::size_t nameStart;
    };
    for (const Case& c : {Case{"Mikrotik.txt", 0}, Case{"logs/Mikrotik.txt", 5},
                          Case{"/var/log/ap/Mikrotik.txt", 12}, Case{"dir/", 4},
                          Case{"logs" + sep + "Mikrotik.txt", 5}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(EventLogFile::NameStart(c.path), c.nameStart);
    }
    EXPECT_EQ(EventLogFile::InDirectory("", "a.txt"), "a.txt");
    EXPECT_EQ(EventLogFile::InDirectory("logs", "a.txt"), "logs" + sep + "a.txt");
    EXPECT_EQ(EventLogFile::InDirectory("logs" + sep, "a.txt"), "logs" + sep + "a.txt");
    const std::string absolute = (std::filesystem::current_path() / "a.txt").string();
    EXPECT_EQ(EventLogFile::Absolute("a.txt"), absolute);
    EXPECT_EQ(EventLogFile::Absolute(absolute), absolute);
}

// The file a name leads to, told apart whatever its name: moved, it is the same file; a new file
// under the old name is another. The size is the file's now.
TEST_F(EventLogFileTest, IdentifyTellsTheSameFileUnderAnotherName) {
    EventLogFile file;
    EXPECT_EQ(file.Identify(), std::nullopt);
    file.Open(path_);
    file.Write("first\r\n");
    const auto first = file.Identify();
    file.Close();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->regular);
    EXPECT_EQ(first->size, 7u);

    std::filesystem::rename(path_, path_ + ".moved");
    file.Open(path_ + ".moved");
    const auto moved = file.Identify();
    file.Close();
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->SameFile(*first));

    file.Open(path_);  // created anew
    const auto fresh = file.Identify();
    file.Close();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->SameFile(*first));
    EXPECT_EQ(fresh->size, 0u);
}

TEST_F(EventLogFileTest, CreateNewRefusesATakenName) {
    WriteBytes(path_, "old\r\n");
    EventLogFile file;
    EXPECT_FALSE(file.CreateNew(path_));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path_), "old\r\n");
#ifndef _WIN32
    // Windows may call a directory in the name a refusal instead (code 5).
    std::filesystem::create_directory(path_ + ".dir");
    EXPECT_FALSE(file.CreateNew(path_ + ".dir"));
#endif
    ASSERT_TRUE(file.CreateNew(path_ + ".new"));
    file.Write("new\r\n");
    file.Close();
    EXPECT_EQ(ReadBytes(path_ + ".new"), "new\r\n");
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

TEST_F(EventLogFileTest, LastByteTellsHowTheFileEnds) {
    ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0666), 0);
    const int reader = ::open(dir_.File("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file beforehand
        std::string path;
        std::optional<char> last;
    } cases[] = {
        {"Missing", std::nullopt, path_, std::nullopt},
        {"Empty", "", path_, std::nullopt},
        {"EndsWithLf", "old\r\n", path_, '\n'},
        {"CutShort", "old li", path_, 'i'},
        {"CutBetweenCrAndLf", "old\r", path_, '\r'},
        {"Fifo", std::nullopt, dir_.File("pipe"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        if (c.content) WriteBytes(path_, *c.content);
        EventLogFile file;
        file.Open(c.path);
        EXPECT_EQ(file.LastByte(), c.last);
        file.Close();
        if (c.path == path_) {
            EXPECT_EQ(ReadBytes(path_), c.content.value_or("")) << "changed";
        }
    }
    ::close(reader);
}

// A file this process may append to but not read: its end cannot be told.
TEST_F(EventLogFileTest, LastByteOfAFileThatMayNotBeReadIsUnknown) {
    WriteBytes(path_, "old li");
    ::chmod(path_.c_str(), 0222);
    ::chmod(dir_.Path().c_str(), 0777);
    const auto outcome = fixtures::RunInChild(
        [&] {
            EventLogFile file;
            file.Open(path_);
            const std::optional<char> last = file.LastByte();
            return last ? std::string(1, *last) : std::string("unknown");
        },
        true);
    ASSERT_TRUE(outcome.has_value());
    if (*outcome == "!privileged") GTEST_SKIP() << "cannot run without root's privileges here";
    EXPECT_EQ(*outcome, "unknown");
}

// Symbolic links: only the process's own and root's are followed. Making a link of another
// user's takes root (lchown); without it, only the links this process may follow are tried.
class EventLogFileLinkTest : public EventLogFileTest {
protected:
    static constexpr uid_t kOtherUser = 65534;  // "nobody"

    // Puts a link to `target` in the file's place, owned by `owner`; false when it cannot.
    bool Link(const std::string& target, uid_t owner, const std::string& at = {}) {
        const std::string where = at.empty() ? path_ : at;
        std::filesystem::create_symlink(target, where);
        return ::lchown(where.c_str(), owner, static_cast<gid_t>(-1)) == 0;
    }
};

TEST_F(EventLogFileLinkTest, OwnLinksAreFollowedToTheirTarget) {
    std::filesystem::create_directory(dir_.File("other disk"));
    const std::string target = dir_.File("other disk/events.txt");
    const struct {
        const char* name;
        std::string link;  // the link's text
    } cases[] = {
        {"Absolute", target},
        {"RelativeToTheLinksDirectory", "other disk/events.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        std::filesystem::remove(target);
        ASSERT_TRUE(Link(c.link, ::geteuid()));
        EventLogFile file;
        file.Open(path_);  // creates the target
        file.Write("line\r\n");
        file.Close();
        EXPECT_EQ(ReadBytes(target), "line\r\n");
        EXPECT_TRUE(std::filesystem::is_symlink(path_));
    }
}

TEST_F(EventLogFileLinkTest, ChainOfOwnLinksIsFollowedAndALoopIsRefused) {
    const std::string target = dir_.File("events.txt");
    ASSERT_TRUE(Link(target, ::geteuid(), dir_.File("second")));
    ASSERT_TRUE(Link(dir_.File("second"), ::geteuid()));
    EventLogFile file;
    file.Open(path_);
    file.Write("line\r\n");
    file.Close();
    EXPECT_EQ(ReadBytes(target), "line\r\n");

    std::filesystem::remove(path_);
    ASSERT_TRUE(Link(dir_.File("loop"), ::geteuid()));
    ASSERT_TRUE(Link(path_, ::geteuid(), dir_.File("loop")));
    EXPECT_EQ(FailureOf([&] { file.Open(path_); }),
              std::to_string(ELOOP) + " I/O error " + std::to_string(ELOOP));
}

TEST_F(EventLogFileLinkTest, AnotherUsersLinkIsRefusedAndItsTargetUntouched) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link takes root";
    const std::string victim = dir_.File("profile");
    WriteBytes(victim, "kept\n");
    // A directory that others may write, with and without the sticky bit: the kernel's own
    // protection (fs.protected_symlinks) covers only the sticky one, and only when it is on.
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        SCOPED_TRACE(mode);
        ::chmod(dir_.Path().c_str(), mode);
        for (const std::string& link : {victim, dir_.File("created-by-us")}) {
            SCOPED_TRACE(link);
            std::filesystem::remove(path_);
            ASSERT_TRUE(Link(link, kOtherUser));
            EventLogFile file;
            EXPECT_EQ(FailureOf([&] { file.Open(path_); }),
                      std::to_string(EACCES) + " File access denied");
            EXPECT_FALSE(file.IsOpen());
        }
        // Behind one of our own links too.
        std::filesystem::remove(path_);
        ASSERT_TRUE(Link(victim, kOtherUser, dir_.File("planted")));
        ASSERT_TRUE(Link(dir_.File("planted"), ::geteuid()));
        EventLogFile file;
        EXPECT_EQ(FailureOf([&] { file.Open(path_); }),
                  std::to_string(EACCES) + " File access denied");
        std::filesystem::remove(dir_.File("planted"));
    }
    EXPECT_EQ(ReadBytes(victim), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("created-by-us")));
}

// Seen from an ordinary user: root's links are followed as well as its own, nobody else's are.
TEST_F(EventLogFileLinkTest, AsAUserRootsLinksAreFollowedOthersAreNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link takes root";
    ::chmod(dir_.Path().c_str(), 0777);
    const std::string target = dir_.File("events.txt");
    WriteBytes(target, "");
    ::chmod(target.c_str(), 0666);
    const struct {
        const char* name;
        uid_t owner;
        std::string outcome;
    } cases[] = {
        {"Root", 0, "none"},
        {"Itself", kOtherUser, "none"},
        {"AThirdUser", kOtherUser - 1, std::to_string(EACCES) + " File access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        ASSERT_TRUE(Link(target, c.owner));
        const auto outcome = fixtures::RunInChild(
            [&] {
                EventLogFile file;
                return FailureOf([&] {
                    file.Open(path_);
                    file.Write("x");
                    file.Close();
                });
            },
            true);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, c.outcome);
    }
    EXPECT_EQ(ReadBytes(target), "xx");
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
