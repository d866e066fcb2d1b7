// The local date and time, as the syslog intake stamps a message that carries no valid time of
// its own. Any thread; throws nothing.
#pragma once

#include <chrono>

namespace vestrel {

// A local wall-clock time, with no time zone attached.
using TLocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;

TLocalDateTime LocalNow() noexcept;

}  // namespace vestrel
