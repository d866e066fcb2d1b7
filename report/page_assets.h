// The page's style sheet and its two scripts: the one that records script errors into the page,
// run first, and the one that records what was drawn, sorts the tables and finds a device.
#pragma once

#include <string>

namespace vestrel::report::page {

extern const char* const kStyle;
extern const char* const kScript;
extern const char* const kErrorRecorder;

}  // namespace vestrel::report::page
