// The devices' days for the page's search: each client's events with what the rules made of
// them, within one budget of events for the whole page, and each device's totals over all its
// events whatever the budget keeps.
//
// Past the budget the cut goes by what an event tells: first the plain repeats (a plain event at
// the point of the device's event before), then the other plain events, and only when the roams,
// trouble, late and sticky events alone overrun it, those. Within its kind, a device keeps every
// k-th event (k a power of two, its own for each kind), so what is left spans its whole day; the
// devices holding the most of that kind are thinned first, and every device keeps its last event.
#include <algorithm>
#include <array>
#include <optional>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

enum Kind : std::uint8_t { kMarked = 0, kPlain = 1, kRepeat = 2, kKinds = 3 };

class DeviceDaysSink final : public Sink {
public:
    DeviceDaysSink(std::size_t budget, const std::vector<std::int64_t>& expected)
        : budget_(std::max<std::size_t>(budget, 1)), days_(expected.size()) {
        std::uint64_t all = 0;
        for (const std::int64_t n : expected) all += static_cast<std::uint64_t>(n);
        // When everything fits, each day's length is known: no vector grows by doubling.
        if (all <= budget_) {
            for (std::size_t id = 0; id < expected.size(); ++id) {
                days_[id].events.reserve(static_cast<std::size_t>(expected[id]));
            }
        }
    }

    void Take(const Event& e) override {
        if (e.client >= days_.size()) days_.resize(e.client + 1);
        Day& day = days_[e.client];
        ++day.count;
        day.roams += e.Roam();
        if (e.point != day.lastPoint || day.count == 1) {
            const auto at = std::lower_bound(day.points.begin(), day.points.end(), e.point);
            if (at == day.points.end() || *at != e.point) day.points.insert(at, e.point);
        }

        Record record{e.t, e.point, -1, 0, 0, kPlain};
        if (e.Roam()) {
            record.flags |= DeviceEvent::kRoam;
            record.other = e.from;
            if (e.pingPong) record.flags |= DeviceEvent::kPingPong;
        }
        if (e.bandChange) record.flags |= DeviceEvent::kBandChange;
        if (e.weak) record.flags |= DeviceEvent::kWeak;
        if (e.signal) record.signal = static_cast<std::int16_t>(std::clamp(*e.signal, -999, 0));
        if (e.kind == EventKind::Disconnect) {
            record.flags |= DeviceEvent::kDisconnect;
            record.other = static_cast<std::int32_t>(e.cause);
            if (e.late) record.flags |= DeviceEvent::kLate;
            if (e.trouble) record.flags |= DeviceEvent::kTrouble;
        }
        // The trouble disconnect that began a sticky episode is the event before this one.
        if (e.stickyAt != kNoPoint && day.pending && (day.pending->flags & DeviceEvent::kTrouble)) {
            day.pending->flags |= DeviceEvent::kSticky;
        }
        if ((record.flags & (DeviceEvent::kRoam | DeviceEvent::kLate | DeviceEvent::kTrouble)) !=
            0) {
            record.kind = kMarked;
        } else if (day.count > 1 && e.point == day.lastPoint) {
            record.kind = kRepeat;
        }
        day.lastPoint = e.point;
        record.ordinal = day.seen[record.kind]++;
        if (record.kind != kMarked) ++day.plain;

        // The event before goes into the day now (or is left out); this one waits as the last.
        if (day.pending) Keep(day, *day.pending);
        day.pending = record;
        ++held_;
        if (held_ > trigger_) {
            Thin();
            // What no thinning takes (each device's last event and the first of each kind) may
            // alone pass the budget: then thin again only when an eighth more has come.
            trigger_ = held_ > budget_ ? held_ + budget_ / 8 : budget_;
        }
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        DeviceDays& d = f.devices;
        for (std::size_t id = 0; id < names.causes.Size(); ++id) {
            d.causes.push_back(names.causes.Name(id));
        }
        std::size_t shown = 0;
        for (const std::int32_t i : index) shown += i != kNoPoint;
        d.pointDevices.assign(shown, 0);
        std::vector<std::size_t> byMac;
        for (std::size_t id = 0; id < days_.size(); ++id) {
            if (days_[id].count > 0) byMac.push_back(id);
        }
        std::sort(byMac.begin(), byMac.end(), [&](std::size_t a, std::size_t b) {
            return names.clients.Key(a) < names.clients.Key(b);
        });
        for (const std::size_t id : byMac) {
            Day& day = days_[id];
            day.events.push_back(*day.pending);  // the last event always stays
            DeviceDay out;
            out.mac = names.clients.Name(id);
            out.events = day.count;
            out.roams = day.roams;
            out.points = static_cast<std::int64_t>(day.points.size());
            out.plain = day.plain;
            std::int64_t keptPlain = 0;
            out.day.reserve(day.events.size());
            for (const Record& r : day.events) {
                DeviceEvent e{r.t, index[static_cast<std::size_t>(r.point)], r.other, r.flags,
                              r.signal};
                if ((e.flags & DeviceEvent::kRoam) != 0) {
                    e.other = index[static_cast<std::size_t>(r.other)];
                }
                keptPlain += r.kind != kMarked;
                out.day.push_back(e);
            }
            out.plainLeftOut = day.plain - keptPlain;
            out.markedLeftOut =
                day.count - day.plain - (static_cast<std::int64_t>(out.day.size()) - keptPlain);
            d.leftOut += out.plainLeftOut + out.markedLeftOut;
            for (const std::int32_t point : day.points) {
                ++d.pointDevices[static_cast<std::size_t>(index[static_cast<std::size_t>(point)])];
            }
            d.devices.push_back(std::move(out));
            day = Day{};
        }
        days_.clear();
    }

private:
    struct Record {
        LocalSeconds t;
        std::int32_t point;
        std::int32_t other;
        std::uint32_t ordinal;  // among the device's events of its kind
        std::uint8_t flags;
        std::uint8_t kind;
        std::int16_t signal = DeviceEvent::kNoSignal;
    };
    struct Day {
        std::int64_t count = 0;  // all its events
        std::int64_t roams = 0;
        std::int64_t plain = 0;
        std::vector<std::int32_t> points;  // every point it had an event at, sorted
        std::int32_t lastPoint = kNoPoint;
        std::array<std::uint32_t, kKinds> seen{};
        std::array<std::uint32_t, kKinds> stride{1, 1, 1};
        std::array<std::size_t, kKinds> kept{};
        std::vector<Record> events;     // kept, in order
        std::optional<Record> pending;  // its latest event, not yet in `events`
    };

    void Keep(Day& day, const Record& r) {
        if (r.ordinal % day.stride[r.kind] != 0) {
            --held_;
            return;
        }
        day.events.push_back(r);
        ++day.kept[r.kind];
    }

    // Back under the budget, with an eighth of it free so that this is rare (the plain events
    // give that room; the others only what the budget needs): the lowest kind first, the devices
    // holding the most of it first (down to one level for all), each thinned by doubling its step
    // for that kind.
    void Thin() {
        const std::size_t target = budget_ - budget_ / 8;
        for (int kind = kRepeat; kind >= kMarked && held_ > target; --kind) {
            // The roams, trouble, late and sticky events only when they overrun the budget.
            if (kind == kMarked && held_ <= budget_) break;
            std::vector<std::size_t> counts;
            std::size_t inKind = 0;
            for (const Day& day : days_) {
                if (day.kept[kind] == 0) continue;
                counts.push_back(day.kept[kind]);
                inKind += day.kept[kind];
            }
            const std::size_t other = held_ - inKind;
            // The most of this kind a device may keep: as many as fit beside the others.
            std::size_t level = 1;
            if (other + counts.size() < target) {
                std::sort(counts.begin(), counts.end());
                std::size_t used = other;
                level = 0;
                for (std::size_t i = 0; i < counts.size(); ++i) {
                    const std::size_t rest = counts.size() - i;
                    if (used + counts[i] * rest > target) {
                        level = std::max<std::size_t>(1, (target - used) / rest);
                        break;
                    }
                    used += counts[i];
                }
                if (level == 0) continue;  // all of this kind fit
            }
            for (Day& day : days_) {
                if (day.kept[kind] > level) ThinKind(day, static_cast<std::uint8_t>(kind), level);
            }
        }
    }

    // Doubles the device's step for `kind` until it keeps at most `level` of them.
    void ThinKind(Day& day, std::uint8_t kind, std::size_t level) {
        std::uint32_t stride = day.stride[kind];
        std::size_t keep = day.kept[kind];
        while (keep > level && stride < (1u << 31)) {
            stride *= 2;
            keep = 0;
            for (const Record& r : day.events) keep += r.kind == kind && r.ordinal % stride == 0;
        }
        day.stride[kind] = stride;
        const auto end = std::remove_if(day.events.begin(), day.events.end(), [&](const Record& r) {
            return r.kind == kind && r.ordinal % stride != 0;
        });
        held_ -= static_cast<std::size_t>(day.events.end() - end);
        day.events.erase(end, day.events.end());
        day.kept[kind] = keep;
    }

    std::size_t budget_;
    std::size_t trigger_ = budget_;
    std::size_t held_ = 0;  // events in the days, the pending ones too
    std::vector<Day> days_;
};

}  // namespace

std::unique_ptr<Sink> MakeDeviceDays(std::size_t budget,
                                     const std::vector<std::int64_t>& expected) {
    return std::make_unique<DeviceDaysSink>(budget, expected);
}

}  // namespace vestrel::report
