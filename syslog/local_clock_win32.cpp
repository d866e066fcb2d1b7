// The local wall clock on Windows, to the millisecond, as the system keeps it.
#include <windows.h>

#include "syslog/local_clock.h"

namespace vestrel {

TLocalDateTime LocalNow() noexcept {
    using namespace std::chrono;
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const local_days day{year{local.wYear} / month(local.wMonth) / local.wDay};
    return day + hours{local.wHour} + minutes{local.wMinute} + seconds{local.wSecond} +
           milliseconds{local.wMilliseconds};
}

}  // namespace vestrel
