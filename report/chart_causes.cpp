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

}  // namespace

namespace {

// The bars of `shown`, on a scale to `most` disconnects.
void CauseBars(Page& p, const std::vector<std::size_t>& shown, std::int64_t most, const char* id,
               bool legend) {
    const Figures& f = p.f;
    std::vector<LegendEntry> entries;
    for (const std::string& c : p.causes) entries.push_back({CauseLabel(c), CauseColour(c)});
    const double legendHeight = legend ? LegendHeight(entries, p.width - p.labels) : 0;
    const double rowHeight = 22;
    const double top = legendHeight + 10;
    const double barWidth = p.width - p.labels - 130;
    const double height = top + static_cast<double>(shown.size()) * rowHeight + 34;
    const double step = NiceStep(static_cast<double>(most), p.width > 900 ? 8 : 5);
    const double scale = std::ceil(static_cast<double>(most) / step) * step;

    Svg svg(p.out, Id(p, id), p.width, height, "Disconnect causes per point");
    if (legend) DrawLegend(svg, entries, p.labels, 0, p.width - p.labels);
    const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
    for (double v = 0; v <= scale + 0.5; v += step) {
        const double x = p.labels + v / scale * barWidth;
        svg.Line(x, top - 4, x, axisTop, "grid");
        svg.Text(x, axisTop + 16, Count(static_cast<std::int64_t>(v)), "middle", "class=\"tick\"");
    }
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const PointFigures& point = f.points[shown[row]];
        const double y = top + static_cast<double>(row) * rowHeight;
        svg.Label(p.labels - 8, y + 15, point.name, p.labelChars);
        double x = p.labels;
        for (const std::string& c : p.causes) {
            const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                         [&](auto& cc) { return cc.cause == c; });
            if (it == point.causes.end()) continue;
            const double w = static_cast<double>(it->count) / scale * barWidth;
            svg.Rect(x, y + 3, w, rowHeight - 6, CauseColour(c),
                     point.name + ": " + CauseLabel(it->cause) + " \u2014 " + Count(it->count),
                     "mark");
            x += w;
        }
        std::string value = Count(point.disconnects);
        if (point.connects > 0) value += " \u00B7 " + Percent(TroubleRate(point)) + " trouble";
        svg.Text(x + 6, y + 15, value, "start", "class=\"value\"");
    }
}

}  // namespace

void Causes(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> shown = PointsByTrouble(f);
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No disconnects in this file.</p>\n";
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
        p.out += "<details class=\"more\"><summary>Show the other " +
                 Html(Plural(static_cast<std::int64_t>(rest.size()), "point", "points")) +
                 ", ranked likewise</summary>\n";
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
         {"Point", "Connects", "Disconnects", "Late", "Trouble", "Trouble per connect"}) {
        out += "<th>" + std::string(head) + "</th>";
    }
    for (const std::string& c : p.causes) {
        const KnownCause* known = FindKnownCause(c);
        out += "<th class=\"cause\">" +
               Html(c.empty() ? "no cause"
                    : known   ? std::string(known->gloss)
                              : c) +
               "</th>";
    }
    out += "<th class=\"causes\">Causes</th></tr></thead><tbody>\n";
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
        cell(point.connects > 0 ? Rate(TroubleRate(point)) : Cell{"", "0"});
        std::string all;
        for (const std::string& c : p.causes) {
            const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                         [&](auto& cc) { return cc.cause == c; });
            const std::int64_t count = it == point.causes.end() ? 0 : it->count;
            cell(N(count), "cause");
            if (count == 0) continue;
            const KnownCause* known = FindKnownCause(c);
            if (!all.empty()) all += " \u00B7 ";
            all += (c.empty() ? "no cause"
                    : known   ? std::string(known->gloss)
                              : c) +
                   " " + Count(count);
        }
        out += "<td class=\"causes\">" + Html(all) + "</td></tr>\n";
    }
    out += "</tbody></table></div>\n";
}

}  // namespace vestrel::report::page
