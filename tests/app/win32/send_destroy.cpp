// Another program's WM_DESTROY to the running vestrel.exe's main window (as a task tool or a
// script can send it): exit code 0 once the window has taken the message, 1 when it did not take
// it within five seconds, 2 when there is no such window.
// Usage: send_destroy.exe
#include <windows.h>

int main() {
    const HWND window = FindWindowW(L"TForm1", nullptr);
    if (window == nullptr) return 2;
    DWORD_PTR result = 0;
    const LRESULT taken =
        SendMessageTimeoutW(window, WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return taken != 0 ? 0 : 1;
}
