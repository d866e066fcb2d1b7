// The page's folder under %LOCALAPPDATA%\Vestrel (beside the program's notices), and the
// browser started by ShellExecuteW with the file's path as the one thing to open: no command
// line is put together, so no name is ever a command.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "monitor/system_text_win32.h"
#include "report/open_page.h"
#include "report/report_error.h"

namespace vestrel::report {
namespace {

std::wstring CacheFolder() {
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        path = std::wstring(folder) + L"\\Vestrel";
    }
    CoTaskMemFree(folder);
    if (path.empty()) {
        wchar_t temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        if (length == 0 || length > MAX_PATH) throw ReportError("no folder for the page");
        path = std::wstring(temporary, length) + L"Vestrel";
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        // Taken at once: the conversion of the path for the message may set another.
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            throw ReportError("cannot make the folder " + SystemBytes(path) +
                              " for the page (error " + std::to_string(error) + ")");
        }
    }
    return path;
}

}  // namespace

std::string PagePathForBrowser(const std::string& input) {
    return SystemBytes(CacheFolder()) + "\\" + PageFileName(input);
}

void OpenInBrowser(const std::string& path) {
    // ShellExecuteW wants COM for some handlers; a failure here only leaves those out.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = SystemText(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    if (result <= 32) {
        throw ReportError("the page is " + path +
                          ", but no browser could be started for it (error " +
                          std::to_string(result) + "); open the page in a browser yourself");
    }
}

}  // namespace vestrel::report
