// The roam matrix: roams and the ping-pongs among them, by the points they went from and to.
#include <algorithm>
#include <unordered_map>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

class RoamMatrix final : public Sink {
public:
    void Take(const Event& e) override {
        if (!e.Roam()) return;
        // The first roam between two points creates their entry with zero counts; direction
        // matters, so A to B and B to A are separate entries.
        Count& roam = roams_[Key(e.from, e.point)];
        ++roam.count;
        roam.pingPong += e.pingPong;
    }

    void Fill(Figures& f, const PointIndex& index, const Names&) override {
        const auto at = [&](std::uint64_t id) {
            return static_cast<std::size_t>(index[static_cast<std::size_t>(id)]);
        };
        // The upper half of the key is the point left, the lower half the point reached. Both must
        // have a row in index, as the result is used as a position.
        for (const auto& [key, roam] : roams_) {
            f.roams.push_back({at(key >> 32), at(key & 0xFFFFFFFF), roam.count, roam.pingPong});
        }
        std::sort(f.roams.begin(), f.roams.end(), [](const RoamFigures& a, const RoamFigures& b) {
            if (a.count != b.count) return a.count > b.count;
            return std::pair(a.from, a.to) < std::pair(b.from, b.to);  // points are by name
        });
    }

private:
    struct Count {
        std::int64_t count = 0;
        std::int64_t pingPong = 0;
    };
    // Packs two ids into one number: from 3 to 7 gives 3 * 2^32 + 7 = 12884901895. Casting `to` to
    // 32 unsigned bits keeps a sign from spilling into the upper half.
    static std::uint64_t Key(std::int32_t from, std::int32_t to) {
        return static_cast<std::uint64_t>(from) << 32 | static_cast<std::uint32_t>(to);
    }

    std::unordered_map<std::uint64_t, Count> roams_;
};

}  // namespace

std::unique_ptr<Sink> MakeRoamMatrix() { return std::make_unique<RoamMatrix>(); }

}  // namespace vestrel::report
