// Windows' own text for a system error code (GetLastError), in the user's language, for the
// report's messages. Windows only.
#pragma once

#include <string>

namespace vestrel::report {

// FormatMessageW's text for `error` without its closing full stop and line end, in the system's
// ANSI code page like the paths beside it; "error N" when the system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace vestrel::report
