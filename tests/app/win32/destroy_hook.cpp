// Hooks that another program sets on vestrel.exe's main thread: the system loads them into
// vestrel.exe, and the first message the thread takes destroys the main window there (or the box
// of a failed start), as only code on that thread can. See send_destroy.cpp.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK DestroyOnMessage(int code, WPARAM w, LPARAM l) {
    if (code >= 0) {
        if (const HWND window = FindWindowW(L"TForm1", nullptr); window != nullptr) {
            DestroyWindow(window);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DestroyBoxOnMessage(int code, WPARAM w, LPARAM l) {
    if (code >= 0) {
        if (const HWND box = FindWindowW(L"#32770", L"Application Error"); box != nullptr) {
            DestroyWindow(box);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}
