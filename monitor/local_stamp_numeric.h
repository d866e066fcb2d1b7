// The numeric stamp, for a locale whose date or time words Windows-1251 cannot spell (Japanese,
// Chinese, Korean): the locale's own order of day, month and year and its own separators where
// its pattern has ones a reader takes for separators, otherwise "2026-12-25" and "23:40:47".
// Day, month, hour, minutes and seconds in two digits, the year in four, the hour on the 24-hour
// clock. Pure functions, any thread; nothing throws beyond bad_alloc.
#pragma once

#include <string>
#include <vector>

namespace vestrel::stamp_numeric {

enum class Field : char { Day, Month, Year, Hour, Minute, Second };

// The fields of one date or time pattern in the order written, with the literal text after each.
// A character outside ASCII is kept as kForeign, which is no separator.
struct Pattern {
    static constexpr char kForeign = '\x7F';
    std::vector<Field> fields;
    std::vector<std::string> after;

    void Add(Field field) {
        fields.push_back(field);
        after.emplace_back();
    }
    void Literal(char c) {
        if (!fields.empty()) after.back().push_back(c);
    }
};

struct Moment {
    int year, month, day, hour, minute, second;
};

std::string Date(const Pattern& pattern, const Moment& moment);
std::string Time(const Pattern& pattern, const Moment& moment);

}  // namespace vestrel::stamp_numeric
