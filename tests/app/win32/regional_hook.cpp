// A hook that regional_change.exe sets on vestrel.exe's main thread, so that the user's short
// date format is changed inside vestrel.exe: Wine keeps a copy of the regional settings in each
// process and updates it only for the process's own SetLocaleInfo (on Windows a change reaches
// every process). The message kChangeMessage with w = i sets kPictures[i], then signals the
// event kChangedEvent. See regional_change.cpp.
#include "tests/app/win32/regional_hook.h"

#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK ChangeOnMessage(int code, WPARAM w, LPARAM l) {
    const auto* message = reinterpret_cast<const MSG*>(l);
    if (code >= 0 && w == PM_REMOVE && message->message == regional::kChangeMessage &&
        message->wParam < regional::kPictureCount) {
        if (SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE,
                           regional::kPictures[message->wParam])) {
            if (const HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, regional::kChangedEvent);
                done != nullptr) {
                SetEvent(done);
                CloseHandle(done);
            }
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}
