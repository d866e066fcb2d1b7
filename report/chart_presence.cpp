// Clients connected over time per point, most clients first in groups that share a scale, and
// the table of peaks.
#include <algorithm>

#include "report/charts.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr std::size_t kAxisEvery = 10;  // rows of the picture between time axes
constexpr const char* kPresenceFill = "#7F9DB9";

}  // namespace

namespace {

constexpr std::size_t kPresenceRows = 40;  // drawn at once; the others behind a control

void PresenceRows(Page& p, const std::vector<std::size_t>& shown, const char* id) {
    const Figures& f = p.f;
    const double rowHeight = 38;
    const double axisHeight = 34;
    const double width = p.width - p.labels - 16;
    // Groups of kAxisEvery rows, each with its time axis; a last few rows join the group before,
    // so that no point is drawn alone on a scale of its own.
    std::vector<std::size_t> groupOf(shown.size());  // the group's first row
    std::vector<bool> lastOfGroup(shown.size());
    std::size_t groups = 0;
    for (std::size_t start = 0; start < shown.size(); ++groups) {
        std::size_t end = std::min(start + kAxisEvery, shown.size());
        if (shown.size() - end < kAxisEvery / 3) end = shown.size();
        for (std::size_t row = start; row < end; ++row) groupOf[row] = start;
        lastOfGroup[end - 1] = true;
        start = end;
    }
    const double height = 6 + static_cast<double>(shown.size()) * rowHeight +
                          static_cast<double>(groups) * axisHeight;
    const double cell = width / static_cast<double>(f.timeline.buckets);
    const double span = static_cast<double>(f.timeline.End() - f.timeline.start);

    Svg svg(p.out, Id(p, id), p.width, height, p.t("Clients connected over time per point"));
    double y = 6;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const PointFigures& point = f.points[shown[row]];
        const double base = y + rowHeight - 4;
        const double range = rowHeight - 10;
        svg.Label(p.labels - 8, base - 16, point.name, p.labelChars);
        svg.Text(
            p.labels - 8, base - 3,
            Fill(p.t("peak {0} at {1}"), {Count(point.peak), When(point.peakAt, false).substr(11)}),
            "end", "class=\"tick\"");
        svg.Line(p.labels, base, p.labels + width, base, "baseline");
        // The rows of a group share its scale, its first (highest) peak filling a row, so a
        // point with a peak of 2 does not look as full as one with 40. A step only where the
        // count changes, so a quiet point costs the page little.
        const PointFigures& top = f.points[shown[groupOf[row]]];
        const double most = static_cast<double>(std::max<std::int64_t>(top.peak, 1));
        std::string d = "M";
        d.append(Fixed(p.labels)).append(",").append(Fixed(base));
        std::uint32_t current = 0;
        for (std::size_t k = 0; k < point.clientsOverTime.size(); ++k) {
            const std::uint32_t n = point.clientsOverTime[k];
            if (n == current) continue;
            d.append("H").append(Fixed(p.labels + static_cast<double>(k) * cell));
            d.append("V").append(Fixed(base - static_cast<double>(n) / most * range));
            current = n;
        }
        d.append("H").append(
            Fixed(p.labels + static_cast<double>(point.clientsOverTime.size()) * cell));
        d.append("V").append(Fixed(base)).append("Z");
        svg.Raw("<path class=\"mark\" d=\"" + d + "\" fill=\"" + kPresenceFill + "\"><title>" +
                Html(point.name + ": " +
                     Fill(p.t("at most {0}, first at {1}"),
                          {p.n(point.peak, "client", "clients"), When(point.peakAt)})) +
                "</title></path>\n");
        const double px =
            p.labels + static_cast<double>(point.peakAt - f.timeline.start) / span * width;
        svg.Raw("<path class=\"peak\" d=\"M" + Fixed(px - 4) + "," + Fixed(base - range - 5) +
                "h8l-4,5z\"/>\n");
        y += rowHeight;
        if (lastOfGroup[row]) {
            TimeAxis(svg, f.timeline.start, f.timeline.End(), p.labels, width, y,
                     y - rowHeight * static_cast<double>(row - groupOf[row] + 1));
            y += axisHeight;
        }
    }
}

}  // namespace

void Presence(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (!f.points[i].clientsOverTime.empty() && f.points[i].peak > 0) all.push_back(i);
    }
    std::stable_sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].peak > f.points[b].peak;
    });
    if (all.empty()) {
        p.out +=
            "<p class=\"empty\">" + Html(p.t("No client was connected at any point.")) + "</p>\n";
        return;
    }
    // The busiest by peak, and the problems' points wherever they rank.
    const std::vector<std::size_t> problems = ProblemPointsShown(f);
    std::vector<std::size_t> shown;
    std::vector<std::size_t> rest;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const bool problem = std::find(problems.begin(), problems.end(), all[k]) != problems.end();
        (k < kPresenceRows || problem ? shown : rest).push_back(all[k]);
    }
    PresenceRows(p, shown, "presence");
    if (!rest.empty()) {
        p.out +=
            "<details class=\"more\"><summary>" +
            Html(Fill(p.t("Show the other {0}, by peak"),
                      {p.n(static_cast<std::int64_t>(rest.size()), "point", "points (other)")})) +
            "</summary>\n";
        PresenceRows(p, rest, "presence-more");
        p.out += "</details>\n";
    }
}

void PresenceTable(Page& p) {
    const Figures& f = p.f;
    std::vector<std::vector<Cell>> rows;
    const double span = f.first && f.last ? static_cast<double>(*f.last - *f.first) : 0;
    for (const PointFigures& point : f.points) {
        rows.push_back(
            {T(point.name),
             N(point.peak),
             point.peak > 0 ? At(point.peakAt) : T(""),
             {Fixed(static_cast<double>(point.presenceSeconds) / 3600.0, 1),
              std::to_string(point.presenceSeconds)},
             {span > 0 ? Fixed(static_cast<double>(point.presenceSeconds) / span, 2) : "",
              span > 0 ? Fixed(static_cast<double>(point.presenceSeconds) / span, 4) : "0"}});
    }
    if (!rows.empty()) {
        Table(p.out,
              {p.t("Point"), p.t("Peak clients"), p.t("First reached"), p.t("Client-hours"),
               p.t("Mean clients")},
              rows);
    }
}

}  // namespace vestrel::report::page
