// Disconnect causes per point: a stacked bar each, worst first, and the table of every point.
#include <algorithm>
#include <cmath>

#include "report/analysis.h"
#include "report/causes.h"
#include "report/charts.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr std::size_t kBarPoints = 40;  // drawn at once; the others behind a control

// The bars of `shown`, on a scale to `most` disconnects. A bar is a point's disconnects: first
// those the client was still there for, cause by cause in the causes' order (trouble first, in
// colour; the client's own leaving and no note in greys), then, apart and hatched, the late
// ones, which the old point logged after the client had moved on and which are no trouble
// whatever their note says.
void CauseBars(Page& p, const std::vector<std::size_t>& shown, std::int64_t most, const char* id,
               bool legend) {
    const Figures& f = p.f;
    const std::string hatch = Id(p, id) + "-hatch";
    std::vector<LegendEntry> entries;
    for (const std::string& c : p.causes) entries.push_back({CauseLabel(p, c), CauseColour(c)});
    if (f.late > 0) entries.push_back({p.t(kAfterAMove), "url(#" + hatch + ")"});
    const double legendHeight = legend ? LegendHeight(entries, p.width - p.labels) : 0;
    const double rowHeight = 22;
    const double gap = 5;  // between a bar and its late part
    const double top = legendHeight + 10;
    const double barWidth = p.width - p.labels - 130 - gap;
    const double height = top + static_cast<double>(shown.size()) * rowHeight + 34;
    const double step = NiceStep(static_cast<double>(most), p.width > 900 ? 8 : 5);
    const double scale = std::ceil(static_cast<double>(most) / step) * step;

    Svg svg(p.out, Id(p, id), p.width, height, p.t("Disconnect causes per point"));
    svg.Raw("<defs><pattern id=\"" + hatch +
            "\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" "
            "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"" +
            std::string(kLateFill) + "\"/><rect width=\"2\" height=\"6\" fill=\"" +
            std::string(kLateStripe) + "\"/></pattern></defs>\n");
    if (legend) DrawLegend(svg, entries, p.labels, 0, p.width - p.labels);
    const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
    for (double v = 0; v <= scale + 0.5; v += step) {
        const double x = p.labels + v / scale * barWidth;
        svg.Line(x, top - 4, x, axisTop, "grid");
        svg.Text(x, axisTop + 16, Count(static_cast<std::int64_t>(v)), "middle", "class=\"tick\"");
    }
    const auto countOf = [](const std::vector<CauseCount>& causes, const std::string& c) {
        const auto it =
            std::find_if(causes.begin(), causes.end(), [&](auto& cc) { return cc.cause == c; });
        return it == causes.end() ? std::int64_t{0} : it->count;
    };
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const PointFigures& point = f.points[shown[row]];
        const double y = top + static_cast<double>(row) * rowHeight;
        svg.Label(p.labels - 8, y + 15, point.name, p.labelChars);
        double x = p.labels;
        for (const std::string& c : p.causes) {
            const std::int64_t n = countOf(point.causes, c) - countOf(point.lateCauses, c);
            if (n <= 0) continue;
            const double w = static_cast<double>(n) / scale * barWidth;
            svg.Rect(x, y + 3, w, rowHeight - 6, CauseColour(c),
                     point.name + ": " + CauseLabel(p, c) + " \u2014 " + Count(n), "mark");
            x += w;
        }
        if (point.late > 0) {
            x += gap;
            const double w = static_cast<double>(point.late) / scale * barWidth;
            std::string tip = point.name + ": " + p.t(kAfterAMove) + " \u2014 " + Count(point.late);
            for (const CauseCount& c : point.lateCauses) {
                tip += "\n  " + CauseLabel(p, c.cause) + " " + Count(c.count);
            }
            svg.Rect(x, y + 3, w, rowHeight - 6, "url(#" + hatch + ")", tip, "mark");
            x += w;
        }
        std::string value = Count(point.disconnects);
        if (point.connects > 0) {
            value += " \u00B7 " + PercentOf(point.trouble, point.connects) + " " + p.t("trouble");
        }
        svg.Text(x + 6, y + 15, value, "start", "class=\"value\"");
    }
}

}  // namespace

void Causes(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> shown = PointsByTrouble(f);
    if (shown.empty()) {
        p.out += "<p class=\"empty\">" + Html(p.t("No disconnects in this file.")) + "</p>\n";
        return;
    }
    // One scale for all, so that the bars of the points behind the control compare.
    std::int64_t most = 0;
    for (const std::size_t i : shown) most = std::max(most, f.points[i].disconnects);
    // The ranked points come first, so the problems' points are always among those drawn.
    std::vector<std::size_t> rest;
    if (shown.size() > kBarPoints) {
        rest.assign(shown.begin() + kBarPoints, shown.end());
        shown.resize(kBarPoints);
    }
    CauseBars(p, shown, most, "causes", true);
    if (!rest.empty()) {
        p.out +=
            "<details class=\"more\"><summary>" +
            Html(Fill(p.t("Show the other {0}, ranked likewise"),
                      {p.n(static_cast<std::int64_t>(rest.size()), "point", "points (other)")})) +
            "</summary>\n";
        CauseBars(p, rest, most, "causes-more", false);
        p.out += "</details>\n";
    }
}

// One row per point; the causes in columns of their own in a wide window, and in one cell that
// wraps in a narrow one (CSS picks), so the table fits 800 pixels without a sideways scroll.
void CausesTable(Page& p) {
    const Figures& f = p.f;
    if (f.points.empty()) return;
    std::string& out = p.out;
    out += f.points.size() > kShortTable ? "<div class=\"scroll long\">" : "<div class=\"scroll\">";
    out += "<table class=\"sortable causes\"><thead><tr>";
    for (const char* head :
         {"Point", "Connects", "Disconnects", "After a move", "Trouble", "Trouble per connect"}) {
        out += SortHead(p.t(head));
    }
    for (const std::string& c : p.causes) out += SortHead(CauseName(p, c), "cause");
    out += "<th class=\"causes\">" + Html(p.t("Causes")) + "</th></tr></thead><tbody>\n";
    const auto cell = [&](const Cell& c, const char* cls = nullptr) {
        out += "<td class=\"n";
        if (cls) out += std::string(" ") + cls;
        out += "\" data-v=\"" + Html(c.second) + "\">" + Html(c.first) + "</td>";
    };
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        const PointFigures& point = f.points[i];
        out += "<tr id=\"" + PointAnchor(i) + "\"><td>" + Html(point.name) + "</td>";
        cell(N(point.connects));
        cell(N(point.disconnects));
        cell(N(point.late));
        cell(N(point.trouble));
        cell(point.connects > 0
                 ? Cell{PercentOf(point.trouble, point.connects), Fixed(TroubleRate(point), 6)}
                 : Cell{"", "0"});
        std::string all;
        for (const std::string& c : p.causes) {
            const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                         [&](auto& cc) { return cc.cause == c; });
            const std::int64_t count = it == point.causes.end() ? 0 : it->count;
            cell(N(count), "cause");
            if (count == 0) continue;
            if (!all.empty()) all += " \u00B7 ";
            all += CauseName(p, c) + " " + Count(count);
        }
        out += "<td class=\"causes\">" + Html(all) + "</td></tr>\n";
    }
    out += "</tbody></table></div>\n";
}

}  // namespace vestrel::report::page
