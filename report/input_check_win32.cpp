#include <windows.h>

#include "monitor/system_text_win32.h"
#include "report/input_check.h"
#include "report/report_error.h"
#include "report/system_error_win32.h"

namespace vestrel::report {
namespace {

// "C:\x", "\\server\share\x" and "\x" name their folder; "x" and "logs\x" are looked for in
// the current folder.
bool NamesItsFolder(const std::string& path) {
    return path.starts_with('\\') || path.starts_with('/') ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// The current folder, which a name without its folder is looked for in.
std::string CurrentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    return SystemBytes(folder);
}

}  // namespace

void CheckInputsOpen(const std::vector<std::string>& inputs) {
    for (const std::string& path : inputs) {
        if (path == "-") continue;  // standard input
        // As the reader opens it: the ANSI name, read access, others may go on writing.
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            continue;
        }
        // Taken at once: the conversions for the message may set another.
        const DWORD error = GetLastError();
        std::string where;
        if (!NamesItsFolder(path)) {
            if (const std::string folder = CurrentFolder(); !folder.empty())
                where = " in " + folder;
        }
        throw ReportError("cannot open " + path + where + ": " + SystemErrorText(error));
    }
}

}  // namespace vestrel::report
