// The zone of the report's local stamps: the files carry local time without a zone, and what the
// feeds for databases and monitoring need is an instant. The offset of a local time is the one the
// OS's zone rules (TZ or /etc/localtime; Windows' time zone setting) give for that date, so a
// summer stamp gets the summer offset. A local time that occurs twice (the hour repeated when
// clocks go back) gets one of its two offsets; one that never occurs (the hour skipped) gets the
// offset of one side. Nothing throws beyond std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>

#include "report/stamp.h"

namespace vestrel::report {

// Seconds east of UTC at the local time `t` (+10800 for Moscow).
std::int64_t LocalZoneOffset(LocalSeconds t);

// "2026-12-22T08:09:06+03:00": the local time and its offset.
std::string IsoZoned(LocalSeconds t);

// Seconds since 1970-01-01 00:00:00 UTC of the local time `t`.
std::int64_t UnixSeconds(LocalSeconds t);

// Remembers the offsets of the local hours seen last, so a long history asks the OS once an hour
// of it rather than once an event. Zones change their offset at whole quarter hours.
class ZoneCache {
public:
    std::int64_t Offset(LocalSeconds t);
    std::string IsoZoned(LocalSeconds t);

private:
    static constexpr std::int64_t kSlot = 900;
    LocalSeconds slot_ = 0;
    std::int64_t offset_ = 0;
    bool known_ = false;
};

}  // namespace vestrel::report
