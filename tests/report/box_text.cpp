// Reads a message box as its user does: waits up to ten seconds for the top-level dialog with
// the title given, prints its text (the box's static text, control 0xFFFF) in UTF-8 and leaves
// the box up. Exit code 0 with the text, 1 when no such box came.
// Usage: box_text.exe <title>
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    constexpr int kMessageText = 0xFFFF;
    for (int tries = 0; tries < 100; ++tries) {
        if (const HWND box = FindWindowW(L"#32770", argv[1]); box != nullptr) {
            wchar_t text[2048] = {};
            const int length = GetDlgItemTextW(box, kMessageText, text, 2048);
            if (length > 0) {
                const int size =
                    WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
                std::string bytes(static_cast<std::size_t>(size), '\0');
                WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
                std::printf("%s\n", bytes.c_str());
                return 0;
            }
        }
        Sleep(100);
    }
    return 1;
}
