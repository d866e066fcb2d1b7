// Where a standard handle leads: nowhere when the program has none (a window program such as
// vestrel-reportw started from the Start menu or Explorer); to a console of the program's own
// when it is a console and no other process (a command prompt, a script's shell) is attached to
// it, since the system made it for this program and takes it away at the program's end.
#include <windows.h>

#include "monitor/system_text_win32.h"
#include "report/failure_box.h"

namespace vestrel::report {
namespace {

constexpr const wchar_t* kTitle = L"Vestrel roam report";

bool LeadsNowhere(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

bool UnreadAfterTheEnd(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (LeadsNowhere(handle)) return true;
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;  // a file or a pipe: whoever redirected it
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

void ShowFailureWhereSeen(const std::string& line) noexcept {
    try {
        if (!UnreadAfterTheEnd(STD_ERROR_HANDLE)) return;
        MessageBoxW(nullptr, SystemText(line).c_str(), kTitle,
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    } catch (...) {
        // Out of memory for one line: it is on standard error all the same.
    }
}

bool ShowHelpWhereSeen(const std::string& text) noexcept {
    try {
        // A console of its own keeps the help until the program ends at once, unread.
        if (!UnreadAfterTheEnd(STD_OUTPUT_HANDLE)) return false;
        MessageBoxW(nullptr, SystemText(text).c_str(), kTitle,
                    MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        return true;
    } catch (...) {
        return false;  // out of memory for the box: standard output takes it
    }
}

}  // namespace vestrel::report
