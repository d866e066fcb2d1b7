// The clients: how many had events, and for the busiest their strips (the point each bucket of
// the timeline found them at), the points they visited and the time at each.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

// One busiest client's strip: each bucket gets the point the client spent most of it at.
class StripBuilder {
public:
    // Keeps the timeline by reference, so the timeline must outlive the builder. Only one bucket
    // at a time, pending_, has its shares open; moving to a later bucket settles it into one cell,
    // so no shares are held for the whole timeline.
    explicit StripBuilder(const Timeline& timeline)
        : timeline_(timeline), cells_(timeline.buckets, kNoPoint) {}

    void Add(LocalSeconds from, LocalSeconds to, std::int32_t point) {
        // A stay of zero length passes: it adds a share of 0, which marks the bucket only when no
        // other point has time there.
        if (timeline_.buckets == 0 || to < from) return;
        // [from, to): a stay that ends on a bucket's first second leaves that bucket alone.
        const std::size_t last = timeline_.BucketOf(to > from ? to - 1 : to);
        for (std::size_t k = timeline_.BucketOf(from); k <= last; ++k) {
            const LocalSeconds start = timeline_.BucketStart(k);
            // The part of the stay inside bucket k. With buckets of 600 seconds from 0, a stay
            // from 500 to 1300 gives 100, 600 and 100.
            const std::int64_t share =
                std::min(to, start + timeline_.bucketSeconds) - std::max(from, start);
            if (k == pending_) {
                AddShare(point, share);
            } else if (pending_ == kNoBucket || k > pending_) {
                Settle();
                pending_ = k;
                AddShare(point, share);
            } else if (cells_[k] == kNoPoint) {
                cells_[k] = point;  // the clock went back: fill a gap, keep what is there
            }
        }
    }

    // Settles the last open bucket, which no later stay will close, then gives the cells away:
    // call it once, after the last Add.
    std::vector<std::int32_t> Finish() {
        Settle();
        return std::move(cells_);
    }

private:
    static constexpr std::size_t kNoBucket = std::numeric_limits<std::size_t>::max();

    void AddShare(std::int32_t point, std::int64_t seconds) {
        for (auto& [p, s] : shares_) {
            if (p == point) {
                s += seconds;
                return;
            }
        }
        shares_.emplace_back(point, seconds);
    }

    void Settle() {
        if (pending_ == kNoBucket) return;
        // shares_ is not empty here, as Add puts a share in right after setting pending_. On a tie
        // the first maximum is taken, so the point that came first in the bucket wins.
        const auto most = std::max_element(shares_.begin(), shares_.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        cells_[pending_] = most->first;
        shares_.clear();
        pending_ = kNoBucket;
    }

    const Timeline& timeline_;
    std::vector<std::int32_t> cells_;
    std::size_t pending_ = kNoBucket;
    std::vector<std::pair<std::int32_t, std::int64_t>> shares_;
};

class Clients final : public Sink {
public:
    Clients(const Timeline& timeline, const std::vector<std::size_t>& busiest)
        : timeline_(timeline) {
        for (const std::size_t id : busiest) {
            // The index the next push_back will have, so it must be read before it. The strip
            // refers to the member timeline_, not the parameter, so this object must not be moved
            // or copied afterwards.
            At(id).busy = static_cast<std::int32_t>(busy_.size());
            busy_.push_back(Busy{id, {}, {}, StripBuilder(timeline_)});
        }
    }

    void Take(const Event& e) override {
        Client& c = At(e.client);
        ++c.events;
        c.roams += e.Roam();
        if (c.busy == kNoPoint) return;
        Busy& busy = busy_[static_cast<std::size_t>(c.busy)];
        // Each event counts as a visit, a late disconnect too, while time comes only from stays. A
        // visited point can therefore be missing from secondsAt.
        busy.visited.insert(e.point);
        if (e.left != kNoPoint) Stay(busy, e.left, e.leftSince, e.t);
    }

    // Open stays had no event to end them, so Take has not added them; they are cut off at `last`.
    // This must come before Fill, which gives the strips away.
    void End(LocalSeconds last, const std::vector<OpenStay>& open) override {
        for (const OpenStay& stay : open) {
            const Client& c = At(stay.client);
            if (c.busy != kNoPoint) {
                Stay(busy_[static_cast<std::size_t>(c.busy)], stay.point, stay.since, last);
            }
        }
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        // Rows exist for numbers that had no event, since At() fills the gaps and the constructor
        // adds the busiest, so only rows with events count.
        for (const Client& c : clients_) f.clients += c.events > 0;
        for (Busy& busy : busy_) {
            const Client& c = clients_[busy.client];
            if (c.events == 0) continue;
            ClientFigures out;
            out.mac = names.clients.Name(busy.client);
            out.events = c.events;
            out.roams = c.roams;
            out.pointsVisited = busy.visited.size();
            for (const auto& [point, seconds] : busy.secondsAt) {
                out.secondsAt.emplace_back(
                    static_cast<std::size_t>(index[static_cast<std::size_t>(point)]), seconds);
            }
            // The map has no fixed order; breaking ties by index keeps the output the same from
            // run to run.
            std::sort(out.secondsAt.begin(), out.secondsAt.end(), [](auto& a, auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            out.strip = busy.strip.Finish();
            for (std::int32_t& cell : out.strip) {
                if (cell != kNoPoint) cell = index[static_cast<std::size_t>(cell)];
            }
            f.busiest.push_back(std::move(out));
        }
        // Clients with equal counts keep the order in which `busiest` named them.
        std::stable_sort(f.busiest.begin(), f.busiest.end(),
                         [](auto& a, auto& b) { return a.events > b.events; });
    }

private:
    struct Client {
        std::int64_t events = 0;
        std::int64_t roams = 0;
        std::int32_t busy = kNoPoint;  // rank among the busiest
    };
    struct Busy {
        std::size_t client;
        std::unordered_set<std::int32_t> visited;
        std::unordered_map<std::int32_t, std::int64_t> secondsAt;
        StripBuilder strip;
    };

    Client& At(std::size_t client) {
        // Growing can move the rows, so a reference from an earlier call must not be used after
        // another At().
        if (client >= clients_.size()) clients_.resize(client + 1);
        return clients_[client];
    }

    static void Stay(Busy& busy, std::int32_t point, LocalSeconds from, LocalSeconds to) {
        // When the clock went back, a stay from 500 to 440 adds 0, not -60, and the strip ignores
        // it.
        busy.secondsAt[point] += std::max<std::int64_t>(0, to - from);
        busy.strip.Add(from, to, point);
    }

    Timeline timeline_;
    std::vector<Client> clients_;
    std::vector<Busy> busy_;
};

}  // namespace

std::unique_ptr<Sink> MakeClients(const Timeline& timeline,
                                  const std::vector<std::size_t>& busiest) {
    return std::make_unique<Clients>(timeline, busiest);
}

}  // namespace vestrel::report
