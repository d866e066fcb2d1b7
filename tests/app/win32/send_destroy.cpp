// Another program ends the running vestrel.exe's main window from outside: by default it sends
// the window WM_DESTROY (as a task tool or a script can); with --destroy it has the window
// destroyed on the program's own thread, through a hook in destroy_hook.dll beside it; with
// --destroy-box it has the box of a failed start ("Application Error") destroyed so. Exit code 0
// once done, 1 when the window did not take it within five seconds, 2 when there is no such
// window. Usage: send_destroy.exe [--destroy | --destroy-box]
#include <windows.h>

#include <cwchar>

#include "tests/app/win32/window_hook.h"

namespace {

int SendDestroy(HWND window) {
    DWORD_PTR result = 0;
    const LRESULT taken =
        SendMessageTimeoutW(window, WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return taken != 0 ? 0 : 1;
}

int DestroyThroughHook(HWND window, const char* procedure) {
    const HHOOK set = vestrel::testing::SetHookBeside(window, L"destroy_hook.dll", procedure);
    if (set == nullptr) return 1;
    // A message for the thread to take, so that the hook runs.
    PostMessageW(window, WM_NULL, 0, 0);
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        Sleep(100);
        gone = !IsWindow(window);
    }
    UnhookWindowsHookEx(set);
    return gone ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool box = argc > 1 && std::wcscmp(argv[1], L"--destroy-box") == 0;
    if (box) {
        const HWND window = FindWindowW(L"#32770", L"Application Error");
        if (window == nullptr) return 2;
        return DestroyThroughHook(window, "DestroyBoxOnMessage");
    }
    const HWND window = FindWindowW(L"TForm1", nullptr);
    if (window == nullptr) return 2;
    const bool destroy = argc > 1 && std::wcscmp(argv[1], L"--destroy") == 0;
    return destroy ? DestroyThroughHook(window, "DestroyOnMessage") : SendDestroy(window);
}
