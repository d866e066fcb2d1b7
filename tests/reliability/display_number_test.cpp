// The tests' own X servers hold their display numbers against every other X server on this
// machine, as other users' sessions and test runs start them beside the suite: one started on a
// test's number gives up, as it does on the number of any running server. Started from another
// network namespace, where the test server's abstract socket is not in the way, so that only
// the number's lock file can stop it (a server started with -displayfd makes none of its own).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/reliability/reliability.h"
#include "tests/support/read_file.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

class DisplayNumber : public ProgramCheck {};

TEST_F(DisplayNumber, AnotherXServerGivesUpOnATestsNumber) {
    for (const auto manager : {XDisplay::WindowManager::None, XDisplay::WindowManager::Openbox}) {
        SCOPED_TRACE(manager == XDisplay::WindowManager::None ? "Xvfb" : "Xvfb with openbox");
        const XDisplay display(640, 480, manager);
        ASSERT_TRUE(display.Started()) << "Xvfb did not start";
        const std::string errPath = (dir_.Path() / "other-server.err").string();
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || unshare(CLONE_NEWNET) != 0) _exit(120);
            dup2(err, 1);
            dup2(err, 2);
            execlp("Xvfb", "Xvfb", display.Name().c_str(), "-nolisten", "tcp", "-screen", "0",
                   "320x200x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        const bool ended = WaitFor(20s, [&] { return waitpid(other, &status, WNOHANG) == other; });
        if (!ended) {
            kill(other, SIGKILL);
            waitpid(other, &status, 0);
        }
        EXPECT_TRUE(ended) << "another X server ran on " << display.Name() << " beside the test's";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(ReadFile(errPath).find("Server is already active for display"), std::string::npos)
            << ReadFile(errPath);
        // The test's own server still answers there.
        EXPECT_TRUE(display.Run("timeout 20 xprop -root -len 0 _NET_SUPPORTED").has_value());
    }
}

}  // namespace
}  // namespace vestrel::testing
