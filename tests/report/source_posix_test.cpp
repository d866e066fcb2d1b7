// The report's output onto what is not a regular file, and its input from what can be read only
// once, through the real program: a character device made in a private mount namespace, a FIFO,
// symbolic links (to a file, to none yet, through a relative path), standard input as `-`, a pipe
// as /dev/stdin, a process substitution.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report/command_line.h"
#include "report/file_reading.h"
#include "tests/report/sample_log.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using ::vestrel::testing::ReadFile;

// The program's standard output and exit code for a shell command line.
struct Shell {
    int code;
    std::string out;
};
Shell RunShell(const std::string& command) {
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::string out;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The JSON without the names its sources[] give the inputs: "-", /dev/stdin and a FIFO name the
// same lines as the file.
std::string Unnamed(const std::string& json) {
    static const std::regex kFile(R"("file": "[^"]*")");
    return std::regex_replace(json, kFile, R"("file": "")");
}

const std::string kProgram = VESTREL_REPORT_PROGRAM;

class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SampleOptions o;
        o.clients = 80;
        o.days = 1;
        log_ = dir_.File("Mikrotik.txt");
        testing::WriteSampleLog(log_, o);
        gz_ = dir_.File("Mikrotik.txt.1.gz");
        const std::string text = ReadFile(log_);
        gzFile out = gzopen(gz_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
        const Shell json = RunShell(kProgram + " --json " + Quoted(log_));
        ASSERT_EQ(json.code, 0);
        json_ = json.out;
        ASSERT_NE(json_.find("\"events\": "), std::string::npos);
    }
    testing::TempDir dir_;
    std::string log_;
    std::string gz_;
    std::string json_;
};

// --- Input that can be read only once ------------------------------------------------------------

TEST_F(ReportFiles, StandardInputPipesAndProcessSubstitutionReadAsTheFile) {
    const std::string p = kProgram + " --json ";
    const std::vector<std::string> commands = {
        p + "- < " + Quoted(log_),
        "cat " + Quoted(log_) + " | " + p + "-",
        "cat " + Quoted(log_) + " | " + p + "/dev/stdin",
        "cat " + Quoted(gz_) + " | " + p + "-",  // compressed through the pipe
        "bash -c " + Quoted(p + "<(zcat \"$0\")") + " " + Quoted(gz_),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Shell run = RunShell(command);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(Unnamed(run.out), Unnamed(json_));
    }
    // Nothing of the copies is left in the temporary folder.
    const std::string tmp = dir_.File("tmp");
    std::filesystem::create_directory(tmp);
    EXPECT_EQ(RunShell("cat " + Quoted(log_) + " | TMPDIR=" + Quoted(tmp) + " " + p + "- -o " +
                       Quoted(dir_.File("out.json")))
                  .code,
              0);
    EXPECT_EQ(Unnamed(ReadFile(dir_.File("out.json"))), Unnamed(json_));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(ReportFiles, AFifoIsReadInOnePass) {
    const std::string fifo = dir_.File("history.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << ReadFile(log_); });
    const Shell run = RunShell(kProgram + " --json " + Quoted(fifo));
    writer.join();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Unnamed(run.out), Unnamed(json_));
    EXPECT_NE(run.out.find("\"file\": \"" + fifo + "\""), std::string::npos);
}

// --- Output onto what is not a regular file
// --------------------------------------------------------

TEST_F(ReportFiles, OutputOntoAFifoIsWrittenIntoIt) {
    const std::string fifo = dir_.File("page.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadFile(fifo); });
    const Shell run = RunShell(kProgram + " --json " + Quoted(log_) + " -o " + Quoted(fifo));
    reader.join();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(got, json_);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ReportFiles, OutputOntoStandardOutputAndDashGoesThere) {
    EXPECT_EQ(RunShell(kProgram + " --json " + Quoted(log_) + " -o /dev/stdout | cat").out, json_);
    EXPECT_EQ(RunShell(kProgram + " --json " + Quoted(log_) + " -o - | cat").out, json_);
}

// A character device like /dev/null (1:3), made where nothing else sees it: a private mount
// namespace with a tmpfs of its own. Needs root (CI runs as root); skipped without.
TEST_F(ReportFiles, OutputOntoADeviceWritesToItAndKeepsIt) {
    const std::string mountPoint = dir_.File("dev");
    std::filesystem::create_directory(mountPoint);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // 77: not permitted here; 0: the device is still one and the run succeeded.
        const auto answer = [&](int code, const std::string& why) {
            (void)!write(fds[1], why.data(), why.size());
            _exit(code);
        };
        if (unshare(CLONE_NEWNS) != 0) answer(77, "unshare: " + std::string(strerror(errno)));
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("vestrel-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
            answer(77, "mount: " + std::string(strerror(errno)));
        }
        const std::string node = mountPoint + "/null";
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            answer(77, "mknod: " + std::string(strerror(errno)));
        }
        for (const bool json : {true, false}) {
            const std::string command = kProgram + (json ? " --json " : " ") + Quoted(log_) +
                                        " -o " + Quoted(node) + " 2>&1";
            const Shell run = RunShell(command);
            if (run.code != 0) answer(1, command + ": exit " + std::to_string(run.code) + run.out);
        }
        struct stat st {};
        if (lstat(node.c_str(), &st) != 0) answer(1, "the device is gone");
        if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1 || minor(st.st_rdev) != 3) {
            answer(1, "the device was replaced");
        }
        // Nothing was made beside it.
        if (std::distance(std::filesystem::directory_iterator(mountPoint),
                          std::filesystem::directory_iterator()) != 1) {
            answer(1, "files beside the device");
        }
        answer(0, "");
    }
    close(fds[1]);
    std::string why;
    char block[4096];
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) why.append(block, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here: " << why;
    EXPECT_EQ(WEXITSTATUS(status), 0) << why;
}

// A link to a page, a link to a page not made yet, a relative link from another folder and a
// link to a link: the file named is written, and every link stays a link.
TEST_F(ReportFiles, OutputOntoASymbolicLinkWritesTheFileItNames) {
    namespace fs = std::filesystem;
    const std::string pages = dir_.File("pages");
    fs::create_directory(pages);
    std::ofstream(pages + "/old.html") << "an older report";
    struct Case {
        std::string link;
        std::string target;  // what the link names
        std::string file;    // the file that must receive the page
    };
    const std::vector<Case> cases = {
        {dir_.File("to-old.html"), pages + "/old.html", pages + "/old.html"},
        {dir_.File("to-new.html"), pages + "/new.html", pages + "/new.html"},
        {dir_.File("relative.html"), "pages/rel.html", pages + "/rel.html"},
        {dir_.File("to-link.html"), dir_.File("to-old.html"), pages + "/old.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.target, c.link);
        const Shell run = RunShell(kProgram + " --json " + Quoted(log_) + " -o " + Quoted(c.link));
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.target);
        EXPECT_EQ(ReadFile(c.file), json_);
    }
    // No temporary file left beside the pages.
    EXPECT_EQ(std::distance(fs::directory_iterator(pages), fs::directory_iterator()), 3);
}

// --- The cores -----------------------------------------------------------------------------------

// Held to one core (taskset, a container's set of cores), the report reads on one worker, and
// otherwise on as many as the process may run on, never on more than the files: a worker for
// each core of the machine would share the one core with all the others.
TEST(ReadingWorkers, FollowTheCoresTheProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(ReadingWorkers(100000), static_cast<std::size_t>(CPU_COUNT(&allowed)));
    EXPECT_EQ(ReadingWorkers(1), 1u);
    std::size_t held = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &allowed)) {
                CPU_SET(core, &one);
                break;
            }
        }
        // The thread's own set, which threads it starts would inherit.
        if (sched_setaffinity(0, sizeof one, &one) == 0) held = ReadingWorkers(100000);
    }).join();
    EXPECT_EQ(held, 1u);
}

}  // namespace
}  // namespace vestrel::report
