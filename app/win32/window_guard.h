// The main loop's rule for a failure that escapes the handling of a window event: it must not
// unwind through the system's code, so each window procedure runs its handling through
// GuardWindowEvent, which shows the failure in the "Vestrel" box and lets the loop go on.
#pragma once

#include <windows.h>

#include <exception>

namespace vestrel {

// Shows `failure` in the box captioned with the application title, modal for the program's
// windows. Never throws.
void ShowLoopError(HWND owner, const std::exception& failure) noexcept;

template <typename Handling>
LRESULT GuardWindowEvent(HWND window, Handling&& handling) noexcept {
    try {
        return handling();
    } catch (const std::exception& failure) {
        ShowLoopError(window, failure);
    } catch (...) {
        const std::exception unknown;
        ShowLoopError(window, unknown);
    }
    return 0;
}

}  // namespace vestrel
