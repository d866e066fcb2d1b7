/*
 * Turns a moment into stamp text and keeps the last result, so repeated calls within one second
 * reuse it. Storing new formats drops that text and forces the next call to compose again. The
 * numeric functions take only field order and separators from a parsed pattern, and write a fixed
 * layout when the pattern's own is not one they accept.
 */
#include "monitor/local_stamp.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "monitor/local_stamp_numeric.h"

namespace vestrel {

void LocalStamp::SetFormats(std::string dateFormat, std::string timeFormat) {
    dateFormat_ = std::move(dateFormat);
    timeFormat_ = std::move(timeFormat);
    cachedStamp_.clear();
}

std::string LocalStamp::Format(std::chrono::system_clock::time_point moment) const {
    // Floor rounds down before 1970 as well, so half a second before the epoch falls in second -1.
    const auto second = std::chrono::floor<std::chrono::seconds>(moment);
    if (cachedStamp_.empty() || second != cachedSecond_) {
        // The second is stored after Compose returns, so a throw there leaves the old text and
        // second paired.
        cachedStamp_ = Compose(second);
        cachedSecond_ = second;
    }
    return cachedStamp_;
}

}  // namespace vestrel

namespace vestrel::stamp_numeric {
namespace {

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

std::string Year(int year) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", year);
    return text;
}

// The separators the report reads between a date's numbers.
bool IsDateSeparator(const std::string& s) {
    static const char* const kReadable[] = {".", "/", "-", ". ", "/ ", "- "};
    return std::any_of(std::begin(kReadable), std::end(kReadable),
                       [&](const char* r) { return s == r; });
}

}  // namespace

std::string Date(const Pattern& pattern, const Moment& m) {
    // The date fields only; a weekday or an era in the pattern is left out.
    std::vector<Field> order;
    std::vector<std::string> between;
    for (std::size_t i = 0; i < pattern.fields.size(); ++i) {
        const Field f = pattern.fields[i];
        if (f != Field::Day && f != Field::Month && f != Field::Year) continue;
        order.push_back(f);
        between.push_back(pattern.after[i]);
    }
    // The orders a reader can tell apart: a year in front is followed by the month, and a year
    // in the middle is read by nobody.
    using Order = std::vector<Field>;
    const bool readableOrder = order == Order{Field::Day, Field::Month, Field::Year} ||
                               order == Order{Field::Month, Field::Day, Field::Year} ||
                               order == Order{Field::Year, Field::Month, Field::Day};
    // The order test comes first and guarantees three entries, so both indexes exist; text after
    // the last field is not compared. For 5 March 2024, day, month, year with two dots gives
    // 05.03.2024, while a dot and a slash give 2024-03-05.
    const bool ownOrder = readableOrder && between[0] == between[1] && IsDateSeparator(between[0]);
    if (!ownOrder) return Year(m.year) + "-" + TwoDigits(m.month) + "-" + TwoDigits(m.day);
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) text += between[0];
        text += order[i] == Field::Day     ? TwoDigits(m.day)
                : order[i] == Field::Month ? TwoDigits(m.month)
                                           : Year(m.year);
    }
    return text;
}

std::string Time(const Pattern& pattern, const Moment& m) {
    std::vector<std::string> between;
    std::vector<Field> order;
    for (std::size_t i = 0; i < pattern.fields.size(); ++i) {
        const Field f = pattern.fields[i];
        if (f != Field::Hour && f != Field::Minute && f != Field::Second) continue;
        order.push_back(f);
        between.push_back(pattern.after[i]);
    }
    std::string separator = ":";
    // Only the separator can change, never the order: 9:05:07 becomes 09.05.07 with two dots, and
    // keeps colons when the separators differ or a field is missing or repeated.
    if (order == std::vector<Field>{Field::Hour, Field::Minute, Field::Second} &&
        between[0] == between[1] && (between[0] == ":" || between[0] == ".")) {
        separator = between[0];
    }
    return TwoDigits(m.hour) + separator + TwoDigits(m.minute) + separator + TwoDigits(m.second);
}

}  // namespace vestrel::stamp_numeric
