// The roam matrix (from rows to columns, darker for more) and the table of every pair.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "report/charts.h"
#include "report/colour.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr double kMatrixCell = 36;  // wide enough for a five-digit count

// The points of the matrix: those of the pairs with most ping-pongs, the problems' points, then
// those of the pairs with the most roams, as many as fit.
std::vector<std::size_t> MatrixPoints(const Figures& f, std::size_t fit,
                                      const std::set<std::size_t>& involved) {
    std::vector<std::size_t> chosen;
    // Takes both points of a pair or neither, since one point without the other would not show the
    // roams between them. A point already chosen costs no place and a pair of equal points costs
    // one: with 9 of 10 places used, two new points are refused, but one new point beside a chosen
    // one still fits.
    const auto add = [&](std::size_t a, std::size_t b) {
        const bool hasA = std::find(chosen.begin(), chosen.end(), a) != chosen.end();
        const bool hasB = std::find(chosen.begin(), chosen.end(), b) != chosen.end();
        if (chosen.size() + !hasA + (!hasB && a != b) > fit) return;
        if (!hasA) chosen.push_back(a);
        if (!hasB && a != b) chosen.push_back(b);
    };
    // At most a quarter of the places as pairs, so ping-pongs take at most half of the map: with
    // 20 places, 5 pairs and up to 10 points.
    for (std::size_t k = 0; k < f.pingPongPairs.size() && k < fit / 4; ++k) {
        add(f.pingPongPairs[k].a, f.pingPongPairs[k].b);
    }
    for (const std::size_t i : ProblemPointsShown(f)) {
        // The same index twice adds a single point; a problem's point without any roam is left
        // out, as its row and column would be blank.
        if (involved.count(i)) add(i, i);
    }
    // A pair that does not fit is passed over without ending the loop, because a later pair may
    // need just one more place.
    for (const RoamFigures& r : f.roams) {
        if (chosen.size() >= fit) break;
        add(r.from, r.to);
    }
    std::sort(chosen.begin(), chosen.end());  // by name
    return chosen;
}

// The heat map of the roams between `shown`, `width` wide; cells without roams stay blank.
void Grid(Page& p, const std::vector<std::size_t>& shown, const char* id, double width) {
    const Figures& f = p.f;
    // The highest count is taken over every roam and not just those drawn, so a count has the same
    // shade in the small map and in the full one.
    std::int64_t most = 0;
    for (const RoamFigures& r : f.roams) most = std::max(most, r.count);
    std::size_t longest = 0;
    for (const std::size_t i : shown) {
        longest = std::max(longest, std::min<std::size_t>(CodePoints(f.points[i].name), 20));
    }
    // Room above the grid for the slanted names: 0.77 is about the sine of 50 degrees, the angle
    // they are turned by, and the cap of 20 characters is the one the labels below are given.
    const double top = 22 + static_cast<double>(longest) * kCharWidth * 0.77;
    const double n = static_cast<double>(shown.size());
    const double cell = kMatrixCell;
    const double height = top + n * cell + 10;
    // From a point's index to its place in `shown`, -1 when it is not drawn. Rows and columns have
    // the same order, so one lookup serves both.
    std::vector<std::int32_t> column(f.points.size(), -1);
    for (std::size_t c = 0; c < shown.size(); ++c) column[shown[c]] = static_cast<std::int32_t>(c);

    Svg svg(p.out, Id(p, id), width, height, p.t("Roams between points"));
    for (std::size_t c = 0; c < shown.size(); ++c) {
        const double x = p.labels + (static_cast<double>(c) + 0.5) * cell;
        svg.Label(x, top - 8, f.points[shown[c]].name, 20, "start",
                  "transform=\"rotate(-50 " + Fixed(x) + " " + Fixed(top - 8) + ")\"");
    }
    svg.Rect(p.labels, top, n * cell, n * cell, "#fbfbfb");
    for (std::size_t r = 0; r < shown.size(); ++r) {
        const double y = top + static_cast<double>(r) * cell;
        svg.Label(p.labels - 8, y + cell / 2 + 4, f.points[shown[r]].name, p.labelChars);
        svg.Rect(p.labels + static_cast<double>(r) * cell + 0.5, y + 0.5, cell - 1, cell - 1,
                 "#f3f3f3");
    }
    for (const RoamFigures& roam : f.roams) {
        const std::int32_t r = column[roam.from];
        const std::int32_t c = column[roam.to];
        if (r < 0 || c < 0) continue;
        const double x = p.labels + static_cast<double>(c) * cell;
        const double y = top + static_cast<double>(r) * cell;
        // The square root lifts the low counts: at a highest count of 400, a count of 100 gives
        // 0.5 where a linear scale gives 0.25. The 0.12 added below keeps even a rare roam apart
        // from a blank cell.
        const double t = std::sqrt(static_cast<double>(roam.count) / static_cast<double>(most));
        std::string tip = f.points[roam.from].name + " \u2192 " + f.points[roam.to].name + ": " +
                          p.n(roam.count, "roam", "roams");
        if (roam.pingPong > 0) {
            tip += ", " + Fill(p.t("{0} of them ping-pong"), {Count(roam.pingPong)});
        }
        const std::string fill = HeatColour(0.12 + 0.88 * t);
        svg.Rect(x + 0.5, y + 0.5, cell - 1, cell - 1, fill, tip, "mark");
        const std::string text = Count(roam.count);
        const double digits = static_cast<double>(std::to_string(roam.count).size());
        // Shrinks the number until it fits the cell: four digits still get the full 11, five get
        // 31 / 3.3, about 9.4.
        const double size = std::min(11.0, (cell - 5) / (digits * 0.6 + 0.3));
        // Black or white, whichever reads better on this cell (4.5:1 at least on any).
        svg.Text(x + cell / 2, y + cell / 2 + size * 0.36, text, "middle",
                 "class=\"cell\" fill=\"" + std::string(colour::TextOn(fill)) + "\" font-size=\"" +
                     Fixed(size) + "\"");
    }
}

std::set<std::size_t> Involved(const Figures& f) {
    std::set<std::size_t> involved;
    for (const RoamFigures& r : f.roams) {
        involved.insert(r.from);
        involved.insert(r.to);
    }
    return involved;
}

}  // namespace

void Matrix(Page& p) {
    const Figures& f = p.f;
    const std::set<std::size_t> involved = Involved(f);
    if (involved.empty()) {
        p.out += "<p class=\"empty\">" + Html(p.t("No roams in this file.")) + "</p>\n";
        return;
    }
    // Whole cells that fit beside the labels, rounded down: a width of 960 with labels of 200
    // leaves 740, which is 20 cells.
    const auto fit = static_cast<std::size_t>((p.width - p.labels - 20) / kMatrixCell);
    Grid(p, MatrixPoints(f, fit, involved), "roams", p.width);
}

// Sets the wide layout on `p` itself and does not restore it, so whatever is drawn into `p`
// afterwards has these widths and labels.
void MatrixAll(Page& p) {
    const Figures& f = p.f;
    const std::set<std::size_t> involved = Involved(f);
    p.width = kWideWidth;
    p.suffix = "";
    p.labels = 200;
    p.labelChars = 28;
    const auto fit = static_cast<std::size_t>((p.width - p.labels - 20) / kMatrixCell);
    const std::size_t narrowFit = static_cast<std::size_t>((kNarrowWidth - 150 - 20) / kMatrixCell);
    // The smaller of the two fits decides, so the full map is offered as soon as either window's
    // map leaves a point out. No roams at all also ends here.
    if (involved.size() <= std::min(fit, narrowFit)) return;
    p.out += "<p class=\"note\">" +
             Html(Fill(p.t("The map shows {0} of {1} points with roams (fewer in a narrow "
                           "window): those of the pairs with the most ping-pongs, the problems' "
                           "points, then the most roams. The table below ranks every pair."),
                       {std::to_string(std::min(fit, involved.size())),
                        std::to_string(involved.size())})) +
             "</p>\n<details class=\"more\"><summary>" +
             Html(Fill(p.t("Show the map of all {0} points with roams"),
                       {std::to_string(involved.size())})) +
             "</summary>\n<div class=\"pan\">\n";
    const std::vector<std::size_t> all(involved.begin(), involved.end());
    // The reverse of the fit above: the width follows from the number of points, so 50 points with
    // labels of 200 need 2020. The set has already put the indices in ascending order, the order
    // MatrixPoints sorts into as well.
    Grid(p, all, "roams-all", p.labels + static_cast<double>(all.size()) * kMatrixCell + 20);
    p.out += "</div>\n</details>\n";
}

void RoamTable(Page& p) {
    const Figures& f = p.f;
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string> ids;
    for (const RoamFigures& r : f.roams) {
        rows.push_back(
            {T(f.points[r.from].name), T(f.points[r.to].name), N(r.count), N(r.pingPong)});
        // Pushed in step with `rows`, so the same index means the same roam in both.
        ids.push_back(RoamAnchor(r.from, r.to));
    }
    if (!rows.empty()) {
        Table(p.out, {p.t("From"), p.t("To"), p.t("Roams"), p.t("Of them ping-pong")}, rows, ids);
    }
}

}  // namespace vestrel::report::page
