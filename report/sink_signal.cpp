// Signal and coverage: what the access points' own logs tell beyond Vestrel's file. Each point's
// arrivals are counted by their dBm, so the median and the spread need no list of them.
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

// dBm from 0 down to this; a weaker reading counts as this.
constexpr int kWeakest = -150;

// Take builds a histogram of dBm per point, and Fill reads the quartiles from it by rank. Memory
// per point is therefore fixed, however many arrivals there are.
class SignalCoverage final : public Sink {
public:
    void Take(const Event& e) override {
        // A reading on any event is enough, a disconnect's included, though only arrivals enter
        // the histogram.
        if (e.signal) known_ = true;
        if (e.bandChange) {
            ++bandChanges_;
            ++At(e.point).bandChanges;
        }
        if (e.kind == EventKind::Disconnect) {
            if (e.weak) ++At(e.point).weakDrops;
            return;
        }
        // Arrivals without a reading are left out here, so arrivals equals the sum of byDbm, which
        // the ranks in Fill depend on.
        if (!e.signal) return;
        Point& p = At(e.point);
        ++p.arrivals;
        if (e.weak) ++p.weak;
        if (e.weak && e.Roam()) ++weakRoams_[{e.from, e.point}];
        // The sign is flipped to get an index: -67 goes to cell 67, -160 is clamped to -150 and
        // goes to cell 150, and a positive reading goes to cell 0.
        ++p.byDbm[static_cast<std::size_t>(-std::clamp(*e.signal, kWeakest, 0))];
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        f.bandChanges = bandChanges_;
        f.signalKnown = known_;
        // points_ grows only as far as the highest id that had something to count, so a point
        // beyond its end keeps the defaults in its row.
        for (std::size_t id = 0; id < index.size() && id < points_.size(); ++id) {
            if (index[id] == kNoPoint) continue;
            const Point& p = points_[id];
            PointFigures& out = f.points[static_cast<std::size_t>(index[id])];
            out.bandChanges = p.bandChanges;
            out.weakDrops = p.weakDrops;
            out.signal.arrivals = p.arrivals;
            out.signal.weak = p.weak;
            if (p.arrivals > 0) {
                static constexpr std::array<int, 5> kQuarters{0, 1, 2, 3, 4};
                for (const int q : kQuarters) {
                    // Ranks from the weakest to the strongest, rounded down: 9 arrivals give ranks
                    // 0, 2, 4, 6, 8, and 4 arrivals give 0, 0, 1, 2, 3. With an even number the
                    // median is thus the weaker of the two middle readings. The check above keeps
                    // the rank from going below 0.
                    out.signal.spread[static_cast<std::size_t>(q)] =
                        Ranked(p, (p.arrivals - 1) * q / 4);
                }
                out.signal.median = out.signal.spread[2];
            }
        }
        // Radios come from the name tables, not from events, so a point gets its radios even if no
        // signal was ever read there.
        for (const RadioName& r : names.radios) {
            if (r.interface.empty()) continue;
            const auto id = static_cast<std::size_t>(r.point);
            if (id >= index.size() || index[id] == kNoPoint) continue;
            f.points[static_cast<std::size_t>(index[id])].radios.push_back(
                {r.interface, std::string(r.band)});
        }
        for (const auto& [pair, count] : weakRoams_) {
            f.weakRoams.push_back(
                {static_cast<std::size_t>(index[static_cast<std::size_t>(pair.first)]),
                 static_cast<std::size_t>(index[static_cast<std::size_t>(pair.second)]), count, 0});
        }
        std::sort(f.weakRoams.begin(), f.weakRoams.end(), [](const auto& a, const auto& b) {
            return a.count != b.count ? a.count > b.count
                                      : std::pair(a.from, a.to) < std::pair(b.from, b.to);
        });
        for (PointFigures& p : f.points) {
            std::sort(p.radios.begin(), p.radios.end(),
                      [](const auto& a, const auto& b) { return a.interface < b.interface; });
        }
    }

private:
    struct Point {
        std::int64_t bandChanges = 0;
        std::int64_t weakDrops = 0;
        std::int64_t arrivals = 0;  // with a signal
        std::int64_t weak = 0;
        // One cell for each dBm from 0 down to kWeakest, both included, hence the + 1.
        std::array<std::int64_t, -kWeakest + 1> byDbm{};  // index: -dBm
    };

    Point& At(std::int32_t point) {
        const auto i = static_cast<std::size_t>(point);
        if (i >= points_.size()) points_.resize(i + 1);
        return points_[i];
    }

    // The dBm of the arrival at `rank` (0: the weakest).
    static int Ranked(const Point& p, std::int64_t rank) {
        // Walks up from the weakest cell, taking each cell's count off the rank until it drops
        // below 0. With two arrivals at -80 and one at -70, rank 2 falls to 0 at -80 and to -1 at
        // -70, so -70 is returned.
        for (int dbm = kWeakest; dbm <= 0; ++dbm) {
            rank -= p.byDbm[static_cast<std::size_t>(-dbm)];
            if (rank < 0) return dbm;
        }
        // Reached only by a rank not below the number of arrivals; Fill asks for arrivals - 1 at
        // most.
        return 0;
    }

    std::vector<Point> points_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> weakRoams_;  // (from, to)
    std::int64_t bandChanges_ = 0;
    bool known_ = false;
};

}  // namespace

std::unique_ptr<Sink> MakeSignalCoverage() { return std::make_unique<SignalCoverage>(); }

}  // namespace vestrel::report
