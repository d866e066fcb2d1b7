// The page's style sheet and its two scripts: the one that records script errors into the page,
// run first, and the one that records what was drawn, sorts the tables and finds a device.
#pragma once

#include <cstddef>
#include <string>

namespace vestrel::report::page {

// Every text colour of the style sheet with every background it is written on, and the colours
// that no text is written with (lines, borders, marks): tests/report/colour_test.cpp holds each
// pair to 4.5:1 and the style sheet to these colours.
struct TextOn {
    const char* text;
    const char* background;
    const char* where;
};
extern const TextOn kTextColours[];
extern const std::size_t kTextColourCount;
extern const char* const kLineColours[];
extern const std::size_t kLineColourCount;

extern const char* const kStyle;
extern const char* const kScript;
extern const char* const kErrorRecorder;

}  // namespace vestrel::report::page
