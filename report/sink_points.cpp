// Point totals: what each point logged, and what the rules made of it.
#include <algorithm>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

// Counts are kept by point id while events arrive, and Fill moves them to the rows that index
// assigns. This Fill also sizes f.points; the Fill methods of Presence, SignalCoverage and
// TroubleSpread index into it without sizing it, so they rely on the rows being there already.
class PointTotals final : public Sink {
public:
    void Take(const Event& e) override {
        Point& p = At(e.point);
        if (e.Arrival()) {
            ++p.connects;
            if (e.pingPong) {
                ++pingPong_;
                ++p.pingPong;
                // A ping-pong counts once in the total and at both of its ends. At may grow
                // points_ and leave p dangling, so p must not be used after this call.
                ++At(e.from).pingPong;
            }
            return;
        }
        ++p.disconnects;
        AddCause(p.causes, e.cause);
        // A late disconnect stays in the plain counts too, so late and lateCauses are subsets of
        // disconnects and causes. Late and trouble are tested separately; one disconnect may count
        // as both.
        if (e.late) {
            AddCause(p.lateCauses, e.cause);
            ++p.late;
            ++late_;
        }
        if (e.trouble) {
            ++p.trouble;
            ++trouble_;
        }
    }

    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        std::size_t count = 0;
        // Each comparison adds 0 or 1. The rows in index must run from 0 to count - 1 without
        // gaps, since they are used as positions in f.points.
        for (const std::int32_t i : index) count += i != kNoPoint;
        f.points.resize(count);
        for (std::size_t id = 0; id < index.size(); ++id) {
            if (index[id] == kNoPoint) continue;
            const Point& p = points_[id];
            PointFigures& out = f.points[static_cast<std::size_t>(index[id])];
            out.name = names.points.Name(id);
            out.connects = p.connects;
            out.disconnects = p.disconnects;
            out.late = p.late;
            out.trouble = p.trouble;
            out.pingPong = p.pingPong;
            for (const auto& [from, to] :
                 {std::pair{&p.causes, &out.causes}, std::pair{&p.lateCauses, &out.lateCauses}}) {
                for (const auto& [cause, n] : *from) to->push_back({names.causes.Name(cause), n});
                // The larger count comes first and equal counts go by name, so the order in which
                // causes were first seen leaves no trace: b 2, a 2, c 5 becomes c, a, b.
                std::sort(to->begin(), to->end(), [](auto& a, auto& b) {
                    return a.count != b.count ? a.count > b.count : a.cause < b.cause;
                });
            }
        }
        f.pingPong = pingPong_;
        f.late = late_;
        f.trouble = trouble_;
    }

private:
    using Causes =
        std::vector<std::pair<std::size_t, std::int64_t>>;  // cause, count; first seen first
    struct Point {
        std::int64_t connects = 0;
        std::int64_t disconnects = 0;
        std::int64_t late = 0;
        std::int64_t trouble = 0;
        std::int64_t pingPong = 0;
        Causes causes;
        Causes lateCauses;
    };

    // Makes room up to the id asked for. The reference holds only until a later call grows
    // points_, and a negative id would become a huge index, so callers must pass real points.
    Point& At(std::int32_t point) {
        const auto i = static_cast<std::size_t>(point);
        if (i >= points_.size()) points_.resize(i + 1);
        return points_[i];
    }

    static void AddCause(Causes& causes, std::size_t cause) {
        for (auto& [id, n] : causes) {
            if (id == cause) {
                ++n;
                return;
            }
        }
        causes.emplace_back(cause, 1);
    }

    std::vector<Point> points_;
    std::int64_t pingPong_ = 0;
    std::int64_t late_ = 0;
    std::int64_t trouble_ = 0;
};

}  // namespace

std::unique_ptr<Sink> MakePointTotals() { return std::make_unique<PointTotals>(); }

}  // namespace vestrel::report
