// The console is the program's own when standard error is a console and no other process (a
// command prompt, a script's shell) is attached to it: the system made it for this program, and
// takes it away at the program's end.
#include <windows.h>

#include "monitor/system_text_win32.h"
#include "report/failure_box.h"

namespace vestrel::report {
namespace {

bool ConsoleClosesWithProgram() {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == nullptr || error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) {
        return false;  // a file or a pipe: whoever redirected it reads it
    }
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

void ShowFailureWhereSeen(const std::string& line) noexcept {
    try {
        if (!ConsoleClosesWithProgram()) return;
        MessageBoxW(nullptr, SystemText(line).c_str(), L"Vestrel roam report",
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    } catch (...) {
        // Out of memory for one line: it is on standard error all the same.
    }
}

}  // namespace vestrel::report
