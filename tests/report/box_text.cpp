// Reads a message box as its user does: waits up to ten seconds for the top-level dialog with
// the title given, prints its text (the box's static text, control 0xFFFF) in UTF-8 and leaves
// the box up. Exit code 0 with the text, 1 when no such box came. With --error-text, prints
// instead Windows' own text for the system error code given (FormatMessageW, in the user's
// language), as a program of this system reads it.
// Usage: box_text.exe <title>
//        box_text.exe --error-text <code>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void PrintUtf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--error-text") == 0) {
        wchar_t text[1024] = {};
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), 0, text, 1024, nullptr);
        if (length == 0) return 1;
        PrintUtf8(text, static_cast<int>(length));
        return 0;
    }
    if (argc != 2) return 2;
    constexpr int kMessageText = 0xFFFF;
    for (int tries = 0; tries < 100; ++tries) {
        if (const HWND box = FindWindowW(L"#32770", argv[1]); box != nullptr) {
            wchar_t text[8192] = {};
            const int length = GetDlgItemTextW(box, kMessageText, text, 8192);
            if (length > 0) {
                PrintUtf8(text, length);
                return 0;
            }
        }
        Sleep(100);
    }
    return 1;
}
