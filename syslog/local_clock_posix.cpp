#include <time.h>

#include "syslog/local_clock.h"

namespace vestrel {

TLocalDateTime LocalNow() noexcept {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const sys_seconds whole = floor<seconds>(now);
    const time_t since = system_clock::to_time_t(whole);
    tm local{};
    // localtime_r, not localtime: a threaded delivery may ask at the same time as the window.
    if (localtime_r(&since, &local) == nullptr) {
        return TLocalDateTime{duration_cast<milliseconds>(now.time_since_epoch())};
    }
    const local_days day{year{local.tm_year + 1900} / month(local.tm_mon + 1) / local.tm_mday};
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} +
           duration_cast<milliseconds>(now - whole);
}

}  // namespace vestrel
