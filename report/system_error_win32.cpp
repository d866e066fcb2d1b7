/*
 * Turns a Windows error number into a message in the ANSI code page, or into "error" and the
 * number when the system has no text for it.
 */
#include "report/system_error_win32.h"

#include <windows.h>

#include "monitor/system_text_win32.h"

namespace vestrel::report {

std::string SystemErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    // Language 0: the user's language first, then the system's, then English.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // On failure the length is 0 and the text stays empty. The copy is made before LocalFree
    // releases the system's buffer.
    std::wstring reason(text != nullptr ? text : L"", length);
    LocalFree(text);
    // Strips the message's closing full stop and blanks.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L'.' || reason.back() == L' ')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(error) : SystemBytes(reason);
}

}  // namespace vestrel::report
