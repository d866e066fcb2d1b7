// Sticky episodes: per client, the points it held on to until the signal broke.
#include <unordered_map>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

class StickyEpisodes final : public Sink {
public:
    // The episode is booked on stickyAt, which need not be the event's own point. The entry is
    // created only after the check, so a client without episodes never reaches the figures.
    void Take(const Event& e) override {
        if (e.stickyAt == kNoPoint) return;
        auto& points = sticky_[e.client];
        for (auto& [p, count] : points) {
            if (p == e.stickyAt) {
                ++count;
                return;
            }
        }
        points.emplace_back(e.stickyAt, 1);
    }

    // A client's episodes are the sum over its points: 2 at one and 1 at another give 3. Clients
    // come out in the map's unspecified order and points in the order first held on to; nothing is
    // sorted here.
    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        for (const auto& [client, points] : sticky_) {
            StickyClient out;
            out.mac = names.clients.Name(client);
            for (const auto& [point, count] : points) {
                out.episodes += count;
                out.points.emplace_back(
                    static_cast<std::size_t>(index[static_cast<std::size_t>(point)]), count);
            }
            f.sticky.push_back(std::move(out));
        }
    }

private:
    std::unordered_map<std::size_t, std::vector<std::pair<std::int32_t, std::int64_t>>> sticky_;
};

}  // namespace

std::unique_ptr<Sink> MakeStickyEpisodes() { return std::make_unique<StickyEpisodes>(); }

}  // namespace vestrel::report
