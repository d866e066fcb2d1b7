// A private X server (Xvfb) for one test, optionally with a real window manager (openbox), and
// the X tools that read what a window manager sees (xprop, xwininfo) and act as a user (xdotool).
// The server lives as long as the object, or until Kill.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vestrel::testing {

class XDisplay {
public:
    enum class WindowManager { None, Openbox };

    // Starts Xvfb with one screen of `width` x `height`; Started tells whether it came up.
    XDisplay(int width, int height, WindowManager manager = WindowManager::None);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Started() const { return !name_.empty(); }
    // ":N"
    const std::string& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The X server's process, for what it costs (its CPU time).
    pid_t ServerPid() const { return server_; }

    // Ends the X server with `signal` (as a logout does with SIGTERM) and waits for it.
    void Kill(int signal);

    // Runs a shell command against this display; its standard output, nullopt when it failed.
    std::optional<std::string> Run(const std::string& command) const;

    // The top-level window of process `pid` (the one with a WM_NAME), once it is mapped.
    std::optional<unsigned long> WaitForWindow(
        pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // xprop's text of one property of `window` ("" when it has none).
    std::string Property(unsigned long window, const std::string& name) const;
    // The numbers in a property such as _NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1.
    std::vector<long> Numbers(unsigned long window, const std::string& name) const;

    // The window's client area in root coordinates, from xwininfo.
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    std::optional<Rect> ClientRect(unsigned long window) const;

private:
    bool Reserve(int number);
    bool StartServer(int number);
    bool StartManager();
    // Ends the hold on the number: the X lock file this object took, and the reservation.
    void GiveBack();

    int width_;
    int height_;
    std::string name_;
    int reservation_ = -1;
    int number_ = -1;  // whose X lock file this object holds
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

}  // namespace vestrel::testing
