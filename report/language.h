// The reader's language: the page, the messages and the help are in Russian for a user whose
// locale is Russian (LC_ALL, LC_MESSAGES or LANG ru_*; on Windows the user's display language)
// and in English for everyone else. The English texts are the keys: a small table gives each its
// Russian, and a text the table lacks stays English. The JSON's keys are never translated.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vestrel::report {

enum class Language : unsigned char { English, Russian };

// The user's language as the system tells it (language_posix.cpp, language_win32.cpp).
Language UserLanguage();
// The same, once at the program's start: on Linux the system's own reasons (strerror) then come
// in the user's language too, as the C library's translations give them (LC_MESSAGES and
// LC_CTYPE from the environment; nothing the report reads depends on them).
Language UseUserLanguage();
// The program's own words (UTF-8 here) as the system's 8-bit text that messages and the help
// are written in: unchanged on Linux, the ANSI code page on Windows.
std::string SystemWords(std::string_view utf8);

// From a locale's name: "ru_RU.UTF-8", "ru", "ru_UA" are Russian; "", "C", "en_US" are not.
Language LanguageOfLocale(std::string_view locale);
// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, as POSIX orders them.
Language LanguageOfEnvironment(const char* lcAll, const char* lcMessages, const char* lang);

// "en" or "ru", for the page's lang attribute.
const char* LanguageTag(Language language);

// `english` in `language`.
std::string_view Say(Language language, std::string_view english);
// The noun for `n`: "event" or "events"; in Russian "событие", "события" or "событий" (`many`
// is the key of the Russian forms).
std::string_view Noun(Language language, std::int64_t n, std::string_view one,
                      std::string_view many);
// `pattern` with {0}, {1}... replaced by `pieces`.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> pieces);
// A message built in English ("cannot open Mikrotik.txt in /home/a: No such file") in
// `language`: the table's message patterns, "{}" for the pieces they carry, are matched whole.
// The pieces are kept as they are; the words are the system's (SystemWords), or UTF-8 for the
// page with `forSystem` false.
std::string SayMessage(Language language, const std::string& english, bool forSystem = true);

// The Russian texts as a JSON object, for the page's script (a noun's forms as an array).
std::string RussianTextsJson();

}  // namespace vestrel::report
