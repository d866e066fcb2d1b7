/*
 * Reports an exception's text in a modal message box, owned by the top-level window above the
 * given one.
 */
#include "app/win32/window_guard.h"

#include <string>

#include "app/error_text.h"
#include "app/win32/wide_text.h"

namespace vestrel {

// Building the strings may itself throw, and an exception leaving a noexcept function ends the
// program, so everything is swallowed; a null owner gives an unowned box.
void ShowLoopError(HWND owner, const std::exception& failure) noexcept {
    try {
        const std::wstring text = SystemText(LoopErrorText(failure.what()));
        const HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
        MessageBoxW(top, text.c_str(), SystemText(kApplicationTitle).c_str(),
                    MB_ICONSTOP | MB_OK | MB_APPLMODAL);
    } catch (...) {
        // Nothing more can be shown.
    }
}

}  // namespace vestrel
