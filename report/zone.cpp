#include "report/zone.h"

#include <cstdio>
#include <cstdlib>

namespace vestrel::report {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::string WithOffset(LocalSeconds t, std::int64_t offset) {
    std::string out = IsoLocal(t);
    const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return out + zone;
}

}  // namespace

std::string IsoZoned(LocalSeconds t) { return WithOffset(t, LocalZoneOffset(t)); }

std::int64_t UnixSeconds(LocalSeconds t) { return t - LocalZoneOffset(t); }

std::int64_t ZoneCache::Offset(LocalSeconds t) {
    const LocalSeconds slot = FloorDiv(t, kSlot);
    if (!known_ || slot != slot_) {
        // The offset at the slot's start holds for all of it; asked at `t` itself, a slot that
        // holds the skipped or repeated hour's edge would differ by which second came first.
        offset_ = LocalZoneOffset(slot * kSlot);
        slot_ = slot;
        known_ = true;
    }
    return offset_;
}

std::string ZoneCache::IsoZoned(LocalSeconds t) { return WithOffset(t, Offset(t)); }

}  // namespace vestrel::report
