// The application object of the Windows program: its title and icon, the listener's wake-up (an
// event while the main loop waits in its own wait, else a message posted to a message-only
// window), and the main loop, which runs queued deliveries when woken and whenever the window
// message queue is empty; the front-end of the program's start and stop sequence (RunProgram).
// Main thread only.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>

#include "app/win32/window_handle.h"

namespace vestrel {

class TForm1;

class TApplication {
public:
    using TForm = TForm1;

    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    HICON Icon() const { return icon_; }

    // The wake-up window, then the main window, hidden, with its receiver started. Throws the
    // receiver's start-up failures, and std::runtime_error when a window cannot be made.
    std::unique_ptr<TForm1> BuildForm();
    // Shows the box of a failed start ("Application Error", no owner) and writes its text to
    // standard error.
    void ShowStartError(const std::exception& failure) const noexcept;
    // Shows the window as the process was asked to (minimised without activation, maximised, or
    // normally) and runs the main loop until the window is closed (WM_QUIT).
    void Run(TForm1& form);
    void Hide(TForm1& form);

private:
    struct TWakeSignal;
    static LRESULT CALLBACK WakeProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void MakeWakeWindow();
    void RunLoop();
    // Waits until a window message or the listener's wake-up comes, running the deliveries the
    // wake-ups bring; returns when there are window messages to take.
    void WaitForMessages();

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
    HINSTANCE instance_;
    HICON icon_ = nullptr;
    TWindowHandle wake_;
    std::shared_ptr<TWakeSignal> wakeSignal_;
};

}  // namespace vestrel
