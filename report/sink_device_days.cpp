// The devices' days for the page's search: each client's events with what the rules made of
// them, up to a cap per client that keeps the page's size in bounds.
#include <algorithm>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

class DeviceDaysSink final : public Sink {
public:
    DeviceDaysSink(std::size_t cap, const std::vector<std::int64_t>& expected)
        : cap_(cap), days_(expected.size()) {
        // Each day's length is known: no vector grows by doubling, none holds spare room.
        for (std::size_t id = 0; id < expected.size(); ++id) {
            days_[id].events.reserve(std::min(static_cast<std::size_t>(expected[id]), cap_));
        }
    }

    void Take(const Event& e) override {
        if (e.client >= days_.size()) days_.resize(e.client + 1);
        Day& day = days_[e.client];
        ++day.count;
        if (e.stickyAt != kNoPoint && day.troubleRecord > 0) {
            day.events[day.troubleRecord - 1].flags |= DeviceEvent::kSticky;
        }
        DeviceEvent record{e.t, e.point, -1, 0};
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
        if (e.trouble) day.troubleRecord = 0;
        if (day.events.size() < cap_) {
            day.events.push_back(record);
            if (e.trouble) day.troubleRecord = day.events.size();
        }
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        DeviceDays& d = f.devices;
        for (std::size_t id = 0; id < names.causes.Size(); ++id) {
            d.causes.push_back(names.causes.Name(id));
        }
        std::vector<std::size_t> byMac;
        for (std::size_t id = 0; id < days_.size(); ++id) {
            if (days_[id].count > 0) byMac.push_back(id);
        }
        std::sort(byMac.begin(), byMac.end(), [&](std::size_t a, std::size_t b) {
            return names.clients.Key(a) < names.clients.Key(b);
        });
        bool cut = false;
        for (const std::size_t id : byMac) {
            DeviceDay day{names.clients.Name(id), days_[id].count, std::move(days_[id].events)};
            for (DeviceEvent& e : day.day) {
                e.point = index[static_cast<std::size_t>(e.point)];
                if ((e.flags & DeviceEvent::kRoam) != 0) {
                    e.other = index[static_cast<std::size_t>(e.other)];
                }
            }
            cut = cut || day.day.size() < static_cast<std::size_t>(day.events);
            d.devices.push_back(std::move(day));
        }
        d.cap = cut ? cap_ : 0;
        days_.clear();
    }

private:
    struct Day {
        std::int64_t count = 0;  // all its events
        std::vector<DeviceEvent> events;
        std::size_t troubleRecord = 0;  // its last trouble disconnect in `events`, + 1 (0: none)
    };

    std::size_t cap_;
    std::vector<Day> days_;
};

}  // namespace

std::unique_ptr<Sink> MakeDeviceDays(std::size_t cap, const std::vector<std::int64_t>& expected) {
    return std::make_unique<DeviceDaysSink>(cap, expected);
}

}  // namespace vestrel::report
