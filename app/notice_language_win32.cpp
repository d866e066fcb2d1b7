// The notices' language on Windows from the user's regional settings; the Russian texts are
// Windows-1251 already, the system code page in which they are given.
#include <windows.h>

#include <string>

#include "app/notice_language.h"

namespace vestrel {

NoticeLanguage UserNoticeLanguage() {
    // The regional settings' language, not the display language: it is what the user chose the
    // formats of dates and numbers by, and the one Wine takes from LANG.
    const LANGID language = LANGIDFROMLCID(GetUserDefaultLCID());
    if (PRIMARYLANGID(language) != LANG_RUSSIAN) return NoticeLanguage::English;
    // The event log and the notices file take the line in the system code page.
    return GetACP() == 1251 ? NoticeLanguage::Russian : NoticeLanguage::English;
}

std::string NoticeSystemText(std::string_view text) {
    if (GetACP() == 1251) return std::string(text);
    std::string out;
    for (const char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
}

}  // namespace vestrel
