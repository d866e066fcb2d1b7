// A private X server (Xvfb) for a program's real window: started on a display of its own, ended
// with the object. For tests and benchmarks that need a window on an X server.
#pragma once

#include <sys/types.h>

#include <string>

namespace vestrel::testing {

class XServer {
public:
    XServer();  // started; Started() is false when Xvfb could not start
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Started() const { return !number_.empty(); }
    // ":N" for DISPLAY.
    std::string Display() const { return ":" + number_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string number_;
};

}  // namespace vestrel::testing
