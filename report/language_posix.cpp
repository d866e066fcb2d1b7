// The user's language on Linux: the locale's environment, as setlocale would read it for
// LC_MESSAGES.
#include <cstdlib>

#include "report/language.h"

namespace vestrel::report {

Language UserLanguage() {
    return LanguageOfEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
}

}  // namespace vestrel::report
