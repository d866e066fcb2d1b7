// The page's folder under %LOCALAPPDATA%\Vestrel (beside the program's notices), and the
// browser started by ShellExecuteExW with the file's path as the one thing to open: no command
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
#include "report/system_error_win32.h"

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
                              " for the page: " + SystemErrorText(error));
        }
    }
    return path;
}

}  // namespace

std::string PagePathForBrowser(const std::string& input) {
    return SystemBytes(CacheFolder()) + "\\" + PageFileName(input);
}

void OpenInBrowser(const std::string& path) {
    // ShellExecuteExW wants COM for some handlers; a failure here only leaves those out.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = SystemText(path);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    // Handed on before the call returns: the program ends right after it.
    open.fMask = SEE_MASK_NOASYNC;
    open.lpVerb = L"open";
    open.lpFile = file.c_str();
    open.nShow = SW_SHOWNORMAL;
    const bool opened = ShellExecuteExW(&open) != FALSE;
    // Taken at once: COM's end and the conversions for the message may set another.
    const DWORD error = GetLastError();
    const auto result = reinterpret_cast<INT_PTR>(open.hInstApp);
    if (SUCCEEDED(com)) CoUninitialize();
    if (opened) return;
    if (error == ERROR_NO_ASSOCIATION || result == SE_ERR_NOASSOC ||
        result == SE_ERR_ASSOCINCOMPLETE) {
        throw ReportError("the page is " + path +
                          ", but no browser is set to open .html pages on this computer; open "
                          "the page in a browser yourself, or choose the default browser in "
                          "Windows' settings (Default apps)");
    }
    throw ReportError("the page is " + path + ", but no browser could be started for it: " +
                      SystemErrorText(error) + "; open the page in a browser yourself");
}

}  // namespace vestrel::report
