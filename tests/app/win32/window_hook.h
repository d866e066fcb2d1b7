// A hook procedure of a DLL beside this program, set on the thread of another program's window
// (WH_GETMESSAGE), so that it runs there when that thread takes its next message: how the
// programs that act on vestrel.exe from outside run code on its window's thread.
#pragma once

#include <windows.h>

#include <string>

namespace vestrel::testing {

// Null when the DLL, its procedure or the hook cannot be had.
inline HHOOK SetHookBeside(HWND window, const wchar_t* dllName, const char* procedure) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + dllName;
    const HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) return nullptr;
    const auto hook =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(GetProcAddress(module, procedure)));
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return hook != nullptr ? SetWindowsHookExW(WH_GETMESSAGE, hook, module, thread) : nullptr;
}

}  // namespace vestrel::testing
