#include "tests/support/x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace vestrel::testing {

XServer::XServer() {
    // -displayfd makes Xvfb take a free display and write its number to the pipe.
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    char number[16] = {};
    const ssize_t got = pid_ > 0 ? read(ends[0], number, sizeof number - 1) : -1;
    close(ends[0]);
    if (got > 0) {
        display_ = ":";
        display_.append(number, std::strcspn(number, "\n"));
    }
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace vestrel::testing
