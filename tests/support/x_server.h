// A private X server (Xvfb) for a program's real window: started on a display of its own, ended
// with the object. For tests and benchmarks that need a window on an X server.
#pragma once

#include <sys/types.h>

#include <string>

namespace vestrel::testing {

class XServer {
public:
    XServer();  // started; Display() is empty when Xvfb could not start
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vestrel::testing
