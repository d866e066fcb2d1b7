/*
 * Turns counted figures into rankings, written back into the same Figures. RankProblems picks the
 * ranked points, flags those that FarAbove finds well over the median from TypicalRate, then
 * merges ping-pong pairs and orders clients and devices. TypicalRate reads problemPoints, so it
 * gives 0 until they are filled.
 */
#include "report/analysis.h"

#include <algorithm>
#include <map>

#include "report/text.h"

namespace vestrel::report {

// Appends to problemPoints and pingPongPairs without clearing them, so both must be empty on
// entry.
void RankProblems(Figures& f) {
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].connects >= kRankedConnects) f.problemPoints.push_back(i);
    }
    // Cross products avoid rounding: 3 of 40 against 5 of 60 compares 180 with 200, so the second
    // goes first. The 128-bit type keeps large counts from overflowing.
    std::stable_sort(f.problemPoints.begin(), f.problemPoints.end(),
                     [&](std::size_t a, std::size_t b) {
                         const PointFigures& x = f.points[a];
                         const PointFigures& y = f.points[b];
                         // x.trouble / x.connects > y.trouble / y.connects, exactly
                         const auto l = static_cast<__int128>(x.trouble) * y.connects;
                         const auto r = static_cast<__int128>(y.trouble) * x.connects;
                         if (l != r) return l > r;
                         return x.trouble > y.trouble;
                     });

    // Must follow the filling of problemPoints; points outside that list keep the flag they had.
    const double typical = TypicalRate(f);
    for (const std::size_t i : f.problemPoints)
        f.points[i].flagged = FarAbove(f.points[i], typical);

    // Ping-pongs either way between two points, the pairs by their points' order first.
    std::map<std::pair<std::size_t, std::size_t>, std::int64_t> pairs;
    // Both directions add to one key, smaller index first: 3 from point 2 to 5 and 4 back give (2,
    // 5) with 7.
    for (const RoamFigures& r : f.roams) {
        if (r.pingPong > 0) pairs[std::minmax(r.from, r.to)] += r.pingPong;
    }
    for (const auto& [pair, count] : pairs) {
        f.pingPongPairs.push_back({pair.first, pair.second, count});
    }
    std::stable_sort(f.pingPongPairs.begin(), f.pingPongPairs.end(),
                     [](auto& a, auto& b) { return a.pingPong > b.pingPong; });

    std::erase_if(f.sticky, [](const StickyClient& c) { return c.episodes < kStickyEpisodes; });
    for (StickyClient& c : f.sticky) {
        std::sort(c.points.begin(), c.points.end(), [](auto& a, auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
    }
    std::sort(f.sticky.begin(), f.sticky.end(), [&](auto& a, auto& b) {
        if (a.episodes != b.episodes) return a.episodes > b.episodes;
        return FoldCase(a.mac) < FoldCase(b.mac);
    });
    std::sort(f.problemDevices.begin(), f.problemDevices.end(), [&](auto& a, auto& b) {
        if (a.trouble != b.trouble) return a.trouble > b.trouble;
        return FoldCase(a.mac) < FoldCase(b.mac);
    });
}

std::int64_t TotalRoams(const Figures& f) {
    std::int64_t roams = 0;
    for (const RoamFigures& r : f.roams) roams += r.count;
    return roams;
}

double TroubleRate(const PointFigures& p) {
    return p.connects > 0 ? static_cast<double>(p.trouble) / static_cast<double>(p.connects) : 0;
}

double TypicalRate(const Figures& f) {
    std::vector<double> rates;
    for (const std::size_t i : f.problemPoints) rates.push_back(TroubleRate(f.points[i]));
    if (rates.empty()) return 0;
    std::sort(rates.begin(), rates.end());
    const std::size_t n = rates.size();
    // An even count averages the middle two: 0.02, 0.04, 0.06 and 0.2 give 0.05, so one very bad
    // point hardly moves it.
    return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
}

// Takes the capped trouble, while `typical` comes from full counts. The 0.05 margin decides below
// a typical rate of 0.025, the factor above it: at 0.02, 13 of 200 (0.065) passes 0.06 but misses
// 0.07.
bool FarAbove(const PointFigures& p, double typical) {
    if (p.troubleClients < kFlagClients || p.connects <= 0) return false;
    const double rate = static_cast<double>(p.troubleCapped) / static_cast<double>(p.connects);
    return p.troubleCapped >= 10 && rate >= 3 * typical && rate >= typical + 0.05;
}

std::vector<std::size_t> PointsByTrouble(const Figures& f) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].disconnects > 0) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        const PointFigures& x = f.points[a];
        const PointFigures& y = f.points[b];
        const bool rx = x.connects >= kRankedConnects;
        const bool ry = y.connects >= kRankedConnects;
        if (rx != ry) return rx;
        // Unranked points skip the rate, since 1 trouble in 2 connects would already read as 50%.
        if (rx && TroubleRate(x) != TroubleRate(y)) return TroubleRate(x) > TroubleRate(y);
        if (x.trouble != y.trouble) return x.trouble > y.trouble;
        return x.disconnects > y.disconnects;
    });
    return shown;
}

}  // namespace vestrel::report
