#include "report/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/text.h"

namespace vestrel::report {
namespace {

constexpr double kWidth = 1080;     // every picture, in CSS pixels
constexpr double kLabels = 200;     // the names' column on the left
constexpr double kCharWidth = 6.8;  // of the 12 px labels, for laying out legends
constexpr std::size_t kLabelChars = 28;
constexpr std::size_t kMatrixPoints = 30;
constexpr std::size_t kBarPoints = 40;
constexpr std::size_t kTimesListed = 5;  // points in a client's row of the table
constexpr std::size_t kShortTable = 12;  // rows shown without a scroll bar

// --- Numbers and texts -----------------------------------------------------------------------

std::string Fixed(double v, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// 12345 as "12 345" with a narrow no-break space, read alike in Russian and English.
std::string Count(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append("\u202F");
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

std::string Duration(std::int64_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) return std::to_string(minutes) + " min";
    const std::int64_t hours = minutes / 60;
    if (hours < 24) {
        return std::to_string(hours) + " h" +
               (minutes % 60 ? " " + std::to_string(minutes % 60) + " min" : "");
    }
    return std::to_string(hours / 24) + " d" +
           (hours % 24 ? " " + std::to_string(hours % 24) + " h" : "");
}

// "2026-12-22 08:09:06", or without the seconds.
std::string When(LocalSeconds t, bool seconds = true) {
    std::string iso = IsoLocal(t);
    iso[10] = ' ';
    return seconds ? iso : iso.substr(0, 16);
}

std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `chars` characters, with "…" when cut.
std::string Shorten(const std::string& utf8, std::size_t chars) {
    if (CodePoints(utf8) <= chars) return utf8;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && kept++ == chars - 1) break;
    }
    return utf8.substr(0, i) + "\u2026";
}

std::string CauseLabel(const std::string& cause) {
    return cause.empty() ? "(no cause given)" : cause;
}

// The rules the figures follow, for the footer.
std::string RulesText(std::int64_t n) {
    const std::string within = "within " + std::to_string(n) + " s";
    return "Rules: a connect puts the client at its point and takes it from any other; a "
           "disconnect ends its presence only at the point it is at, and one from another point "
           "is a late disconnect (the old point logging after the client moved), counted in that "
           "point's disconnects and nothing else. A roam A\u2192B is a connect at B while the "
           "client is at A, or " +
           within +
           " after a disconnect ended it at A; a reconnect at the same point is none. A "
           "ping-pong is a roam B\u2192A " +
           within +
           " after the same client's roam A\u2192B. Trouble is a disconnect (not a late one) for "
           "weak signal, key exchange timeout or failure, or data loss; a sticky episode is a "
           "trouble disconnect whose client next connects at another point more than " +
           std::to_string(n) +
           " s later, and a sticky client has at least three. Peaks and time connected follow "
           "presence; presence still open ends at the last stamp.";
}

// --- Colours -----------------------------------------------------------------------------------

std::string Hsl(double hue, int saturation, int lightness) {
    return "hsl(" + Fixed(std::fmod(hue, 360.0), 0) + "," + std::to_string(saturation) + "%," +
           std::to_string(lightness) + "%)";
}

// Ten well-told-apart colours, then hues a golden angle apart.
std::string PaletteColour(std::size_t rank) {
    static const char* const kColours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2",
                                           "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#8cd17d"};
    if (rank < std::size(kColours)) return kColours[rank];
    return Hsl(static_cast<double>(rank) * 137.508, 55, 52);
}

std::string CauseColour(std::size_t rank, bool noCause) {
    if (noCause) return "#bab0ac";
    static const char* const kColours[] = {"#e15759", "#f28e2b", "#4e79a7", "#b07aa1", "#59a14f",
                                           "#edc948", "#76b7b2", "#9c755f", "#ff9da7"};
    if (rank < std::size(kColours)) return kColours[rank];
    return Hsl(static_cast<double>(rank) * 137.508 + 20, 60, 48);
}

// White to deep blue; `t` from 0 to 1.
std::string HeatColour(double t) {
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(0xe8, 0x08), mix(0xf0, 0x30),
                  mix(0xfa, 0x6b));
    return text;
}

// --- SVG pieces ------------------------------------------------------------------------------

class Svg {
public:
    Svg(std::string& out, const char* id, double height, const std::string& label) : out_(out) {
        out_ += "<svg class=\"chart\" id=\"" + std::string(id) +
                "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kWidth) +
                "\" height=\"" + Fixed(height) + "\" viewBox=\"0 0 " + Fixed(kWidth) + " " +
                Fixed(height) + "\" role=\"img\" aria-label=\"" + Html(label) + "\">\n";
    }
    ~Svg() { out_ += "</svg>\n"; }
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    void Rect(double x, double y, double w, double h, const std::string& fill,
              const std::string& tip = {}, const char* cls = nullptr) {
        out_ += "<rect";
        if (cls) out_ += " class=\"" + std::string(cls) + "\"";
        out_ += " x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" width=\"" +
                Fixed(std::max(w, 0.0)) + "\" height=\"" + Fixed(std::max(h, 0.0)) + "\" fill=\"" +
                fill + "\"";
        if (tip.empty()) {
            out_ += "/>\n";
        } else {
            out_ += "><title>" + Html(tip) + "</title></rect>\n";
        }
    }
    void Text(double x, double y, const std::string& text, const char* anchor = "start",
              const std::string& attributes = {}) {
        out_ += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + anchor +
                "\"" + (attributes.empty() ? "" : " " + attributes) + ">" + Html(text) +
                "</text>\n";
    }
    // A label that may be cut short, with the whole text as its tooltip.
    void Label(double x, double y, const std::string& text, std::size_t chars = kLabelChars,
               const char* anchor = "end", const std::string& attributes = {}) {
        const std::string shown = Shorten(text, chars);
        out_ += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + anchor +
                "\"" + (attributes.empty() ? "" : " " + attributes) + ">";
        if (shown != text) out_ += "<title>" + Html(text) + "</title>";
        out_ += Html(shown) + "</text>\n";
    }
    void Line(double x1, double y1, double x2, double y2, const char* cls) {
        out_ += "<line class=\"" + std::string(cls) + "\" x1=\"" + Fixed(x1) + "\" y1=\"" +
                Fixed(y1) + "\" x2=\"" + Fixed(x2) + "\" y2=\"" + Fixed(y2) + "\"/>\n";
    }
    void Raw(const std::string& markup) { out_ += markup; }

private:
    std::string& out_;
};

// Legend entries laid out in rows across the picture; returns the height used.
struct LegendEntry {
    std::string text;
    std::string colour;
};
double LegendHeight(const std::vector<LegendEntry>& entries, double width) {
    double x = 0;
    int rows = entries.empty() ? 0 : 1;
    for (const LegendEntry& e : entries) {
        const double w =
            22 + static_cast<double>(CodePoints(Shorten(e.text, 40))) * kCharWidth + 18;
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows * 20.0;
}
void DrawLegend(Svg& svg, const std::vector<LegendEntry>& entries, double left, double top,
                double width) {
    double x = 0;
    double y = top;
    for (const LegendEntry& e : entries) {
        const std::string shown = Shorten(e.text, 40);
        const double w = 22 + static_cast<double>(CodePoints(shown)) * kCharWidth + 18;
        if (x > 0 && x + w > width) {
            x = 0;
            y += 20;
        }
        svg.Rect(left + x, y + 3, 14, 12, e.colour);
        svg.Label(left + x + 20, y + 13, e.text, 40, "start");
        x += w;
    }
}

// A round step for a value axis up to `max` with at most about `ticks` ticks.
double NiceStep(double max, int ticks) {
    if (max <= 0) return 1;
    const double raw = max / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return std::max(1.0, m * power);
    }
    return std::max(1.0, 10 * power);
}

// The time axis under a picture: ticks at round times between `from` and `to`, each labelled
// with its time, and with its date where the date changes.
void TimeAxis(Svg& svg, LocalSeconds from, LocalSeconds to, double left, double width, double top,
              double gridTop) {
    static constexpr std::int64_t kSteps[] = {
        1,    5,     10,    30,    60,    300,    600,    900,     1800,    3600,
        7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200, 4838400};
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (const std::int64_t s : kSteps) {
        if (span / s <= 8) {
            step = s;
            break;
        }
    }
    while (span / step > 8) step *= 2;
    svg.Line(left, top, left + width, top, "axis");
    std::string previousDate;
    for (LocalSeconds t = (from + step - 1) / step * step; t <= to; t += step) {
        const double x = left + static_cast<double>(t - from) / static_cast<double>(span) * width;
        svg.Line(x, gridTop, x, top + 4, "grid");
        const std::string when = When(t);
        const std::string date = when.substr(0, 10);
        if (step >= 86400) {
            svg.Text(x, top + 16, date, "middle", "class=\"tick\"");
            continue;
        }
        svg.Text(x, top + 16, step < 60 ? when.substr(11) : when.substr(11, 5), "middle",
                 "class=\"tick\"");
        if (date != previousDate) svg.Text(x, top + 30, date, "middle", "class=\"tick\"");
        previousDate = date;
    }
}

// --- Page pieces -------------------------------------------------------------------------------

struct Page {
    const Figures& f;
    std::string out;
    std::vector<std::size_t> pointRank;  // colour rank of each point, busiest first
    std::vector<std::string> causes;     // every cause, most disconnects first, none last
};

void Table(std::string& out, const std::vector<std::string>& heads,
           const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
    // Each cell: text shown, and the value sorted by (empty: the text).
    // A long table scrolls in a box of its own under its picture.
    out += rows.size() > kShortTable ? "<div class=\"scroll long\">" : "<div class=\"scroll\">";
    out += "<table class=\"sortable\"><thead><tr>";
    for (std::size_t i = 0; i < heads.size(); ++i) {
        out += "<th>" + Html(heads[i]) + "</th>";
    }
    out += "</tr></thead><tbody>\n";
    for (const auto& row : rows) {
        out += "<tr>";
        for (const auto& [text, value] : row) {
            if (value.empty()) {
                out += "<td>" + Html(text) + "</td>";
            } else {
                out += "<td class=\"n\" data-v=\"" + Html(value) + "\">" + Html(text) + "</td>";
            }
        }
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";
}

std::pair<std::string, std::string> N(std::int64_t v) { return {Count(v), std::to_string(v)}; }
std::pair<std::string, std::string> T(const std::string& text) { return {text, ""}; }
std::pair<std::string, std::string> At(LocalSeconds t) { return {When(t), std::to_string(t)}; }

void Section(Page& p, const char* heading, const std::string& note) {
    p.out += "<section>\n<h2>" + Html(heading) + "</h2>\n";
    if (!note.empty()) p.out += "<p class=\"note\">" + Html(note) + "</p>\n";
}

void Causes(Page& p) {
    const Figures& f = p.f;
    Section(p, "Disconnect causes per point",
            "Each bar is one point's disconnects, split by the cause the access point named.");
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].disconnects > 0) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].disconnects > f.points[b].disconnects;
    });
    const std::size_t all = shown.size();
    if (shown.size() > kBarPoints) shown.resize(kBarPoints);
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No disconnects in this file.</p>\n";
    } else {
        std::vector<LegendEntry> legend;
        for (std::size_t c = 0; c < p.causes.size(); ++c) {
            legend.push_back({CauseLabel(p.causes[c]), CauseColour(c, p.causes[c].empty())});
        }
        const double legendHeight = LegendHeight(legend, kWidth - kLabels);
        const double rowHeight = 22;
        const double top = legendHeight + 10;
        const double barWidth = kWidth - kLabels - 70;
        const double height = top + static_cast<double>(shown.size()) * rowHeight + 34;
        std::int64_t most = 0;
        for (const std::size_t i : shown) most = std::max(most, f.points[i].disconnects);
        const double step = NiceStep(static_cast<double>(most), 8);
        const double scale = std::ceil(static_cast<double>(most) / step) * step;

        Svg svg(p.out, "causes", height, "Disconnect causes per point");
        DrawLegend(svg, legend, kLabels, 0, kWidth - kLabels);
        const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
        for (double v = 0; v <= scale + 0.5; v += step) {
            const double x = kLabels + v / scale * barWidth;
            svg.Line(x, top - 4, x, axisTop, "grid");
            svg.Text(x, axisTop + 16, Count(static_cast<std::int64_t>(v)), "middle",
                     "class=\"tick\"");
        }
        for (std::size_t row = 0; row < shown.size(); ++row) {
            const PointFigures& point = f.points[shown[row]];
            const double y = top + static_cast<double>(row) * rowHeight;
            svg.Label(kLabels - 8, y + 15, point.name);
            double x = kLabels;
            for (std::size_t c = 0; c < p.causes.size(); ++c) {
                const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                             [&](auto& cc) { return cc.cause == p.causes[c]; });
                if (it == point.causes.end()) continue;
                const double w = static_cast<double>(it->count) / scale * barWidth;
                svg.Rect(x, y + 3, w, rowHeight - 6, CauseColour(c, p.causes[c].empty()),
                         point.name + ": " + CauseLabel(it->cause) + " \u2014 " + Count(it->count),
                         "mark");
                x += w;
            }
            svg.Text(x + 6, y + 15, Count(point.disconnects), "start", "class=\"value\"");
        }
    }
    if (all > shown.size()) {
        p.out += "<p class=\"note\">The " + std::to_string(shown.size()) + " of " +
                 std::to_string(all) +
                 " points with the most disconnects are drawn; the table has all.</p>\n";
    }

    std::vector<std::string> heads = {"Point", "Connects", "Disconnects"};
    for (const std::string& c : p.causes) heads.push_back(CauseLabel(c));
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const PointFigures& point : f.points) {
        std::vector<std::pair<std::string, std::string>> row = {T(point.name), N(point.connects),
                                                                N(point.disconnects)};
        for (const std::string& c : p.causes) {
            const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                         [&](auto& cc) { return cc.cause == c; });
            row.push_back(N(it == point.causes.end() ? 0 : it->count));
        }
        rows.push_back(std::move(row));
    }
    if (!rows.empty()) Table(p.out, heads, rows);
    p.out += "</section>\n";
}

void Presence(Page& p) {
    const Figures& f = p.f;
    Section(p, "Clients connected over time per point",
            f.timeline.buckets > 0
                ? "The most clients at each point within every " +
                      Duration(f.timeline.bucketSeconds) + ", on one scale for all points."
                : std::string());
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (!f.points[i].clientsOverTime.empty() && f.points[i].peak > 0) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].peak > f.points[b].peak;
    });
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No client was connected at any point.</p>\n";
    } else {
        const double rowHeight = 36;
        const double top = 6;
        const double width = kWidth - kLabels - 16;
        const double height = top + static_cast<double>(shown.size()) * rowHeight + 40;
        const double cell = width / static_cast<double>(f.timeline.buckets);
        std::int64_t most = 0;
        for (const std::size_t i : shown) most = std::max(most, f.points[i].peak);

        Svg svg(p.out, "presence", height, "Clients connected over time per point");
        const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
        TimeAxis(svg, f.timeline.start, f.timeline.End(), kLabels, width, axisTop, top);
        for (std::size_t row = 0; row < shown.size(); ++row) {
            const PointFigures& point = f.points[shown[row]];
            const double base = top + static_cast<double>(row + 1) * rowHeight - 2;
            const double range = rowHeight - 8;
            svg.Label(kLabels - 8, base - 14, point.name);
            svg.Text(kLabels - 8, base - 1, "peak " + Count(point.peak), "end", "class=\"tick\"");
            svg.Line(kLabels, base, kLabels + width, base, "baseline");
            std::string d = "M" + Fixed(kLabels) + "," + Fixed(base);
            for (std::size_t k = 0; k < point.clientsOverTime.size(); ++k) {
                const double y = base - static_cast<double>(point.clientsOverTime[k]) /
                                            static_cast<double>(most) * range;
                d.append("V").append(Fixed(y)).append("H");
                d.append(Fixed(kLabels + static_cast<double>(k + 1) * cell));
            }
            d += "V" + Fixed(base) + "Z";
            const std::size_t i = shown[row];
            svg.Raw("<path class=\"mark\" d=\"" + d + "\" fill=\"" + PaletteColour(p.pointRank[i]) +
                    "\" fill-opacity=\"0.75\"><title>" +
                    Html(point.name + ": at most " + Count(point.peak) + " clients, first at " +
                         When(point.peakAt)) +
                    "</title></path>\n");
        }
    }

    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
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
        Table(p.out, {"Point", "Peak clients", "First reached", "Client-hours", "Mean clients"},
              rows);
    }
    p.out += "</section>\n";
}

void Matrix(Page& p) {
    const Figures& f = p.f;
    Section(p, "Roams between points",
            "Rows: the point a client left; columns: the point it connected to within " +
                std::to_string(f.roamSeconds) + " s. The darker the cell, the more roams.");
    std::vector<std::int64_t> involved(f.points.size(), 0);
    std::int64_t most = 0;
    for (const RoamFigures& r : f.roams) {
        involved[r.from] += r.count;
        involved[r.to] += r.count;
        most = std::max(most, r.count);
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < involved.size(); ++i) {
        if (involved[i] > 0) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::size_t a, std::size_t b) { return involved[a] > involved[b]; });
    const std::size_t all = shown.size();
    if (shown.size() > kMatrixPoints) shown.resize(kMatrixPoints);
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No roams in this file.</p>\n";
    } else {
        // Room for the rotated column labels (20 characters at most, at 50 degrees).
        std::size_t longest = 0;
        for (const std::size_t i : shown) {
            longest = std::max(longest, std::min<std::size_t>(CodePoints(f.points[i].name), 20));
        }
        const double top = 22 + static_cast<double>(longest) * kCharWidth * 0.77;
        const double n = static_cast<double>(shown.size());
        const double cell = std::clamp((kWidth - kLabels - 20) / n, 14.0, 44.0);
        const double height = top + n * cell + 10;
        std::map<std::pair<std::size_t, std::size_t>, const RoamFigures*> byPair;
        for (const RoamFigures& r : f.roams) byPair[{r.from, r.to}] = &r;

        Svg svg(p.out, "roams", height, "Roams between points");
        for (std::size_t c = 0; c < shown.size(); ++c) {
            const double x = kLabels + (static_cast<double>(c) + 0.5) * cell;
            svg.Label(x, top - 8, f.points[shown[c]].name, 20, "start",
                      "transform=\"rotate(-50 " + Fixed(x) + " " + Fixed(top - 8) + ")\"");
        }
        for (std::size_t r = 0; r < shown.size(); ++r) {
            const double y = top + static_cast<double>(r) * cell;
            svg.Label(kLabels - 8, y + cell / 2 + 4, f.points[shown[r]].name);
            for (std::size_t c = 0; c < shown.size(); ++c) {
                const double x = kLabels + static_cast<double>(c) * cell;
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
                const double t = static_cast<double>(roam.count) / static_cast<double>(most);
                std::string tip = f.points[roam.from].name + " \u2192 " + f.points[roam.to].name +
                                  ": " + Count(roam.count) + " roams";
                if (roam.pingPong > 0) tip += ", " + Count(roam.pingPong) + " of them ping-pong";
                svg.Rect(x + 0.5, y + 0.5, cell - 1, cell - 1, HeatColour(0.12 + 0.88 * t), tip,
                         "mark");
                if (cell >= 18) {
                    svg.Text(x + cell / 2, y + cell / 2 + 4, Count(roam.count), "middle",
                             std::string(t > 0.5 ? "class=\"cell light\"" : "class=\"cell\"") +
                                 " font-size=\"" + Fixed(std::min(12.0, cell * 0.36)) + "\"");
                }
            }
        }
    }
    if (all > shown.size()) {
        p.out += "<p class=\"note\">The " + std::to_string(shown.size()) + " of " +
                 std::to_string(all) +
                 " points with the most roams are drawn; the table has all.</p>\n";
    }
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const RoamFigures& r : f.roams) {
        rows.push_back(
            {T(f.points[r.from].name), T(f.points[r.to].name), N(r.count), N(r.pingPong)});
    }
    if (!rows.empty()) Table(p.out, {"From", "To", "Roams", "Of them ping-pong"}, rows);
    p.out += "</section>\n";
}

void Strips(Page& p) {
    const Figures& f = p.f;
    Section(p, "The busiest clients",
            "Where the clients with the most events were connected, point by point: " +
                std::to_string(f.busiest.size()) + " of " + Count(f.clients) + ".");
    if (f.busiest.empty() || f.timeline.buckets == 0) {
        p.out += "<p class=\"empty\">No clients in this file.</p>\n";
        p.out += "</section>\n";
        return;
    }
    std::vector<std::size_t> seen;
    for (const ClientFigures& c : f.busiest) {
        for (const std::int32_t cell : c.strip) {
            if (cell >= 0) seen.push_back(static_cast<std::size_t>(cell));
        }
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    std::sort(seen.begin(), seen.end(),
              [&](std::size_t a, std::size_t b) { return p.pointRank[a] < p.pointRank[b]; });
    std::vector<LegendEntry> legend;
    for (const std::size_t i : seen)
        legend.push_back({f.points[i].name, PaletteColour(p.pointRank[i])});

    {
        const double legendHeight = LegendHeight(legend, kWidth - kLabels);
        const double rowHeight = 22;
        const double top = legendHeight + 10;
        const double width = kWidth - kLabels - 16;
        const double cell = width / static_cast<double>(f.timeline.buckets);
        const double height = top + static_cast<double>(f.busiest.size()) * rowHeight + 40;
        Svg svg(p.out, "clients", height, "The busiest clients, point by point");
        DrawLegend(svg, legend, kLabels, 0, kWidth - kLabels);
        const double axisTop = top + static_cast<double>(f.busiest.size()) * rowHeight;
        TimeAxis(svg, f.timeline.start, f.timeline.End(), kLabels, width, axisTop, top);
        for (std::size_t row = 0; row < f.busiest.size(); ++row) {
            const ClientFigures& c = f.busiest[row];
            const double y = top + static_cast<double>(row) * rowHeight;
            svg.Label(kLabels - 8, y + 15, c.mac, kLabelChars, "end", "class=\"mac\"");
            svg.Rect(kLabels, y + 3, width, rowHeight - 6, "#f3f3f3");
            // One bar for each run of buckets at the same point.
            for (std::size_t k = 0; k < c.strip.size();) {
                const std::int32_t point = c.strip[k];
                std::size_t end = k + 1;
                while (end < c.strip.size() && c.strip[end] == point) ++end;
                if (point >= 0) {
                    const auto i = static_cast<std::size_t>(point);
                    svg.Rect(kLabels + static_cast<double>(k) * cell, y + 3,
                             static_cast<double>(end - k) * cell, rowHeight - 6,
                             PaletteColour(p.pointRank[i]),
                             c.mac + " at " + f.points[i].name + ", " +
                                 When(f.timeline.BucketStart(k), false) + " \u2013 " +
                                 When(f.timeline.BucketStart(end), false),
                             "mark");
                }
                k = end;
            }
        }
    }

    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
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
            at += f.points[point].name + " " + Duration(seconds);
        }
        if (c.secondsAt.size() > kTimesListed) {
            at += ", " + std::to_string(c.secondsAt.size() - kTimesListed) + " more " +
                  Duration(rest);
        }
        rows.push_back({T(c.mac),
                        N(c.events),
                        N(static_cast<std::int64_t>(c.pointsVisited)),
                        N(c.roams),
                        {Duration(total), std::to_string(total)},
                        T(at)});
    }
    Table(p.out, {"Client", "Events", "Points", "Roams", "Connected", "Time connected per point"},
          rows);
    p.out += "</section>\n";
}

const char* const kStyle = R"(
:root { color-scheme: light; }
body { font: 14px/1.45 "DejaVu Sans", "Segoe UI", system-ui, sans-serif; color: #1d232b;
       margin: 24px auto; max-width: 1120px; padding: 0 16px; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 32px 0 4px; border-bottom: 1px solid #d8dde3; padding-bottom: 3px; }
p.summary { font-size: 15px; margin: 6px 0 14px; }
p.summary b { font-weight: 600; }
p.note, p.empty, footer { color: #56606b; font-size: 13px; margin: 2px 0 8px; }
svg.chart { display: block; max-width: 100%; height: auto; margin: 8px 0 12px; }
svg.chart text { font: 12px "DejaVu Sans", "Segoe UI", system-ui, sans-serif; fill: #1d232b; }
svg.chart text.tick { font-size: 11px; fill: #56606b; }
svg.chart text.value { font-size: 11px; fill: #3a434d; }
svg.chart text.mac { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 11.5px; }
svg.chart text.cell { font-size: 11px; fill: #1a2a40; }
svg.chart text.cell.light { fill: #ffffff; }
div.scroll { overflow-x: auto; max-width: 100%; }
div.scroll.long { max-height: 26em; overflow-y: auto; border-bottom: 1px solid #d8dde3; }
div.scroll.long th { position: sticky; top: 0; background: #fff; }
td:first-child { white-space: nowrap; }
svg.chart line.grid { stroke: #e6e9ed; stroke-width: 1; }
svg.chart line.axis, svg.chart line.baseline { stroke: #9aa3ad; stroke-width: 1; }
svg.chart .mark:hover { stroke: #1d232b; stroke-width: 1; }
table { border-collapse: collapse; font-size: 12.5px; margin: 4px 0 8px; }
th, td { padding: 3px 10px 3px 0; text-align: left; border-bottom: 1px solid #eef0f3; vertical-align: top; }
th { cursor: pointer; font-weight: 600; border-bottom: 1px solid #c6ccd3; white-space: nowrap; user-select: none; }
th[data-order="up"]::after { content: " B2"; font-size: 9px; }
th[data-order="down"]::after { content: " BC"; font-size: 9px; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
)";

// Records in the page that it ran and what it drew, for whoever checks it (a headless browser in
// the tests), and sorts a table by a column when its head is clicked.
const char* const kScript = R"(
(function () {
  var root = document.documentElement;
  var drawn = 0;
  document.querySelectorAll('svg.chart').forEach(function (svg) {
    var box = svg.getBoundingClientRect();
    svg.setAttribute('data-width', Math.round(box.width));
    svg.setAttribute('data-height', Math.round(box.height));
    svg.setAttribute('data-marks', svg.querySelectorAll('.mark').length);
    if (box.width > 0 && box.height > 0) drawn++;
  });
  document.querySelectorAll('table.sortable').forEach(function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, column) {
      th.addEventListener('click', function () {
        var up = th.getAttribute('data-order') !== 'up';
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute('data-order'); });
        th.setAttribute('data-order', up ? 'up' : 'down');
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = a.cells[column], y = b.cells[column];
          var vx = x.getAttribute('data-v'), vy = y.getAttribute('data-v');
          var c = vx !== null && vy !== null ? Number(vx) - Number(vy)
                                             : x.textContent.localeCompare(y.textContent);
          return up ? c : -c;
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });
  root.setAttribute('data-charts-drawn', drawn);
  root.setAttribute('data-page-height', Math.ceil(root.scrollHeight));
  root.setAttribute('data-state', 'ready');
})();
)";

// Before anything else: a script error anywhere is written into the page.
const char* const kErrorRecorder = R"(
window.addEventListener('error', function (e) {
  var root = document.documentElement;
  root.setAttribute('data-script-errors',
                    (root.getAttribute('data-script-errors') || '') + (e.message || 'error') + '
');
});
)";

}  // namespace

std::string RenderPage(const Figures& f, const std::string& title) {
    Page p{f, {}, {}, {}};

    // Colours go to the points with the most connects first, so the busy ones get the clearest.
    std::vector<std::size_t> byConnects(f.points.size());
    for (std::size_t i = 0; i < byConnects.size(); ++i) byConnects[i] = i;
    std::stable_sort(byConnects.begin(), byConnects.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].connects > f.points[b].connects;
    });
    p.pointRank.resize(f.points.size());
    for (std::size_t rank = 0; rank < byConnects.size(); ++rank)
        p.pointRank[byConnects[rank]] = rank;

    std::map<std::string, std::int64_t> causeTotals;
    for (const PointFigures& point : f.points) {
        for (const CauseCount& c : point.causes) causeTotals[c.cause] += c.count;
    }
    for (const auto& [cause, total] : causeTotals) p.causes.push_back(cause);
    std::stable_sort(p.causes.begin(), p.causes.end(),
                     [&](const std::string& a, const std::string& b) {
                         if (a.empty() != b.empty()) return b.empty();  // no cause given: last
                         return causeTotals[a] > causeTotals[b];
                     });

    std::int64_t roams = 0;
    for (const RoamFigures& r : f.roams) roams += r.count;

    std::string& out = p.out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing is fetched: not even a text from the file that escaped its escaping could load a
    // thing or send one.
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + Html("Roam report: " + title) + "</title>\n";
    out += "<script>" + std::string(kErrorRecorder) + "</script>\n";
    out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    out += "<h1>Roam report: " + Html(title) + "</h1>\n<p class=\"summary\">";
    if (f.events == 0) {
        out += "No events";
    } else {
        out += "<b>" + Count(f.events) + "</b> events from <b>" + Html(When(*f.first)) +
               "</b> to <b>" + Html(When(*f.last)) + "</b> \u00B7 <b>" + Count(f.clients) +
               "</b> clients \u00B7 <b>" + Count(static_cast<std::int64_t>(f.points.size())) +
               "</b> points \u00B7 <b>" + Count(roams) + "</b> roams, <b>" + Count(f.pingPong) +
               "</b> of them ping-pong";
    }
    out += " \u00B7 " + Count(f.skipped) + " of " + Count(f.lines) + " lines skipped</p>\n";

    Causes(p);
    Presence(p);
    Matrix(p);
    Strips(p);

    out += "<footer><p>" + Html(RulesText(f.roamSeconds)) + " Stamps are local time as written.";
    for (const std::string& d : f.dateOrders) out += " " + Html(d) + ".";
    out +=
        "</p><p>Drawn by vestrel-report as plain SVG: the page needs no network, no library "
        "and no script to show its pictures; its one small script sorts the tables.</p>"
        "</footer>\n";
    out += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return std::move(out);
}

}  // namespace vestrel::report
