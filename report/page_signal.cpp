// Signal and coverage, for the access points' own logs (Vestrel's file carries no signal): the
// points that drop clients on a weak signal and take them on one, the roams that arrive weak,
// each point's spread of arrival signals drawn, and its table. The files read and their formats.
#include <algorithm>

#include "report/charts.h"
#include "report/language.h"
#include "report/page_text.h"
#include "report/svg.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

// The longest list a box shows. Of 11 items a box writes 8 and its note says that 3 more are in
// the table.
constexpr std::size_t kListed = 8;
// The spread's scale, in dBm: weaker or stronger readings are drawn at its ends.
constexpr int kScaleWeakest = -100;
// Has to stay above kScaleWeakest: std::clamp needs its bounds in order, and the drawing divides
// by their difference, 70.
constexpr int kScaleStrongest = -30;

// `items` are finished "<li>" elements and go out as they are, so the caller does their escaping.
// `heading` is still to be translated here, while `empty` comes translated and is only escaped.
void Box(const Page& p, std::string& out, const char* heading,
         const std::vector<std::string>& items, const std::string& empty) {
    out += "<div class=\"problem\"><h3>";
    out += Html(p.t(heading));
    out += "</h3>";
    if (items.empty()) {
        out += "<p class=\"empty\">" + Html(empty) + "</p>";
    } else {
        out += "<ol>";
        for (std::size_t k = 0; k < std::min(kListed, items.size()); ++k) out += items[k];
        out += "</ol>";
        // With exactly 8 items there is no note, and the test also keeps the unsigned subtraction
        // below from wrapping.
        if (items.size() > kListed) {
            out += "<p class=\"note\">" +
                   Html(Fill(p.t("and {0} more in the table."),
                             {std::to_string(items.size() - kListed)})) +
                   "</p>";
        }
    }
    out += "</div>\n";
}

// A negative figure is written as U+2212 and its magnitude, so -67 reads "−67 dBm" with a true
// minus sign instead of a hyphen; zero and positive figures get no sign.
std::string Dbm(const Page& p, int dbm) {
    return Fill(p.t("{0} dBm"), {dbm < 0 ? "\u2212" + std::to_string(-dbm) : std::to_string(dbm)});
}

}  // namespace

void SignalCoverage(Page& p) {
    const Figures& f = p.f;
    // Has to come before the first write to `out`, so that a report without signals gets no trace
    // of the section. Past this test nothing returns early, and the tags opened below are closed
    // at the end.
    if (!f.signalKnown) return;
    std::string& out = p.out;
    const std::string weak = Dbm(p, f.weakDbm);
    Section(out, "signal", p.t("Signal and coverage"),
            Fill(p.t("Where the access points' own lines tell the signal: the points that lose "
                     "clients on a weak signal (\"connection lost\" below {0}) and that take "
                     "them on one, the roams that arrive weak (the client held on to the old "
                     "point too long, or the new one is far), and each point's spread of "
                     "arrival signals."),
                 {weak}));
    out += "<div class=\"problems\">\n";

    // Places in f.points are sorted rather than the points themselves: PointAnchor needs the
    // original index, and the table below keeps the order of f.points.
    std::vector<std::size_t> byDrops;
    std::vector<std::size_t> byArrivals;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].weakDrops > 0) byDrops.push_back(i);
        if (f.points[i].signal.weak > 0) byArrivals.push_back(i);
    }
    // Stable, so points with equal drops stay in the order of f.points and the same figures give
    // the same page.
    std::stable_sort(byDrops.begin(), byDrops.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].weakDrops > f.points[b].weakDrops;
    });
    // weak / arrivals, most first, compared exactly.
    std::stable_sort(byArrivals.begin(), byArrivals.end(), [&](std::size_t a, std::size_t b) {
        const SignalFigures& x = f.points[a].signal;
        const SignalFigures& y = f.points[b].signal;
        // Multiplied crosswise to do without division and rounding: for 3 of 10 against 2 of 5 it
        // asks 3 * 5 > 2 * 10, which is false, so 2 of 5 comes first. It holds while both arrivals
        // are above 0.
        return x.weak * y.arrivals > y.weak * x.arrivals;
    });
    std::vector<std::string> items;
    for (const std::size_t i : byDrops) {
        const PointFigures& point = f.points[i];
        items.push_back(
            "<li>" + Link(PointAnchor(i), point.name) + " <b>" + Html(Count(point.weakDrops)) +
            "</b> <span class=\"counts\">" +
            Html(Fill(p.t("of {0}"), {p.n(point.disconnects, "disconnect", "disconnects (of)")})) +
            "</span></li>");
    }
    Box(p, out, "Weak drops", items, Fill(p.t("No \"connection lost\" below {0}."), {weak}));
    items.clear();
    // Points without a weak arrival were left out above; the division relies on a point with weak
    // arrivals having its arrivals above 0 too.
    for (const std::size_t i : byArrivals) {
        const PointFigures& point = f.points[i];
        items.push_back(
            "<li>" + Link(PointAnchor(i), point.name) + " <b>" +
            Html(Percent(static_cast<double>(point.signal.weak) /
                         static_cast<double>(point.signal.arrivals))) +
            "</b> <span class=\"counts\">" + Html(Count(point.signal.weak)) + " " +
            Html(Fill(p.t("of {0}"), {p.n(point.signal.arrivals, "arrival", "arrivals (of)")})) +
            "</span></li>");
    }
    Box(p, out, "Weak arrivals per arrival", items,
        Fill(p.t("No client arrived on a signal below {0}."), {weak}));
    items.clear();
    for (const RoamFigures& r : f.weakRoams) {
        // The total for the same pair of points, looked up in f.roams; it stays 0 when the pair
        // isn't there.
        std::int64_t all = 0;
        for (const RoamFigures& roam : f.roams) {
            if (roam.from == r.from && roam.to == r.to) all = roam.count;
        }
        // `from` and `to` are indices into f.points, not names, and must be in its range. The list
        // keeps the order of f.weakRoams, as nothing sorts it here.
        items.push_back("<li>" +
                        Link(RoamAnchor(r.from, r.to),
                             f.points[r.from].name + " \u2192 " + f.points[r.to].name) +
                        " <b>" + Html(Count(r.count)) + "</b> <span class=\"counts\">" +
                        Html(Fill(p.t("of {0}"), {p.n(all, "roam", "roams (of)")})) +
                        "</span></li>");
    }
    Box(p, out, "Roams that arrive weak", items, p.t("No roam arrived on a weak signal."));
    out += "</div>\n";

    // Handed over as a function, since SignalSpread takes its width and label room from `p` and so
    // can draw for whatever measures are set there.
    Twice(p, SignalSpread);

    std::vector<std::vector<Cell>> rows;
    // Points without arrivals get a row as well, though the drawing leaves them out.
    for (const PointFigures& point : f.points) {
        std::string radios;
        for (const RadioFigures& r : point.radios) {
            // Joins a point's radios as "wlan1 (2.4 GHz), wlan2 (5 GHz)"; a radio of unknown band
            // stands without brackets.
            if (!radios.empty()) radios += ", ";
            radios += r.interface;
            if (!r.band.empty()) radios.append(" ").append(Fill(p.t("({0} GHz)"), {r.band}));
        }
        const SignalFigures& s = point.signal;
        // The median's cell carries the bare figure, such as "-67", beside the shown text, whose
        // minus sign and unit don't read as a number. Without a median the cell is empty.
        rows.push_back({T(point.name), N(s.arrivals),
                        s.median ? Cell{Dbm(p, *s.median), std::to_string(*s.median)} : T(""),
                        N(s.weak), N(point.weakDrops), N(point.bandChanges), T(radios)});
    }
    Table(out,
          {p.t("Point"), p.t("Arrivals with a signal"), p.t("Median"), p.t("Weak arrivals"),
           p.t("Weak drops"), p.t("Band changes"), p.t("Radios")},
          rows);
    out += "</section>\n";
}

// Draws one row for each point with arrivals: a thin line from the weakest to the strongest
// signal, a box over the middle half and a dark tick at the median. With no such point it returns
// before any SVG is begun.
void SignalSpread(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].signal.arrivals > 0) shown.push_back(i);
    }
    if (shown.empty()) return;
    const double rowHeight = 22;
    const double top = 8;
    // The 40 at the right leave room for the last tick's text, which is centred on the scale's end
    // and reaches past it.
    const double width = p.width - p.labels - 40;
    // The 34 below the rows hold the tick texts, set 16 under the axis: three rows give 8 + 66 +
    // 34 = 108.
    const double height = top + static_cast<double>(shown.size()) * rowHeight + 34;
    // Maps dBm to a place across the plot: -65 is 35 / 70, the middle, and -110 is clamped to
    // -100, the left end. The cast keeps the division from being done in whole numbers.
    const auto x = [&](int dbm) {
        const int clamped = std::clamp(dbm, kScaleWeakest, kScaleStrongest);
        return p.labels + static_cast<double>(clamped - kScaleWeakest) /
                              (kScaleStrongest - kScaleWeakest) * width;
    };
    Svg svg(p.out, Id(p, "signal"), p.width, height, p.t("Arrival signal per point"));
    const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
    for (int dbm = kScaleWeakest; dbm <= kScaleStrongest; dbm += 10) {
        svg.Line(x(dbm), top - 4, x(dbm), axisTop, "grid");
        svg.Text(x(dbm), axisTop + 16, Dbm(p, dbm), "middle", "class=\"tick\"");
    }
    // The weak threshold.
    svg.Rect(x(f.weakDbm) - 0.75, top - 4, 1.5, axisTop - top + 4, "#D55E00",
             Fill(p.t("weak: below {0}"), {Dbm(p, f.weakDbm)}));
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const PointFigures& point = f.points[shown[row]];
        // In ascending order: weakest, first quartile, median, third quartile, strongest. The
        // widths below would turn negative in another order.
        const auto& q = point.signal.spread;
        const double y = top + static_cast<double>(row) * rowHeight;
        svg.Label(p.labels - 8, y + 15, point.name, p.labelChars);
        // The tip gives the figures unclamped, so a reading beyond the scale can still be read
        // here.
        const std::string tip =
            point.name + ": " +
            Fill(p.t("{0} arrivals, weakest {1}, quartiles {2} / {3} / {4}, strongest {5}"),
                 {Count(point.signal.arrivals), Dbm(p, q[0]), Dbm(p, q[1]), Dbm(p, q[2]),
                  Dbm(p, q[3]), Dbm(p, q[4])});
        // Drawn first, because SVG paints later shapes over earlier ones and the box and the
        // median belong on top.
        svg.Rect(x(q[0]), y + 10, x(q[4]) - x(q[0]), 1.5, "#9AA3AD");
        // At least 2 wide, so that a point whose quartiles coincide, or are clamped to the same
        // end, still has a box to see and point at.
        svg.Rect(x(q[1]), y + 4, std::max(x(q[3]) - x(q[1]), 2.0), rowHeight - 8, "#7F9DB9", tip,
                 "mark");
        // Centred on the median and 18 high against the box's 14, so it stands out 2 above and
        // below.
        svg.Rect(x(q[2]) - 1, y + 2, 2, rowHeight - 4, "#1D232B");
    }
}

// Writes nothing when each source is in the "vestrel" format, or when there is none. A single
// source of another format brings the whole list, the "vestrel" ones included.
void SourcesNote(Page& p) {
    bool raw = false;
    for (const SourceFigures& s : p.f.sources) raw = raw || s.format != "vestrel";
    if (!raw) return;
    p.out += "<p class=\"note\">" + Html(p.t("Read: "));
    for (std::size_t i = 0; i < p.f.sources.size(); ++i) {
        const SourceFigures& s = p.f.sources[i];
        if (i > 0) p.out += "; ";
        // Cuts the path after its last '/' or '\'. Without either, find_last_of gives npos, npos +
        // 1 wraps to 0, and the name stays whole.
        std::string name = s.file.substr(s.file.find_last_of("/\\") + 1);
        p.out += Html(name) + " (" + Html(s.format) + ", " + Html(p.n(s.lines, "line", "lines")) +
                 ", " + Html(p.n(s.events, "event", "events")) + ")";
    }
    p.out += ".</p>\n";
}

}  // namespace vestrel::report::page
