// The busiest clients: a strip each of where it was over time, and their table.
#include <algorithm>
#include <set>

#include "report/charts.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr std::size_t kTimesListed = 5;  // points in a client's row of the table

}  // namespace

// Colours for the busiest clients' strips: points that follow each other in a strip get
// different ones (a greedy colouring of that neighbourhood), so a move always shows; the name is
// on each bar's tooltip.
std::vector<std::string> StripColours(const Figures& f) {
    // Paul Tol's "light" set, none of them a cause's colour, so a strip is never read as one.
    static const char* const kColours[] = {"#77AADD", "#EE8866", "#EEDD88", "#FFAABB",
                                           "#99DDFF", "#44BB99", "#BBCC33", "#AAAA00"};
    std::vector<std::set<std::size_t>> next(f.points.size());
    for (const ClientFigures& c : f.busiest) {
        std::int32_t previous = -1;
        for (const std::int32_t cell : c.strip) {
            if (cell < 0 || cell == previous) continue;
            if (previous >= 0) {
                next[static_cast<std::size_t>(previous)].insert(static_cast<std::size_t>(cell));
                next[static_cast<std::size_t>(cell)].insert(static_cast<std::size_t>(previous));
            }
            previous = cell;
        }
    }
    std::vector<std::size_t> order(f.points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return next[a].size() > next[b].size(); });
    std::vector<int> colour(f.points.size(), -1);
    for (const std::size_t i : order) {
        std::vector<bool> taken(std::size(kColours), false);
        for (const std::size_t n : next[i]) {
            if (colour[n] >= 0) taken[static_cast<std::size_t>(colour[n])] = true;
        }
        int c = 0;
        while (c < static_cast<int>(std::size(kColours)) - 1 && taken[static_cast<std::size_t>(c)])
            ++c;
        colour[i] = c;
    }
    std::vector<std::string> out;
    for (const int c : colour) out.emplace_back(kColours[c]);
    return out;
}

void Strips(Page& p) {
    const Figures& f = p.f;
    if (f.busiest.empty() || f.timeline.buckets == 0) {
        p.out += "<p class=\"empty\">" + Html(p.t("No clients in this file.")) + "</p>\n";
        return;
    }
    const double rowHeight = 22;
    const double top = 4;
    const double width = p.width - p.labels - 16;
    const double cell = width / static_cast<double>(f.timeline.buckets);
    const double height = top + static_cast<double>(f.busiest.size()) * rowHeight + 40;
    Svg svg(p.out, Id(p, "clients"), p.width, height, p.t("The busiest clients, point by point"));
    const double axisTop = top + static_cast<double>(f.busiest.size()) * rowHeight;
    TimeAxis(svg, f.timeline.start, f.timeline.End(), p.labels, width, axisTop, top);
    for (std::size_t row = 0; row < f.busiest.size(); ++row) {
        const ClientFigures& c = f.busiest[row];
        const double y = top + static_cast<double>(row) * rowHeight;
        svg.Label(p.labels - 8, y + 15, c.mac, p.labelChars, "end", "class=\"mac\"");
        svg.Rect(p.labels, y + 3, width, rowHeight - 6, "#f3f3f3");
        // One bar for each run of buckets at the same point.
        for (std::size_t k = 0; k < c.strip.size();) {
            const std::int32_t point = c.strip[k];
            std::size_t end = k + 1;
            while (end < c.strip.size() && c.strip[end] == point) ++end;
            if (point >= 0) {
                const auto i = static_cast<std::size_t>(point);
                svg.Rect(p.labels + static_cast<double>(k) * cell, y + 3,
                         static_cast<double>(end - k) * cell, rowHeight - 6, p.stripColour[i],
                         c.mac + " \u2014 " + f.points[i].name + ", " +
                             When(f.timeline.BucketStart(k), false) + " \u2013 " +
                             When(f.timeline.BucketStart(end), false),
                         "mark");
            }
            k = end;
        }
    }
}

void StripTable(Page& p) {
    const Figures& f = p.f;
    std::vector<std::vector<Cell>> rows;
    for (const ClientFigures& c : f.busiest) {
        std::string at;
        std::int64_t total = 0;
        // The points it spent longest at; the rest in one sum.
        std::int64_t rest = 0;
        for (std::size_t k = 0; k < c.secondsAt.size(); ++k) {
            const auto& [point, seconds] = c.secondsAt[k];
            total += seconds;
            if (k >= kTimesListed) {
                rest += seconds;
                continue;
            }
            if (!at.empty()) at += ", ";
            at += f.points[point].name + " " + p.d(seconds);
        }
        if (c.secondsAt.size() > kTimesListed) {
            at += ", " + Fill(p.t("{0} more {1}"),
                              {std::to_string(c.secondsAt.size() - kTimesListed), p.d(rest)});
        }
        rows.push_back({T(c.mac),
                        N(c.events),
                        N(static_cast<std::int64_t>(c.pointsVisited)),
                        N(c.roams),
                        {p.d(total), std::to_string(total)},
                        T(at)});
    }
    Table(p.out,
          {p.t("Client"), p.t("Events"), p.t("Points"), p.t("Roams"), p.t("Connected"),
           p.t("Time connected per point")},
          rows);
}

}  // namespace vestrel::report::page
