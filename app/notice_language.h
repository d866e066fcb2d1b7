// The language of the administrator's notices and the bytes they are given in. A notice is
// composed in English (ASCII) or in Russian (Windows-1251, the program's own texts) and handed to
// Notice (app/notice.h) in the system's text: on Linux the character set of the user's locale,
// on Windows the system code page. Any thread; nothing throws beyond std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

namespace vestrel {

enum class NoticeLanguage { English, Russian };

// The user's language for notices, read from the system now:
//   Linux:   Russian when the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
//            names a Russian locale (ru, ru_RU.UTF-8, ru_UA.KOI8-U, ...) and the character set
//            of the program's locale (set at start) can spell Russian; English otherwise.
//   Windows: Russian when the user's regional settings (the user default locale) are Russian
//            and the system code page is Windows-1251, in which the texts are given; English
//            otherwise.
NoticeLanguage UserNoticeLanguage();

// `text`, ASCII or Windows-1251, in the system's text for Notice. Where a character cannot be
// spelled there it becomes '?', so that the line still says who and where to read.
std::string NoticeSystemText(std::string_view text);

}  // namespace vestrel
