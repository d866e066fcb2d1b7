// The user's language on Windows: the display language of the user's regional settings
// (GetUserDefaultUILanguage), as the system's own windows and messages speak it.
#include <windows.h>

#include "report/language.h"

namespace vestrel::report {

Language UserLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::Russian
                                                                     : Language::English;
}

}  // namespace vestrel::report
