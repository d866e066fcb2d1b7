// Who the trouble came from and when: per point the clients with a trouble disconnect there, the
// trouble counted with at most kTroublePerClient from any one client, and the trouble by hour;
// per client its trouble, where and why, for the problem devices.
#include <algorithm>
#include <unordered_map>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

using Counts = std::vector<std::pair<std::size_t, std::int64_t>>;  // id, count; first seen first

// Counts one more of `id`; its count now.
std::int64_t Add(Counts& counts, std::size_t id) {
    for (auto& [k, n] : counts) {
        if (k == id) return ++n;
    }
    counts.emplace_back(id, 1);
    return 1;
}

class TroubleSpread final : public Sink {
public:
    void Take(const Event& e) override {
        if (!e.trouble) return;
        const auto point = static_cast<std::size_t>(e.point);
        if (point >= points_.size()) points_.resize(point + 1);
        Point& p = points_[point];
        Client& c = clients_[e.client];
        ++c.trouble;
        // The client's trouble here so far.
        const std::int64_t fromClient = Add(c.points, point);
        if (fromClient == 1) ++p.clients;
        if (fromClient <= kTroublePerClient) ++p.capped;
        const LocalSeconds day = 86400;
        ++p.byHour[static_cast<std::size_t>(((e.t % day) + day) % day / 3600)];
        Add(c.causes, e.cause);
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        for (std::size_t id = 0; id < index.size() && id < points_.size(); ++id) {
            if (index[id] == kNoPoint) continue;
            PointFigures& out = f.points[static_cast<std::size_t>(index[id])];
            out.troubleClients = points_[id].clients;
            out.troubleCapped = points_[id].capped;
            out.troubleByHour = points_[id].byHour;
        }
        for (const auto& [client, c] : clients_) {
            if (c.trouble < kProblemDeviceTrouble) continue;
            ProblemDevice device{names.clients.Name(client), c.trouble, {}, {}};
            for (const auto& [point, n] : c.points) {
                device.points.emplace_back(static_cast<std::size_t>(index[point]), n);
            }
            std::sort(device.points.begin(), device.points.end(), [](auto& a, auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            for (const auto& [cause, n] : c.causes) {
                device.causes.push_back({names.causes.Name(cause), n});
            }
            std::sort(device.causes.begin(), device.causes.end(), [](auto& a, auto& b) {
                return a.count != b.count ? a.count > b.count : a.cause < b.cause;
            });
            f.problemDevices.push_back(std::move(device));
        }
    }

private:
    struct Point {
        std::int64_t clients = 0;
        std::int64_t capped = 0;
        std::array<std::int64_t, 24> byHour{};
    };
    struct Client {
        std::int64_t trouble = 0;
        Counts points;
        Counts causes;
    };

    std::vector<Point> points_;
    std::unordered_map<std::size_t, Client> clients_;
};

}  // namespace

std::unique_ptr<Sink> MakeTroubleSpread() { return std::make_unique<TroubleSpread>(); }

}  // namespace vestrel::report
