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

#include "report/open_page.h"
#include "report/report_error.h"

namespace vestrel::report {
namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            size);
    }
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                            size, nullptr, nullptr);
    }
    return narrow;
}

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
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw ReportError("cannot make the folder " + Narrow(path) + " for the page (error " +
                          std::to_string(GetLastError()) + ")");
    }
    return path;
}

}  // namespace

std::string PagePathForBrowser(const std::string& input) {
    return Narrow(CacheFolder()) + "\\" + PageFileName(input);
}

void OpenInBrowser(const std::string& path) {
    // ShellExecuteW wants COM for some handlers; a failure here only leaves those out.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = Wide(path);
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
