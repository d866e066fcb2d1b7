// The roam matrix (from rows to columns, darker for more) and the table of every pair.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "report/charts.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr double kMatrixCell = 36;  // wide enough for a five-digit count

// The points of the matrix: those of the pairs with most ping-pongs and then most roams, as
// many as fit.
std::vector<std::size_t> MatrixPoints(const Figures& f, std::size_t fit) {
    std::vector<std::size_t> chosen;
    const auto add = [&](std::size_t a, std::size_t b) {
        const bool hasA = std::find(chosen.begin(), chosen.end(), a) != chosen.end();
        const bool hasB = std::find(chosen.begin(), chosen.end(), b) != chosen.end();
        if (chosen.size() + !hasA + !hasB > fit) return;
        if (!hasA) chosen.push_back(a);
        if (!hasB) chosen.push_back(b);
    };
    for (std::size_t k = 0; k < f.pingPongPairs.size() && k < fit / 4; ++k) {
        add(f.pingPongPairs[k].a, f.pingPongPairs[k].b);
    }
    for (const RoamFigures& r : f.roams) {
        if (chosen.size() >= fit) break;
        add(r.from, r.to);
    }
    std::sort(chosen.begin(), chosen.end());  // by name
    return chosen;
}

}  // namespace

void Matrix(Page& p) {
    const Figures& f = p.f;
    std::int64_t most = 0;
    std::set<std::size_t> involved;
    for (const RoamFigures& r : f.roams) {
        involved.insert(r.from);
        involved.insert(r.to);
        most = std::max(most, r.count);
    }
    if (involved.empty()) {
        p.out += "<p class=\"empty\">No roams in this file.</p>\n";
        return;
    }
    const auto fit = static_cast<std::size_t>((p.width - p.labels - 20) / kMatrixCell);
    const std::vector<std::size_t> shown = MatrixPoints(f, fit);
    std::size_t longest = 0;
    for (const std::size_t i : shown) {
        longest = std::max(longest, std::min<std::size_t>(CodePoints(f.points[i].name), 20));
    }
    const double top = 22 + static_cast<double>(longest) * kCharWidth * 0.77;
    const double n = static_cast<double>(shown.size());
    const double cell = kMatrixCell;
    const double height = top + n * cell + 10;
    std::map<std::pair<std::size_t, std::size_t>, const RoamFigures*> byPair;
    for (const RoamFigures& r : f.roams) byPair[{r.from, r.to}] = &r;

    Svg svg(p.out, Id(p, "roams"), p.width, height, "Roams between points");
    for (std::size_t c = 0; c < shown.size(); ++c) {
        const double x = p.labels + (static_cast<double>(c) + 0.5) * cell;
        svg.Label(x, top - 8, f.points[shown[c]].name, 20, "start",
                  "transform=\"rotate(-50 " + Fixed(x) + " " + Fixed(top - 8) + ")\"");
    }
    for (std::size_t r = 0; r < shown.size(); ++r) {
        const double y = top + static_cast<double>(r) * cell;
        svg.Label(p.labels - 8, y + cell / 2 + 4, f.points[shown[r]].name, p.labelChars);
        for (std::size_t c = 0; c < shown.size(); ++c) {
            const double x = p.labels + static_cast<double>(c) * cell;
            if (r == c) {
                svg.Rect(x + 0.5, y + 0.5, cell - 1, cell - 1, "#f3f3f3");
                continue;
            }
            const auto it = byPair.find({shown[r], shown[c]});
            if (it == byPair.end()) {
                svg.Rect(x + 0.5, y + 0.5, cell - 1, cell - 1, "#fbfbfb");
                continue;
            }
            const RoamFigures& roam = *it->second;
            const double t = std::sqrt(static_cast<double>(roam.count) / static_cast<double>(most));
            std::string tip = f.points[roam.from].name + " \u2192 " + f.points[roam.to].name +
                              ": " + Plural(roam.count, "roam", "roams");
            if (roam.pingPong > 0) tip += ", " + Count(roam.pingPong) + " of them ping-pong";
            svg.Rect(x + 0.5, y + 0.5, cell - 1, cell - 1, HeatColour(0.12 + 0.88 * t), tip,
                     "mark");
            const std::string text = Count(roam.count);
            const double digits = static_cast<double>(std::to_string(roam.count).size());
            const double size = std::min(11.0, (cell - 5) / (digits * 0.6 + 0.3));
            svg.Text(x + cell / 2, y + cell / 2 + size * 0.36, text, "middle",
                     std::string(t > 0.5 ? "class=\"cell light\"" : "class=\"cell\"") +
                         " font-size=\"" + Fixed(size) + "\"");
        }
    }
    if (involved.size() > shown.size()) {
        p.out += "<p class=\"note\">" + std::to_string(shown.size()) + " of " +
                 std::to_string(involved.size()) +
                 " points with roams fit: those of the pairs with the most ping-pongs, then the "
                 "most roams. The table below ranks every pair.</p>\n";
    }
}

void RoamTable(Page& p) {
    const Figures& f = p.f;
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string> ids;
    for (const RoamFigures& r : f.roams) {
        rows.push_back(
            {T(f.points[r.from].name), T(f.points[r.to].name), N(r.count), N(r.pingPong)});
        ids.push_back(RoamAnchor(r.from, r.to));
    }
    if (!rows.empty()) Table(p.out, {"From", "To", "Roams", "Of them ping-pong"}, rows, ids);
}

}  // namespace vestrel::report::page
