// The user's language on Linux: the locale's environment, as setlocale would read it for
// LC_MESSAGES.
#include <clocale>
#include <cstdlib>

#include "report/language.h"

namespace vestrel::report {

Language UserLanguage() {
    return LanguageOfEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
}

Language UseUserLanguage() {
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    return UserLanguage();
}

std::string SystemWords(std::string_view utf8) { return std::string(utf8); }

}  // namespace vestrel::report
