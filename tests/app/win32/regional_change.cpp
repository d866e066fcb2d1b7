// Changes the user's short date format <count> times while vestrel.exe runs, as the Control Panel
// does: the setting changed (inside vestrel.exe, through regional_hook.dll beside this program),
// then every top-level window told with WM_SETTINGCHANGE "intl". Around each change it sends the
// program a connect event on 127.0.0.1:514 and waits for its line in Mikrotik.txt (in the current
// directory), so that both lines of a pair usually fall within one second, the second that the
// program's stamp is kept for. For each change prints the picture set and "same" when the pair's
// two events were handled within one second, else "crossed". The pictures alternate between those
// of regional_hook.h. Exit code 1 when a step failed, 2 when there is no window.
// Usage: regional_change.exe <count>
#include <winsock2.h>
// winsock2.h before windows.h
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/app/win32/regional_hook.h"
#include "tests/app/win32/window_hook.h"

namespace {

// The event log file's complete lines so far.
int Lines() {
    const HANDLE file =
        CreateFileW(L"Mikrotik.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int lines = 0;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        for (DWORD i = 0; i < read; ++i) lines += buffer[i] == '\n';
    }
    CloseHandle(file);
    return lines;
}

bool WaitForLines(int count) {
    for (int i = 0; i < 5000; ++i) {
        if (Lines() >= count) return true;
        Sleep(1);
    }
    return false;
}

ULONGLONG SecondNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000000;
}

// Returns once the current second is a few milliseconds old.
void StartOfSecond() {
    const ULONGLONG second = SecondNow();
    while (SecondNow() == second) Sleep(1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 1;
    const int count = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
    const HWND window = FindWindowW(L"TForm1", nullptr);
    if (window == nullptr) return 2;
    const HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, regional::kChangedEvent);
    // The hook on the window's thread, which runs a change there.
    const HHOOK hook =
        vestrel::testing::SetHookBeside(window, L"regional_hook.dll", "ChangeOnMessage");
    if (changed == nullptr || hook == nullptr) return 1;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    const SOCKET out = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (out == INVALID_SOCKET) return 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(514);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sent = 0;
    const auto send = [&] {
        char datagram[128];
        const int size = std::snprintf(datagram, sizeof datagram,
                                       "<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:%02X:%02X@wlan1: "
                                       "connected",
                                       (sent >> 8) & 0xFF, sent & 0xFF);
        ++sent;
        return sendto(out, datagram, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                   size &&
               WaitForLines(sent);
    };
    const int before = Lines();
    sent = before;
    for (int i = 0; i < count; ++i) {
        const std::size_t picture = static_cast<std::size_t>(i) % regional::kPictureCount;
        StartOfSecond();
        const ULONGLONG first = SecondNow();
        if (!send()) return 1;
        if (!PostMessageW(window, regional::kChangeMessage, picture, 0) ||
            WaitForSingleObject(changed, 5000) != WAIT_OBJECT_0) {
            return 1;
        }
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                            SMTO_ABORTIFHUNG, 5000, &result);
        if (!send()) return 1;
        std::printf("%ls %s\n", regional::kPictures[picture],
                    SecondNow() == first ? "same" : "crossed");
    }
    UnhookWindowsHookEx(hook);
    closesocket(out);
    WSACleanup();
    return 0;
}
