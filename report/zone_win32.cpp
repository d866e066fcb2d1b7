// The offset from Windows' time zone setting, with the rules of the stamp's own year (the dynamic
// time zone's), as the Control Panel's clock applies them.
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
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return 0;
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTimeEx(&zone, &local, &utc)) return 0;
    const LocalSeconds instant =
        FromCivil(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return t - instant;
}

}  // namespace vestrel::report
