// The user's language on Windows: the display language of the user's regional settings
// (GetUserDefaultUILanguage), as the system's own windows and messages speak it, when the ANSI
// code page that messages are written in has the Cyrillic letters (Windows-1251).
#include <windows.h>

#include <string>

#include "monitor/system_text_win32.h"
#include "report/language.h"

namespace vestrel::report {

Language UserLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN && GetACP() == 1251
               ? Language::Russian
               : Language::English;
}

// The system's reasons (FormatMessage) already come in the user's language.
Language UseUserLanguage() { return UserLanguage(); }

std::string SystemWords(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), wide);
    return SystemBytes(text);
}

}  // namespace vestrel::report
