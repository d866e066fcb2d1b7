// Presence over time: how many clients each point has at once, its peak, the time clients spent
// there, and for the charted points the most present in each bucket of the timeline.
#include <algorithm>
#include <limits>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

class Presence final : public Sink {
public:
    Presence(const Timeline& timeline, const std::vector<std::size_t>& charted)
        : timeline_(timeline) {
        for (const std::size_t id : charted) {
            Point& p = At(static_cast<std::int32_t>(id));
            p.charted = true;
            p.series.assign(timeline_.buckets, 0);
        }
    }

    void Take(const Event& e) override {
        if (e.left != kNoPoint) Change(e.left, e.t, -1);
        if (e.arrived) Change(e.point, e.t, +1);
    }

    // Presence still open ends at the last stamp.
    void End(LocalSeconds last, const std::vector<OpenStay>&) override {
        for (Point& p : points_) {
            Advance(p, last);
            if (p.charted && timeline_.buckets > 0) FillSeries(p, timeline_.buckets - 1);
        }
    }

    void Fill(Figures& f, const PointIndex& index, const Names&) override {
        for (std::size_t id = 0; id < index.size() && id < points_.size(); ++id) {
            if (index[id] == kNoPoint) continue;
            Point& p = points_[id];
            PointFigures& out = f.points[static_cast<std::size_t>(index[id])];
            out.peak = p.peak;
            out.peakAt = p.peakAt;
            out.presenceSeconds = p.presenceSeconds;
            out.clientsOverTime = std::move(p.series);
        }
    }

private:
    struct Point {
        std::int64_t present = 0;
        std::int64_t peak = 0;
        LocalSeconds peakAt = 0;
        std::int64_t presenceSeconds = 0;
        LocalSeconds changedAt = std::numeric_limits<LocalSeconds>::min();
        bool charted = false;
        std::vector<std::uint32_t> series;  // most present per bucket, filled up to seriesAt
        std::size_t seriesAt = 0;
    };

    Point& At(std::int32_t point) {
        const auto i = static_cast<std::size_t>(point);
        if (i >= points_.size()) points_.resize(i + 1);
        return points_[i];
    }

    // The number of clients present at `point` changes by `delta` at `t`.
    void Change(std::int32_t point, LocalSeconds t, int delta) {
        Point& p = At(point);
        Advance(p, t);
        p.present += delta;
        if (p.present > p.peak) {
            p.peak = p.present;
            p.peakAt = t;
        }
        if (p.charted && timeline_.buckets > 0) {
            const std::size_t k = timeline_.BucketOf(t);
            p.series[k] = std::max(p.series[k], static_cast<std::uint32_t>(p.present));
        }
    }

    // Carries the point's count forward to `t`: into its presence time and its series.
    void Advance(Point& p, LocalSeconds t) {
        if (t > p.changedAt) {
            if (p.present > 0) p.presenceSeconds += p.present * (t - p.changedAt);
            p.changedAt = t;
        }
        if (p.charted && timeline_.buckets > 0) FillSeries(p, timeline_.BucketOf(t));
    }

    // The buckets after the last change up to `k` held the count as it stood.
    static void FillSeries(Point& p, std::size_t k) {
        for (; p.seriesAt < k; ++p.seriesAt) {
            auto& cell = p.series[p.seriesAt + 1];
            cell = std::max(cell, static_cast<std::uint32_t>(p.present));
        }
    }

    Timeline timeline_;
    std::vector<Point> points_;
};

}  // namespace

std::unique_ptr<Sink> MakePresence(const Timeline& timeline,
                                   const std::vector<std::size_t>& charted) {
    return std::make_unique<Presence>(timeline, charted);
}

}  // namespace vestrel::report
