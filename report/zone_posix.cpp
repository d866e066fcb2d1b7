// The offset from the C library's zone rules: mktime reads the local time (its summer time left
// for the rules to decide) as an instant.
#include <ctime>

#include "report/zone.h"

namespace vestrel::report {

std::int64_t LocalZoneOffset(LocalSeconds t) {
    const CivilTime c = ToCivil(t);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    const std::time_t instant = std::mktime(&tm);
    // -1 is also the last second of 1969 in a zone at UTC; beyond what time_t holds, UTC.
    if (instant == static_cast<std::time_t>(-1) && t != -1) return 0;
    return t - static_cast<std::int64_t>(instant);
}

}  // namespace vestrel::report
