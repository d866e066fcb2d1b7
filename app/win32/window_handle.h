// Ownership of one window handle: the window is destroyed with the object, unless the system
// destroyed it first. Main thread (a window can only be destroyed by the thread that made it).
#pragma once

#include <windows.h>

#include <utility>

namespace vestrel {

class TWindowHandle {
public:
    TWindowHandle() = default;
    explicit TWindowHandle(HWND window) : window_(window) {}
    ~TWindowHandle() { Destroy(); }
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;
    TWindowHandle(TWindowHandle&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)) {}
    TWindowHandle& operator=(TWindowHandle&& other) noexcept {
        if (this != &other) {
            Destroy();
            window_ = std::exchange(other.window_, nullptr);
        }
        return *this;
    }

    HWND Get() const { return window_; }

private:
    void Destroy() noexcept {
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
        window_ = nullptr;
    }

    HWND window_ = nullptr;
};

}  // namespace vestrel
