// A hook that another program sets on vestrel.exe's main thread: the system loads it into
// vestrel.exe, and the first message the thread takes destroys the main window there, as only
// code on that thread can. See send_destroy.cpp.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK DestroyOnMessage(int code, WPARAM w, LPARAM l) {
    if (code >= 0) {
        if (const HWND window = FindWindowW(L"TForm1", nullptr); window != nullptr) {
            DestroyWindow(window);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}
