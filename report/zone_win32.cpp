// The offset from Windows' time zone setting, with the rules of the stamp's own year, as the
// Control Panel's clock applies them; UTC where Windows cannot tell (a year it has no rules for).
#include <windows.h>

#include "report/zone.h"

namespace vestrel::report {

std::int64_t LocalZoneOffset(LocalSeconds t) {
    const CivilTime c = ToCivil(t);
    if (c.year < 1601 || c.year > 30000) return 0;
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(c.year);
    local.wMonth = static_cast<WORD>(c.month);
    local.wDay = static_cast<WORD>(c.day);
    local.wHour = static_cast<WORD>(c.hour);
    local.wMinute = static_cast<WORD>(c.minute);
    local.wSecond = static_cast<WORD>(c.second);
    // The current zone's rules for that year (null: the zone set now).
    TIME_ZONE_INFORMATION zone{};
    if (!GetTimeZoneInformationForYear(local.wYear, nullptr, &zone)) return 0;
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTime(&zone, &local, &utc)) return 0;
    const LocalSeconds instant =
        FromCivil(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return t - instant;
}

}  // namespace vestrel::report
