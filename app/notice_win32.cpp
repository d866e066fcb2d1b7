// The administrator's notices on Windows: standard error when it was redirected, the Application
// event log (source "Vestrel") and %LOCALAPPDATA%\Vestrel\notices.txt. Never throws.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <cstdio>
#include <string>

#include "app/notice.h"
#include "monitor/system_text_win32.h"

namespace vestrel {
namespace {

void ToStandardError(std::string_view line) {
    // A window program started from Explorer has no standard error; one started with "2>" has.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);  // a text stream: written as CR LF
    std::fflush(stderr);
}

// Event 1 of the source "Vestrel" is the line itself ("%1" in the program's message table);
// the installer registers vestrel.exe as the source's message file.
constexpr DWORD kNoticeEvent = 1;

void ToEventLog(std::string_view line) {
    const HANDLE source = RegisterEventSourceW(nullptr, L"Vestrel");
    if (source == nullptr) return;
    const std::wstring text = SystemText(line);
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, kNoticeEvent, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

void ToNoticesFile(std::string_view line) {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return;
    }
    std::wstring path = std::wstring(folder) + L"\\Vestrel";
    CoTaskMemFree(folder);
    CreateDirectoryW(path.c_str(), nullptr);  // already there after the first notice
    path += L"\\notices.txt";
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u  ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    // One write per line, so that two programs appending at once keep their lines whole.
    const std::string text = stamp + std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

void Notice(std::string_view line) noexcept {
    try {
        ToStandardError(line);
        ToEventLog(line);
        ToNoticesFile(line);
    } catch (...) {
        // Out of memory for one line: the notice is dropped.
    }
}

}  // namespace vestrel
