// The application object of the Windows program: its title and icon, a message-only window that
// the listener's wake-up messages are posted to, and the main loop, which runs queued deliveries
// when woken and whenever the window message queue is empty. Main thread only.
#pragma once

#include <windows.h>

#include <exception>

#include "app/win32/form1.h"

namespace vestrel {

class TApplication {
public:
    // Throws std::runtime_error when the wake-up window cannot be made.
    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    HICON Icon() const { return icon_; }

    // Until the main window is closed (WM_QUIT).
    void Run();

private:
    static LRESULT CALLBACK WakeProc(HWND window, UINT message, WPARAM w, LPARAM l);

    // The main thread is a COM apartment: screen readers get the panes' accessible objects
    // through COM.
    struct TComApartment {
        TComApartment();
        ~TComApartment();
        TComApartment(const TComApartment&) = delete;
        TComApartment& operator=(const TComApartment&) = delete;
        bool joined = false;
    };
    TComApartment com_;
    HICON icon_ = nullptr;
    TWindowHandle wake_;
};

// How the process was asked to show its first window: minimised without activation, maximised,
// or normally.
int StartShowCommand();

// Shows the box of a failed start ("Application Error", no owner) and writes its text to
// standard error.
void ShowStartError(const std::exception& failure) noexcept;

}  // namespace vestrel
