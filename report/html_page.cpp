/*
 * Turns finished figures into one self-contained HTML page of SVG pictures, sortable tables and
 * the devices' days as JSON with a script that searches them. RenderPage makes a Page that borrows
 * the figures and owns the growing text, and each section appends to it in page order. A picture
 * function runs twice through Twice, which sets width, label column and id suffix in the Page
 * beforehand, so it must take its layout from there. A point's index into Figures::points also
 * serves for its colour, its row's anchor and its number in the JSON, so links, script and tables
 * agree.
 */
#include "report/html_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "report/causes.h"
#include "report/sha256.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// Every picture is drawn twice, for a wide window and for a narrow one (CSS shows the one that
// fits), so that its 12 px labels stay 12 px instead of shrinking with the picture.
constexpr double kWideWidth = 1080;   // in CSS pixels
// With the narrow drawing's 150 px name column, Matrix still has room for (740 - 150 - 20) / 36 =
// 15 columns, against 23 in the wide one.
constexpr double kNarrowWidth = 740;  // fits an 800 px window
// An estimate, since nothing here can measure text as a browser would; the slanted heads of the
// matrix use it too.
constexpr double kCharWidth = 6.8;    // of the 12 px labels, for laying out legends
// Most rows in the causes picture. Causes sorts before it cuts, so the head of its ranking
// survives, and CausesTable still lists every point.
constexpr std::size_t kBarPoints = 40;
constexpr std::size_t kTimesListed = 5;  // points in a client's row of the table
constexpr std::size_t kShortTable = 12;  // rows shown without a scroll bar
// Shared by ProblemBox, which cuts a list here, and MoreNote, which counts what was cut; with two
// different numbers the note would be wrong.
constexpr std::size_t kProblemsListed = 8;
constexpr double kMatrixCell = 36;      // wide enough for a five-digit count
constexpr std::size_t kAxisEvery = 10;  // rows of the presence picture between time axes

// --- Numbers and texts -----------------------------------------------------------------------

std::string Fixed(double v, int decimals = 1) {
    // Formats to `decimals` places, then drops trailing zeros and a bare point, so 12.50 becomes
    // 12.5 and 12.00 becomes 12, which keeps the many SVG coordinates short. Zeros are stripped
    // only when there is a point: with `decimals` 0, 30 must stay 30 and not become 3.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.04 prints as -0.0 and is stripped to -0; it is shown as plain 0.
    return s == "-0" ? "0" : s;
}

// 12345 as "12 345" with a narrow no-break space, read alike in Russian and English.
std::string Count(std::int64_t n) {
    // Works on the digits without the sign and puts the separator before a digit when the digits
    // left, that one included, are a multiple of three: in 12345 this holds at i = 2, where 5 - 2
    // = 3. The result is for display and does not parse back as a number, so table cells carry a
    // separate sort value.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append("\u202F");
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

// Shows at most two units and cuts the rest off without rounding: 119 s gives 1 min, 3700 s gives
// 1 h 1 min and 90000 s gives 1 d 1 h. A second unit that is zero is left out, so 7200 s is just 2
// h.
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
    // Callers cut the result by position: characters 0 to 9 are the date, 11 to 15 the hour and
    // minute, and the first 16 are date and time without seconds. A change to this layout would
    // break TimeAxis and Presence.
    std::string iso = IsoLocal(t);
    iso[10] = ' ';
    return seconds ? iso : iso.substr(0, 16);
}

// Counts the bytes that are not of the form 10xxxxxx, that is, the first byte of each UTF-8
// sequence. Counting plain bytes would reserve twice the width for a Cyrillic name, whose letters
// take two bytes each.
std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `chars` characters, with "…" when cut.
std::string Shorten(const std::string& utf8, std::size_t chars) {
    // `chars` must be at least 1, because `chars - 1` below is unsigned.
    if (CodePoints(utf8) <= chars) return utf8;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        // Stops at the first byte of character number `chars`, so the cut does not fall inside a
        // UTF-8 sequence and the ellipsis takes that character's place. With chars = 4, a name of
        // six letters keeps three and the result is four characters long.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && kept++ == chars - 1) break;
    }
    return utf8.substr(0, i) + "\u2026";
}

// The rules the figures follow, for the footer.
std::string RulesText(std::int64_t n) {
    // The window is quoted from the value passed in, which is the one the roams were counted with.
    // The three episodes are spelt out as a word below, so that text has to be changed by hand
    // along with kStickyEpisodes.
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

// White to deep blue; `t` from 0 to 1.
std::string HeatColour(double t) {
    // Interpolates each channel on its own between the two end colours: t = 0 gives #e8f0fa and t
    // = 1 gives #08306b. Beyond that range a channel could leave 0 to 255 and no longer print as
    // two digits, so the caller has to keep t inside it.
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(0xe8, 0x08), mix(0xf0, 0x30),
                  mix(0xfa, 0x6b));
    return text;
}

// --- SVG pieces ------------------------------------------------------------------------------

class Svg {
public:
    // Opens the element in the caller's string and keeps a reference to that string, which must
    // outlive the object. The viewBox equals the size in pixels, so one drawing unit is one CSS
    // pixel unless the style shrinks the picture to its container. `label` is escaped; `id` is
    // written as it is.
    Svg(std::string& out, const std::string& id, double width, double height,
        const std::string& label)
        : out_(out) {
        out_ += "<svg class=\"chart\" id=\"" + id +
                "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(width) + "\" height=\"" +
                Fixed(height) + "\" viewBox=\"0 0 " + Fixed(width) + " " + Fixed(height) +
                "\" role=\"img\" aria-label=\"" + Html(label) + "\">\n";
    }
    // The closing tag is written when the object goes out of scope. The picture functions make
    // their returns for the empty case before they create it, so those leave no empty element
    // behind.
    ~Svg() { out_ += "</svg>\n"; }
    // A copy would write the closing tag into the same string a second time.
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    // Negative sizes are drawn as zero, since SVG does not allow them. The tip becomes a title
    // child, which browsers show as a tooltip. `fill` and `cls` go in unescaped and must already
    // be valid attribute text. The class "mark" makes a shape react to hovering and count in the
    // script's data-marks.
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
    // `text` is escaped here, but `attributes` is pasted into the tag as ready markup, so callers
    // pass strings they build themselves, such as a class.
    void Text(double x, double y, const std::string& text, const char* anchor = "start",
              const std::string& attributes = {}) {
        out_ += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + anchor +
                "\"" + (attributes.empty() ? "" : " " + attributes) + ">" + Html(text) +
                "</text>\n";
    }
    // A label that may be cut short, with the whole text as its tooltip.
    void Label(double x, double y, const std::string& text, std::size_t chars = 28,
               const char* anchor = "end", const std::string& attributes = {}) {
        // Comparing the cut text with the whole tells whether anything was lost; a name that fits
        // gets no tooltip.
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
    // Appends markup as it stands, so any name inside it must already have gone through Html, as
    // Presence does for its titles.
    void Raw(const std::string& markup) { out_ += markup; }

private:
    std::string& out_;
};

// Legend entries laid out in rows across the picture; returns the height used.
struct LegendEntry {
    std::string text;
    std::string colour;
};
// A dry run of DrawLegend, needed because the picture's height goes into its opening tag before
// the legend is drawn. Both must share the entry width (22 for swatch and gap, the text, then 18),
// the 48-character cut and the wrap test, or the legend would run into the bars. An entry of ten
// characters takes 22 + 68 + 18 = 108 px. No entries give 0.
double LegendHeight(const std::vector<LegendEntry>& entries, double width) {
    double x = 0;
    int rows = entries.empty() ? 0 : 1;
    for (const LegendEntry& e : entries) {
        const double w =
            22 + static_cast<double>(CodePoints(Shorten(e.text, 48))) * kCharWidth + 18;
        // Testing x > 0 keeps an entry that is wider than the whole row on the row it starts,
        // instead of wrapping and leaving an empty row above it.
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows * 20.0;
}
// Repeats the arithmetic of LegendHeight, so a change to spacing or wrapping has to be made in
// both. `width` counts from `left`, and x is an offset from there, not a position in the picture.
void DrawLegend(Svg& svg, const std::vector<LegendEntry>& entries, double left, double top,
                double width) {
    double x = 0;
    double y = top;
    for (const LegendEntry& e : entries) {
        const std::string shown = Shorten(e.text, 48);
        const double w = 22 + static_cast<double>(CodePoints(shown)) * kCharWidth + 18;
        if (x > 0 && x + w > width) {
            x = 0;
            y += 20;
        }
        svg.Rect(left + x, y + 3, 14, 12, e.colour);
        svg.Label(left + x + 20, y + 13, e.text, 48, "start");
        x += w;
    }
}

// A round step for a value axis up to `max` with at most about `ticks` ticks.
double NiceStep(double max, int ticks) {
    // Keeps zero and negative values away from the logarithm below.
    if (max <= 0) return 1;
    // Finds the smallest of 1, 2, 5 and 10 times a power of ten that is not below max / ticks. For
    // max = 137 and 8 ticks, raw is 17.125 and power is 10, so the step is 20. It is held at 1 or
    // more because the axis shows whole counts: max = 3 would otherwise give 0.5.
    const double raw = max / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return std::max(1.0, m * power);
    }
    // Matters only if floating-point rounding leaves even ten times the power just below raw.
    return std::max(1.0, 10 * power);
}

// The time axis under a picture: ticks at round times between `from` and `to`, each labelled
// with its time, and with its date where the date changes.
void TimeAxis(Svg& svg, LocalSeconds from, LocalSeconds to, double left, double width, double top,
              double gridTop) {
    // In seconds, from 1 s to 56 days. The order must stay ascending, as the loop below takes the
    // first step that fits.
    static constexpr std::int64_t kSteps[] = {
        1,    5,     10,    30,    60,    300,    600,    900,     1800,    3600,
        7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200, 4838400};
    // A span of zero is raised to 1, since it divides the tick positions below.
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    // The first step that cuts the span into at most eight whole parts wins: one day gets 3 h,
    // because 86400 / 7200 is 12 and 86400 / 10800 is 8. For longer spans the last entry stays and
    // is then doubled until it fits.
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
    // The first tick is the start rounded up to a multiple of the step, so ticks fall on round
    // clock times and not on the start of the data: with a step of 1 h and a start at 08:10 it is
    // 09:00.
    for (LocalSeconds t = (from + step - 1) / step * step; t <= to; t += step) {
        const double x = left + static_cast<double>(t - from) / static_cast<double>(span) * width;
        // Runs from the top of the rows to 4 px below the axis, so one line is both grid line and
        // tick mark.
        svg.Line(x, gridTop, x, top + 4, "grid");
        const std::string when = When(t);
        const std::string date = when.substr(0, 10);
        // With steps of a day or more the time of day adds nothing, so the date takes its place on
        // the first line.
        if (step >= 86400) {
            svg.Text(x, top + 16, date, "middle", "class=\"tick\"");
            continue;
        }
        svg.Text(x, top + 16, step < 60 ? when.substr(11) : when.substr(11, 5), "middle",
                 "class=\"tick\"");
        // previousDate starts empty, so the first tick gets a date; later ones get it only when it
        // differs from the tick before. This second line sits at top + 30, so callers leave at
        // least 34 px below the axis.
        if (date != previousDate) svg.Text(x, top + 30, date, "middle", "class=\"tick\"");
        previousDate = date;
    }
}

// --- Page pieces -------------------------------------------------------------------------------

// For a link's fragment: letters, digits and a few marks stay, every other byte is %XX.
std::string UrlComponent(const std::string& utf8) {
    // Works byte by byte, so a two-byte letter becomes two escapes, which decodeURIComponent in
    // the page's script joins again. The colon is escaped as well: 02:1a becomes 02%3A1a.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative, and without the cast `b >> 4`
        // would not be a valid index into kHex.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
            c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// "1 event", "2 events".
std::string Plural(std::int64_t n, const char* one, const char* many) {
    return Count(n) + " " + (n == 1 ? one : many);
}

// One decimal below 10 %, none from there on: 0.034 gives 3.4 and 0.256 gives 26. The no-break
// space keeps number and sign on one line.
std::string Percent(double share) { return Fixed(100 * share, share < 0.1 ? 1 : 0) + "\u202F%"; }

// A point without connects gets 0 instead of a division by zero. The problems list, the picture
// and the table all take the rate from here, so they rank and show the same value.
double TroubleRate(const PointFigures& p) {
    return p.connects > 0 ? static_cast<double>(p.trouble) / static_cast<double>(p.connects) : 0;
}

// The causes in the order every report shows them: trouble first, then the others of the table,
// then notes the table does not know, and a disconnect without a note last.
std::vector<std::string> CauseOrder(const Figures& f) {
    // Gathers the causes that occur at any point. The sums serve only to mark which keys are
    // present: the order comes from kKnownCauses, not from the counts, so two reports with the
    // same causes list them alike. Notes outside the table follow in the map's order, by text.
    std::map<std::string, std::int64_t> seen;
    for (const PointFigures& point : f.points) {
        for (const CauseCount& c : point.causes) seen[c.cause] += c.count;
    }
    std::vector<std::string> order;
    // Two passes, trouble first, keep the table's own order within each half.
    for (const bool trouble : {true, false}) {
        for (const KnownCause& k : kKnownCauses) {
            if (k.trouble == trouble && seen.count(std::string(k.text))) {
                order.emplace_back(k.text);
            }
        }
    }
    for (const auto& [cause, count] : seen) {
        if (!cause.empty() && !FindKnownCause(cause)) order.push_back(cause);
    }
    if (seen.count("")) order.emplace_back();
    return order;
}

// Depends on the cause's text alone, so a cause keeps its colour whatever else a report holds.
// Notes outside the table all share one colour.
std::string CauseColour(const std::string& cause) {
    if (cause.empty()) return std::string(kNoCauseColour);
    const KnownCause* known = FindKnownCause(cause);
    return std::string(known ? known->colour : kOtherCauseColour);
}

std::string CauseLabel(const std::string& cause) {
    if (cause.empty()) return "(no cause given)";
    const KnownCause* known = FindKnownCause(cause);
    return known ? cause + " (" + std::string(known->gloss) + ")" : cause;
}

// Colours for the busiest clients' strips: points that follow each other in a strip get
// different ones (a greedy colouring of that neighbourhood), so a move always shows; the name is
// on each bar's tooltip.
std::vector<std::string> StripColours(const Figures& f) {
    static const char* const kColours[] = {"#0072B2", "#E69F00", "#009E73", "#CC79A7", "#56B4E9",
                                           "#D55E00", "#F0E442", "#000000", "#999999", "#8C6BB1"};
    // For each point, the points that stand next to it in some strip, entered both ways. Buckets
    // at no point are skipped without resetting `previous`, so the strip 2, 2, -1, 5 makes 2 and 5
    // neighbours: with a gap between them, they are still the bars one compares.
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
    // Points with the most neighbours choose first, while most colours are still free. The stable
    // sort keeps index order among equals, so the same figures give the same colours.
    std::vector<std::size_t> order(f.points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return next[a].size() > next[b].size(); });
    std::vector<int> colour(f.points.size(), -1);
    for (const std::size_t i : order) {
        // Marks the colours of neighbours that already have one; a neighbour still at -1 will look
        // at this point when its own turn comes.
        std::vector<bool> taken(std::size(kColours), false);
        for (const std::size_t n : next[i]) {
            if (colour[n] >= 0) taken[static_cast<std::size_t>(colour[n])] = true;
        }
        int c = 0;
        // Takes the first free colour. The bound makes the last one the fallback, so c stays a
        // valid index.
        while (c < static_cast<int>(std::size(kColours)) - 1 && taken[static_cast<std::size_t>(c)])
            ++c;
        colour[i] = c;
    }
    // One entry per point, so Strips can look a colour up by index. A point in no strip has no
    // neighbours and gets the first colour.
    std::vector<std::string> out;
    for (const int c : colour) out.emplace_back(kColours[c]);
    return out;
}

// What the drawing functions share: the figures, which must outlive it, the page text they append
// to, and the layout that Twice resets before each drawing. `causes` and `stripColour` are worked
// out once, so both drawings of a picture, and the table beside them, use the same order and
// colours.
struct Page {
    const Figures& f;
    std::string out;
    std::vector<std::string> causes;       // in CauseOrder
    std::vector<std::string> stripColour;  // of each point
    double width = kWideWidth;             // of the pictures being drawn
    const char* suffix = "";               // of their ids: "" wide, "-narrow"
    double labels = 200;                   // the names' column on the left
    std::size_t labelChars = 28;
};

// The suffix keeps the ids of a picture's wide and narrow drawings apart, as both are in the page
// at the same time.
std::string Id(const Page& p, const char* name) { return std::string(name) + p.suffix; }

using Cell = std::pair<std::string, std::string>;  // text shown, value sorted by ("": text)

// Writes a table that the page's script can sort. A cell with a sort value carries it as data-v
// and is compared as a number; without one, the shown text is compared. `ids` runs parallel to
// `rows` and may be shorter or hold empty strings, which leave a row without an anchor.
void Table(std::string& out, const std::vector<std::string>& heads,
           const std::vector<std::vector<Cell>>& rows, const std::vector<std::string>& ids = {}) {
    // A long table scrolls in a box of its own under its picture.
    out += rows.size() > kShortTable ? "<div class=\"scroll long\">" : "<div class=\"scroll\">";
    out += "<table class=\"sortable\"><thead><tr>";
    for (const std::string& head : heads) out += "<th>" + Html(head) + "</th>";
    out += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r < ids.size() && !ids[r].empty() ? "<tr id=\"" + Html(ids[r]) + "\">" : "<tr>";
        for (const auto& [text, value] : rows[r]) {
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

// The sort value is the bare number, because the script's Number cannot read the separators in the
// shown one.
Cell N(std::int64_t v) { return {Count(v), std::to_string(v)}; }
Cell T(const std::string& text) { return {text, ""}; }
Cell At(LocalSeconds t) { return {When(t), std::to_string(t)}; }
// Six decimals in the sort value let rates that are shown alike, such as 25.1 % and 25.4 %, still
// sort apart.
Cell Rate(double share) { return {Percent(share), Fixed(share, 6)}; }

// Leaves the section open: the caller adds the content and then the closing tag. Heading and note
// are escaped, so they must be plain text; an empty note writes no paragraph.
void Section(std::string& out, const char* id, const char* heading, const std::string& note) {
    out += "<section id=\"" + std::string(id) + "\">\n<h2>" + Html(heading) + "</h2>\n";
    if (!note.empty()) out += "<p class=\"note\">" + Html(note) + "</p>\n";
}

// The id of a point's row in CausesTable. The page's script builds the same text from an index on
// its own, so the form has to change in both places.
std::string PointAnchor(std::size_t i) { return "point-" + std::to_string(i); }
// The id of a row in RoamTable. It has a direction: roam-3-7 is the row from point 3 to point 7,
// not the way back.
std::string RoamAnchor(std::size_t from, std::size_t to) {
    return "roam-" + std::to_string(from) + "-" + std::to_string(to);
}
std::string Link(const std::string& anchor, const std::string& text) {
    return "<a href=\"#" + Html(anchor) + "\">" + Html(text) + "</a>";
}
// A link that opens the device's day in the search box.
std::string DeviceLink(const std::string& mac) {
    // Percent-encoded first, then escaped for the attribute; the script undoes the encoding when
    // it reads the fragment. A click changes the fragment, and the script's hashchange handler
    // then runs the search.
    return "<a class=\"device\" href=\"#find=" + Html(UrlComponent(mac)) + "\">" + Html(mac) +
           "</a>";
}

// The site's typical trouble rate: the median over the ranked points.
double TypicalRate(const Figures& f) {
    // problemPoints holds only points with enough connects, so one drop in two connects cannot
    // pull the value. With an even count the two middle rates are averaged: 0.02, 0.04, 0.10 and
    // 0.30 give 0.07. A median is little moved by the few bad points that are measured against it.
    std::vector<double> rates;
    for (const std::size_t i : f.problemPoints) rates.push_back(TroubleRate(f.points[i]));
    if (rates.empty()) return 0;
    std::sort(rates.begin(), rates.end());
    const std::size_t n = rates.size();
    return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
}

// Far above the site: three times its typical rate and five points more, with ten drops at least.
bool FarAbove(const PointFigures& p, double typical) {
    // Either test on the rate can be the stricter one: at a typical 0.01, three times is 0.03 but
    // five points more is 0.06; at 0.04, five points more is 0.09 but three times is 0.12. They
    // cross at 0.025. The count of ten keeps a handful of drops at a quiet point from being
    // flagged.
    const double rate = TroubleRate(p);
    return p.trouble >= 10 && rate >= 3 * typical && rate >= typical + 0.05;
}

// One box of the problems: its heading, then `empty` when there is nothing to list, else the
// first kProblemsListed of `items`, each an <li> that `item` makes, and `note` below the list.
template <typename Items, typename Item>
void ProblemBox(std::string& out, const char* heading, const Items& items, const std::string& empty,
                Item item, const std::string& note) {
    // `heading`, `empty`, `note` and whatever `item` returns go into the page as markup, so each
    // caller has to escape the names it puts in.
    out += "<div class=\"problem\"><h3>";
    out += heading;
    out += "</h3>";
    if (items.empty()) {
        out += "<p class=\"empty\">" + empty + "</p>";
    } else {
        out += "<ol>";
        for (std::size_t k = 0; k < std::min(kProblemsListed, items.size()); ++k) {
            out += item(items[k]);
        }
        out += "</ol>" + note;
    }
    out += "</div>\n";
}

// The note under a list cut at kProblemsListed: how many more there are, and where.
std::string MoreNote(std::size_t total, const char* one, const char* many, const char* where) {
    // Returning early also keeps the unsigned subtraction below from wrapping. `where` is pasted
    // in as it is and brings its own leading space.
    if (total <= kProblemsListed) return {};
    return "<p class=\"note\">and " +
           Html(Plural(static_cast<std::int64_t>(total - kProblemsListed), one, many)) + where +
           "</p>";
}

// The three lists arrive ranked in the figures and keep that order; here they are only cut and put
// into words.
void Problems(Page& p) {
    const Figures& f = p.f;
    std::string& out = p.out;
    Section(out, "problems", "Problems first",
            "The points that drop the most of their clients for trouble (weak signal, key "
            "exchange, data loss), the pairs that hand clients back and forth, and the clients "
            "that hold on to a point until its signal breaks.");
    out += "<div class=\"problems\">\n";

    const double typical = TypicalRate(f);
    ProblemBox(
        out, "Trouble per connect", f.problemPoints,
        "No point has " + std::to_string(kRankedConnects) + " connects yet.",
        [&](std::size_t i) {
            const PointFigures& point = f.points[i];
            const bool far = FarAbove(point, typical);
            std::string li = far ? "<li class=\"far\">" : "<li>";
            li += Link(PointAnchor(i), point.name) + " <b>" + Html(Percent(TroubleRate(point))) +
                  "</b> <span class=\"counts\">" + Html(Count(point.trouble)) + " of " +
                  Html(Plural(point.connects, "connect", "connects")) + "</span>";
            if (far) li += " <span class=\"flag\">far above the site</span>";
            return li + "</li>";
        },
        "<p class=\"note\">Typical here: " + Html(Percent(typical)) + " (the median of " +
            Html(Plural(static_cast<std::int64_t>(f.problemPoints.size()), "point", "points")) +
            " with " + std::to_string(kRankedConnects) + " connects or more).</p>");

    // Links to the row from a to b in the roams' table. A ping-pong takes a roam each way between
    // its two points, so a pair listed here has that row.
    ProblemBox(
        out, "Ping-pong pairs", f.pingPongPairs, "No ping-pongs.",
        [&](const PairFigures& pair) {
            return "<li>" +
                   Link(RoamAnchor(pair.a, pair.b),
                        f.points[pair.a].name + " \u21C4 " + f.points[pair.b].name) +
                   " <b>" + Html(Count(pair.pingPong)) + "</b></li>";
        },
        MoreNote(f.pingPongPairs.size(), "pair", "pairs", " more in the roams' table."));

    ProblemBox(
        out, "Sticky clients", f.sticky,
        "No client held on past its signal " + std::to_string(kStickyEpisodes) + " times.",
        [&](const StickyClient& c) {
            // Names the first three points, which are those with the most episodes, and marks with
            // an ellipsis that there are more.
            std::string where;
            for (std::size_t i = 0; i < std::min<std::size_t>(3, c.points.size()); ++i) {
                where += (i ? ", " : "") + f.points[c.points[i].first].name;
            }
            if (c.points.size() > 3) where += "\u2026";
            return "<li>" + DeviceLink(c.mac) + " <b>" + Html(Count(c.episodes)) +
                   "</b> <span class=\"counts\">at " + Html(where) + "</span></li>";
        },
        MoreNote(f.sticky.size(), "client", "clients", " more."));
    out += "</div>\n</section>\n";
}

void Finder(Page& p) {
    std::string& out = p.out;
    // The ids finder, query and found are what the page's script looks up to attach the search, so
    // they have to match there. The form is not meant to be sent: the script stops the submit, and
    // the page's policy allows no form target.
    Section(out, "find", "Find a device",
            "A MAC address (any part of it, with or without separators) or a point's name: the "
            "device's day, event by event, with its roams.");
    out +=
        "<form id=\"finder\" role=\"search\" autocomplete=\"off\"><input id=\"query\" "
        "type=\"search\" placeholder=\"02:1a:2b or AP-Hall\" aria-label=\"MAC or point\" "
        "size=\"32\"></form>\n<div id=\"found\" aria-live=\"polite\"></div>\n";
    // A cap of 0 means that no device's events were cut, so there is nothing to tell the reader.
    if (p.f.devices.cap > 0) {
        out += "<p class=\"note\">The page holds each device's first " +
               Plural(static_cast<std::int64_t>(p.f.devices.cap), "event", "events") +
               "; the file has more for the busiest.</p>\n";
    }
    out += "</section>\n";
}

// The devices' days as JSON for the search: times as differences, flat numbers per event.
void DeviceData(const Figures& f, std::string& out) {
    // After start, points and causes comes one entry per device: its address, the count of all its
    // events, and a flat array with four numbers per event (seconds since the one before, point,
    // flags, other). The script walks that array in steps of four, so a change to the fields or
    // their order must be made on both sides.
    out += "{\"start\":" + std::to_string(f.timeline.start) + ",\"points\":[";
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, f.points[i].name);
    }
    out += "],\"causes\":[";
    for (std::size_t i = 0; i < f.devices.causes.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, f.devices.causes[i]);
    }
    out += "],\"devices\":[";
    bool firstDevice = true;
    for (const DeviceDay& d : f.devices.devices) {
        // Every device but the first brings the comma before it, since JSON allows none after the
        // last.
        out += firstDevice ? "\n[" : ",\n[";
        firstDevice = false;
        AppendJsonString(out, d.mac);
        out += "," + std::to_string(d.events) + ",[";
        // Differences start afresh for each device from the timeline's start, which is why the
        // data names it: with a start of 1000, events at 1005 and 1012 are written as 5 and 7.
        LocalSeconds previous = f.timeline.start;
        // Numbers straight into the page: a million events should cost no allocation each.
        char text[96];
        for (std::size_t k = 0; k < d.day.size(); ++k) {
            const DeviceEvent& e = d.day[k];
            char* at = text;
            if (k) *at++ = ',';
            // The results are not checked because the buffer cannot fill: four commas, 20
            // characters for a 64-bit difference, 11 for each of two 32-bit numbers and 3 for the
            // flags make 49 of its 96.
            at = std::to_chars(at, std::end(text), e.t - previous).ptr;
            *at++ = ',';
            at = std::to_chars(at, std::end(text), e.point).ptr;
            *at++ = ',';
            // The script tests these bits by plain numbers, 1 for a disconnect, 2 for a roam and
            // so on, so the values in DeviceEvent::Flag are part of the page's format.
            at = std::to_chars(at, std::end(text), static_cast<int>(e.flags)).ptr;
            *at++ = ',';
            // An index into causes for a disconnect and into points for a roam; the script picks
            // the list by the flags.
            at = std::to_chars(at, std::end(text), e.other).ptr;
            out.append(text, at);
            previous = e.t;
        }
        out += "]]";
    }
    out += "]}";
}

// One stacked bar for each point with disconnects, up to kBarPoints. Order and sizes are settled
// first, because the svg tag needs the final height before anything is drawn in it.
void Causes(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].disconnects > 0) shown.push_back(i);
    }
    // By trouble per connect (points with too few connects to rank after those), then by count.
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        // Points with enough connects come first, by rate, so that one drop in two connects does
        // not lead the picture as 50 %. Ranked points with equal rates, and all unranked ones, go
        // by trouble count and then by disconnects; the stable sort leaves full ties in index
        // order.
        const PointFigures& x = f.points[a];
        const PointFigures& y = f.points[b];
        const bool rx = x.connects >= kRankedConnects;
        const bool ry = y.connects >= kRankedConnects;
        if (rx != ry) return rx;
        if (rx && TroubleRate(x) != TroubleRate(y)) return TroubleRate(x) > TroubleRate(y);
        if (x.trouble != y.trouble) return x.trouble > y.trouble;
        return x.disconnects > y.disconnects;
    });
    const std::size_t all = shown.size();
    if (shown.size() > kBarPoints) shown.resize(kBarPoints);
    // With nothing to show, `most` and so `scale` would be 0, and the positions below would be
    // divided by zero.
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No disconnects in this file.</p>\n";
        return;
    }
    std::vector<LegendEntry> legend;
    for (const std::string& c : p.causes) legend.push_back({CauseLabel(c), CauseColour(c)});
    // The legend may wrap to several rows, so its height is found first and the bars start below
    // it. On the right, 130 px stay free for the value written after each bar.
    const double legendHeight = LegendHeight(legend, p.width - p.labels);
    const double rowHeight = 22;
    const double top = legendHeight + 10;
    const double barWidth = p.width - p.labels - 130;
    const double height = top + static_cast<double>(shown.size()) * rowHeight + 34;
    std::int64_t most = 0;
    for (const std::size_t i : shown) most = std::max(most, f.points[i].disconnects);
    // The axis ends at the first multiple of the step that is not below the longest bar. With 137
    // disconnects in the wide picture the step is 20 and the scale 140, so a count of 70 fills
    // half of the 750 px. The narrow picture asks for fewer ticks, to leave their labels room.
    const double step = NiceStep(static_cast<double>(most), p.width > 900 ? 8 : 5);
    const double scale = std::ceil(static_cast<double>(most) / step) * step;

    Svg svg(p.out, Id(p, "causes"), p.width, height, "Disconnect causes per point");
    DrawLegend(svg, legend, p.labels, 0, p.width - p.labels);
    const double axisTop = top + static_cast<double>(shown.size()) * rowHeight;
    // The added half keeps the last tick from being lost to rounding in the running sum; as steps
    // are at least 1, it lets no extra tick in.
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
        // Follows the page's cause order, not the point's own order by count, so the colours come
        // in the same sequence in each bar and in the legend.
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
        // x now stands at the end of the last segment, so the value follows the bar. A point
        // without connects has no meaningful rate and shows its count alone.
        std::string value = Count(point.disconnects);
        if (point.connects > 0) value += " \u00B7 " + Percent(TroubleRate(point)) + " trouble";
        svg.Text(x + 6, y + 15, value, "start", "class=\"value\"");
    }
    if (all > shown.size()) {
        p.out += "<p class=\"note\">" + std::to_string(shown.size()) + " of " +
                 std::to_string(all) + " points drawn, most trouble per connect first; " +
                 Plural(static_cast<std::int64_t>(all - shown.size()), "point is", "points are") +
                 " left out. The table has all.</p>\n";
    }
}

// One row per point; the causes in columns of their own in a wide window, and in one cell that
// wraps in a narrow one (CSS picks), so the table fits 800 pixels without a sideways scroll.
void CausesTable(Page& p) {
    // Lists all points in the figures' order, and its row ids are the targets of the links to
    // points. It does not go through Table because its cells need the classes by which the style
    // shows either the cause columns or the joined cell.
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
        // Without connects the rate is shown blank but carries 0 as its sort value, so the column
        // still compares as numbers.
        cell(point.connects > 0 ? Rate(TroubleRate(point)) : Cell{"", "0"});
        std::string all;
        for (const std::string& c : p.causes) {
            const auto it = std::find_if(point.causes.begin(), point.causes.end(),
                                         [&](auto& cc) { return cc.cause == c; });
            const std::int64_t count = it == point.causes.end() ? 0 : it->count;
            // Written before the test for zero, so that each row has a cell under each cause's
            // head; only the joined text leaves the zeros out.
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

// One stepped area per charted point, highest peak first. The time axis is repeated between groups
// of rows, so that a long picture can be read without going to its end.
void Presence(Page& p) {
    const Figures& f = p.f;
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        // A point without a time series cannot be drawn, and one with a peak of 0 would be a flat
        // row. A file without events leaves `shown` empty, so the return below also comes before
        // the division by the bucket count.
        if (!f.points[i].clientsOverTime.empty() && f.points[i].peak > 0) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return f.points[a].peak > f.points[b].peak;
    });
    if (shown.empty()) {
        p.out += "<p class=\"empty\">No client was connected at any point.</p>\n";
        return;
    }
    const double rowHeight = 38;
    const double axisHeight = 34;
    const double width = p.width - p.labels - 16;
    // Rounded up, as a group that is not full needs its axis too: 23 rows make 3 groups and a
    // height of 6 + 23 * 38 + 3 * 34 = 982.
    const std::size_t groups = (shown.size() + kAxisEvery - 1) / kAxisEvery;
    const double height = 6 + static_cast<double>(shown.size()) * rowHeight +
                          static_cast<double>(groups) * axisHeight;
    const double cell = width / static_cast<double>(f.timeline.buckets);
    const double span = static_cast<double>(f.timeline.End() - f.timeline.start);

    Svg svg(p.out, Id(p, "presence"), p.width, height, "Clients connected over time per point");
    double y = 6;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const PointFigures& point = f.points[shown[row]];
        // The area stands on `base` and rises at most `range`, 28 px, which leaves a few pixels at
        // the top of the row for the peak's triangle.
        const double base = y + rowHeight - 4;
        const double range = rowHeight - 10;
        svg.Label(p.labels - 8, base - 16, point.name, p.labelChars);
        svg.Text(p.labels - 8, base - 3,
                 "peak " + Count(point.peak) + " at " + When(point.peakAt, false).substr(11), "end",
                 "class=\"tick\"");
        svg.Line(p.labels, base, p.labels + width, base, "baseline");
        // Each row on its own scale: its peak is the row's full height.
        const double most = static_cast<double>(std::max<std::int64_t>(point.peak, 1));
        // The outline moves vertically to a bucket's value and then right to the bucket's end, so
        // each value holds for its whole bucket instead of sloping to the next. The last moves go
        // back to the base and close the shape.
        std::string d = "M" + Fixed(p.labels) + "," + Fixed(base);
        for (std::size_t k = 0; k < point.clientsOverTime.size(); ++k) {
            const double v = base - static_cast<double>(point.clientsOverTime[k]) / most * range;
            d.append("V").append(Fixed(v)).append("H");
            d.append(Fixed(p.labels + static_cast<double>(k + 1) * cell));
        }
        d += "V" + Fixed(base) + "Z";
        svg.Raw("<path class=\"mark\" d=\"" + d +
                "\" fill=\"#0072B2\" fill-opacity=\"0.55\"><title>" +
                Html(point.name + ": at most " + Plural(point.peak, "client", "clients") +
                     ", first at " + When(point.peakAt)) +
                "</title></path>\n");
        // Placed by the exact time of the peak, not by its bucket, so it may stand anywhere within
        // the bucket's step. The triangle is 8 px wide and 5 px high, and its tip touches the
        // height that the peak reaches.
        const double px =
            p.labels + static_cast<double>(point.peakAt - f.timeline.start) / span * width;
        svg.Raw("<path class=\"peak\" d=\"M" + Fixed(px - 4) + "," + Fixed(base - range - 5) +
                "h8l-4,5z\"/>\n");
        y += rowHeight;
        if ((row + 1) % kAxisEvery == 0 || row + 1 == shown.size()) {
            // y has already moved past the row, so the axis lies under the group. Its grid lines
            // reach up over this group's rows alone: for row 22, counted from 0, that is 22 % 10 +
            // 1 = 3 rows.
            TimeAxis(svg, f.timeline.start, f.timeline.End(), p.labels, width, y,
                     y - rowHeight * static_cast<double>((row % kAxisEvery) + 1));
            y += axisHeight;
        }
    }
}

void PresenceTable(Page& p) {
    const Figures& f = p.f;
    std::vector<std::vector<Cell>> rows;
    // The mean divides presence by the time from the first to the last stamp, not by the timeline,
    // whose buckets can reach past the data. 36000 client-seconds, shown as 10 client-hours, over
    // 14400 s give 2.5 clients. When all events share one stamp the span is 0 and the mean is left
    // blank.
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
}

// The points of the matrix: those of the pairs with most ping-pongs and then most roams, as
// many as fit.
std::vector<std::size_t> MatrixPoints(const Figures& f, std::size_t fit) {
    std::vector<std::size_t> chosen;
    // Adds both points of a pair or neither, as a pair shows in the matrix only with both of its
    // points there. Room is counted by the points that are still new: with one place left, a pair
    // that already has one point in the matrix fits.
    const auto add = [&](std::size_t a, std::size_t b) {
        const bool hasA = std::find(chosen.begin(), chosen.end(), a) != chosen.end();
        const bool hasB = std::find(chosen.begin(), chosen.end(), b) != chosen.end();
        if (chosen.size() + !hasA + !hasB > fit) return;
        if (!hasA) chosen.push_back(a);
        if (!hasB) chosen.push_back(b);
    };
    // At most fit / 4 pairs of two points each, so ping-pongs take no more than half the places
    // and leave the rest to the roams. In the wide picture fit is 23, which makes 5 pairs and at
    // most 10 points.
    for (std::size_t k = 0; k < f.pingPongPairs.size() && k < fit / 4; ++k) {
        add(f.pingPongPairs[k].a, f.pingPongPairs[k].b);
    }
    for (const RoamFigures& r : f.roams) {
        // Only a full matrix ends the loop. A pair that `add` refuses does not, since a later one
        // may need fewer new points.
        if (chosen.size() >= fit) break;
        add(r.from, r.to);
    }
    std::sort(chosen.begin(), chosen.end());  // by name
    return chosen;
}

void Matrix(Page& p) {
    const Figures& f = p.f;
    // `most` covers all roams, also those that do not fit, so a shade stands for the same count in
    // the wide and the narrow picture.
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
        // Capped at 20 because the column heads are cut to 20 characters when they are drawn.
        longest = std::max(longest, std::min<std::size_t>(CodePoints(f.points[i].name), 20));
    }
    // The heads are turned by 50 degrees, so they rise by about sin 50 = 0.77 of their length; the
    // 22 px are a margin on top of that.
    const double top = 22 + static_cast<double>(longest) * kCharWidth * 0.77;
    const double n = static_cast<double>(shown.size());
    const double cell = kMatrixCell;
    const double height = top + n * cell + 10;
    // Turns the list into a lookup by from and to. It holds pointers into f.roams, which does not
    // change while the picture is drawn.
    std::map<std::pair<std::size_t, std::size_t>, const RoamFigures*> byPair;
    for (const RoamFigures& r : f.roams) byPair[{r.from, r.to}] = &r;

    Svg svg(p.out, Id(p, "roams"), p.width, height, "Roams between points");
    for (std::size_t c = 0; c < shown.size(); ++c) {
        const double x = p.labels + (static_cast<double>(c) + 0.5) * cell;
        // Rotated about its own starting point, so the head begins above the middle of its column
        // and rises to the right.
        svg.Label(x, top - 8, f.points[shown[c]].name, 20, "start",
                  "transform=\"rotate(-50 " + Fixed(x) + " " + Fixed(top - 8) + ")\"");
    }
    for (std::size_t r = 0; r < shown.size(); ++r) {
        const double y = top + static_cast<double>(r) * cell;
        svg.Label(p.labels - 8, y + cell / 2 + 4, f.points[shown[r]].name, p.labelChars);
        for (std::size_t c = 0; c < shown.size(); ++c) {
            const double x = p.labels + static_cast<double>(c) * cell;
            // A roam joins two different points, so the diagonal can hold no count and gets a grey
            // of its own.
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
            // The square root lifts small counts that a few busy pairs would otherwise push to
            // near white: 25 of 100 gives 0.5 and 1 of 100 gives 0.1.
            const double t = std::sqrt(static_cast<double>(roam.count) / static_cast<double>(most));
            std::string tip = f.points[roam.from].name + " \u2192 " + f.points[roam.to].name +
                              ": " + Plural(roam.count, "roam", "roams");
            if (roam.pingPong > 0) tip += ", " + Count(roam.pingPong) + " of them ping-pong";
            // Shades start at 0.12, so that even a single roam stands out from an empty cell.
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
    // Keeps the figures' order and gives each row the id that the ping-pong pairs link to. Rows
    // and ids are filled side by side and must stay in step.
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string> ids;
    for (const RoamFigures& r : f.roams) {
        rows.push_back(
            {T(f.points[r.from].name), T(f.points[r.to].name), N(r.count), N(r.pingPong)});
        ids.push_back(RoamAnchor(r.from, r.to));
    }
    if (!rows.empty()) Table(p.out, {"From", "To", "Roams", "Of them ping-pong"}, rows, ids);
}

void Strips(Page& p) {
    const Figures& f = p.f;
    // A timeline without buckets would make the cell width below a division by zero.
    if (f.busiest.empty() || f.timeline.buckets == 0) {
        p.out += "<p class=\"empty\">No clients in this file.</p>\n";
        return;
    }
    const double rowHeight = 22;
    const double top = 4;
    const double width = p.width - p.labels - 16;
    const double cell = width / static_cast<double>(f.timeline.buckets);
    const double height = top + static_cast<double>(f.busiest.size()) * rowHeight + 40;
    Svg svg(p.out, Id(p, "clients"), p.width, height, "The busiest clients, point by point");
    const double axisTop = top + static_cast<double>(f.busiest.size()) * rowHeight;
    // Drawn before the bars, so that the grid lines lie under them.
    TimeAxis(svg, f.timeline.start, f.timeline.End(), p.labels, width, axisTop, top);
    for (std::size_t row = 0; row < f.busiest.size(); ++row) {
        const ClientFigures& c = f.busiest[row];
        const double y = top + static_cast<double>(row) * rowHeight;
        svg.Label(p.labels - 8, y + 15, c.mac, p.labelChars, "end", "class=\"mac\"");
        // This grey ground shows wherever the client was at no point.
        svg.Rect(p.labels, y + 3, width, rowHeight - 6, "#f3f3f3");
        // One bar for each run of buckets at the same point.
        for (std::size_t k = 0; k < c.strip.size();) {
            // The strip 3, 3, -1, 3 gives two bars, one for buckets 0 and 1 and one for bucket 3.
            // Drawing runs instead of single buckets leaves no seams within a stay and gives it
            // one tooltip. `end` is one past the run, so that bucket's start is the time the run
            // ends.
            const std::int32_t point = c.strip[k];
            std::size_t end = k + 1;
            while (end < c.strip.size() && c.strip[end] == point) ++end;
            if (point >= 0) {
                const auto i = static_cast<std::size_t>(point);
                svg.Rect(p.labels + static_cast<double>(k) * cell, y + 3,
                         static_cast<double>(end - k) * cell, rowHeight - 6, p.stripColour[i],
                         c.mac + " at " + f.points[i].name + ", " +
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
        // secondsAt comes longest first, so the first kTimesListed points are named and the others
        // add to `rest`, while `total` takes them all. A client with time at seven points ends
        // with "2 more" and their joint time.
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
}

// A picture drawn for the wide and the narrow window, one shown at a time.
template <typename Draw>
void Twice(Page& p, Draw draw) {
    // Sets the layout in the Page and calls the same function for each width, so a picture
    // function must take its sizes from the Page. The Page is left with the narrow layout, so a
    // picture drawn without this function would have to set its own.
    p.out += "<div class=\"wide\">\n";
    p.width = kWideWidth;
    p.suffix = "";
    p.labels = 200;
    p.labelChars = 28;
    draw(p);
    p.out += "</div>\n<div class=\"narrow\">\n";
    p.width = kNarrowWidth;
    p.suffix = "-narrow";
    p.labels = 150;
    p.labelChars = 20;
    draw(p);
    p.out += "</div>\n";
}

// The 1100 px media query picks between the two drawings that Twice writes, and between the cause
// columns and the joined cell of CausesTable. Below kWideWidth it would leave the wide picture in
// windows too small for its labels to keep their size. The class names must match those that the
// drawing functions and the script write.
const char* const kStyle = R"(
:root { color-scheme: light; }
body { font: 14px/1.45 "DejaVu Sans", "Segoe UI", system-ui, sans-serif; color: #1d232b;
       margin: 24px auto; max-width: 1120px; padding: 0 16px; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 32px 0 4px; border-bottom: 1px solid #d8dde3; padding-bottom: 3px; }
h3 { font-size: 14px; margin: 4px 0; }
a { color: #0b5cad; }
p.summary { font-size: 15px; margin: 6px 0 14px; }
p.summary b { font-weight: 600; }
p.note, p.empty, footer { color: #56606b; font-size: 13px; margin: 2px 0 8px; }
div.problems { display: flex; flex-wrap: wrap; gap: 12px 28px; }
div.problem { flex: 1 1 300px; min-width: 0; }
div.problem ol { margin: 0; padding-left: 22px; }
div.problem li { margin: 1px 0; overflow-wrap: anywhere; }
div.problem li.far b, span.flag { color: #b34700; }
span.flag { font-size: 12px; border: 1px solid #d55e00; border-radius: 3px; padding: 0 4px; }
span.counts { color: #56606b; font-size: 12.5px; }
#query { font: inherit; padding: 4px 8px; max-width: 100%; box-sizing: border-box; }
#found { margin: 8px 0; }
#found table { font-size: 12.5px; }
tr.roam td { background: #eef5fb; } tr.trouble td { background: #fdf0e6; }
svg.chart { display: block; max-width: 100%; height: auto; margin: 8px 0 12px; }
svg.chart text { font: 12px "DejaVu Sans", "Segoe UI", system-ui, sans-serif; fill: #1d232b; }
svg.chart text.tick { font-size: 11px; fill: #56606b; }
svg.chart text.value { font-size: 11px; fill: #3a434d; }
svg.chart text.mac { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 11.5px; }
svg.chart text.cell { font-size: 11px; fill: #1a2a40; }
svg.chart text.cell.light { fill: #ffffff; }
svg.chart path.peak { fill: #d55e00; }
div.narrow { display: none; }
table.causes .causes { display: none; }
@media (max-width: 1100px) {
  div.wide { display: none; } div.narrow { display: block; }
  table.causes .cause { display: none; } table.causes .causes { display: table-cell; }
  th, td { padding-right: 8px; }
}
div.scroll { overflow-x: auto; max-width: 100%; }
div.scroll.long { max-height: 26em; overflow-y: auto; border-bottom: 1px solid #d8dde3; }
div.scroll.long th { position: sticky; top: 0; background: #fff; }
td:first-child { white-space: nowrap; }
tr:target td { background: #fff3c4; }
svg.chart line.grid { stroke: #e6e9ed; stroke-width: 1; }
svg.chart line.axis, svg.chart line.baseline { stroke: #9aa3ad; stroke-width: 1; }
svg.chart .mark:hover { stroke: #1d232b; stroke-width: 1; }
table { border-collapse: collapse; font-size: 12.5px; margin: 4px 0 8px; }
th, td { padding: 3px 10px 3px 0; text-align: left; border-bottom: 1px solid #eef0f3; vertical-align: top; }
th { cursor: pointer; font-weight: 600; border-bottom: 1px solid #c6ccd3; user-select: none; }
th[data-order="up"]::after { content: " \25B2"; font-size: 9px; }
th[data-order="down"]::after { content: " \25BC"; font-size: 9px; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
)";

// Records in the page that it ran and what it drew, for whoever checks it (a headless browser in
// the tests); sorts a table by a column when its head is clicked; and finds a device: its day
// from the data block "devices", for the text in the search box or in the address's #find=...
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
  var clipped = 0;
  document.querySelectorAll('svg.chart, div.problems, form').forEach(function (e) {
    var box = e.getBoundingClientRect();
    if (box.width > 0 && box.right > root.clientWidth + 1) clipped++;
  });
  document.querySelectorAll('div.scroll').forEach(function (e) {
    if (e.scrollWidth > e.clientWidth + 1) clipped++;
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

  var block = document.getElementById('devices');
  var data = block ? JSON.parse(block.textContent) : null;
  var query = document.getElementById('query');
  var found = document.getElementById('found');
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }
  function plain(s) { return s.toLowerCase().replace(/[^0-9a-z\u0400-\u04ff]/g, ''); }
  function when(t) { return new Date(t * 1000).toISOString().slice(0, 19).replace('T', ' '); }
  function day(d) {
    var events = d[2], t = data.start, rows = [], roams = 0, seen = {};
    for (var i = 0; i < events.length; i += 4) {
      t += events[i];
      var point = events[i + 1], flags = events[i + 2], other = events[i + 3];
      var what, note = [];
      seen[point] = true;
      if (flags & 1) {
        what = 'disconnected from';
        if (data.causes[other]) note.push(data.causes[other]);
        if (flags & 8) note.push('late: it was at another point');
        if (flags & 16) note.push('trouble');
        if (flags & 32) note.push('sticky: connected elsewhere only after the signal broke');
      } else {
        what = 'connected to';
        if (flags & 2) {
          roams++;
          note.push('roam from ' + data.points[other]);
          if (flags & 4) note.push('ping-pong');
        }
      }
      rows.push([when(t), what, data.points[point], note.join(' \u00b7 '), flags]);
    }
    var box = el('div');
    var mac = el('h3', d[0]);
    box.appendChild(mac);
    var points = Object.keys(seen).length;
    box.appendChild(el('p', d[1] + (d[1] === 1 ? ' event, ' : ' events, ') + roams +
                            (roams === 1 ? ' roam, ' : ' roams, ') + points +
                            (points === 1 ? ' point' : ' points') +
                            (events.length / 4 < d[1] ? '; the first ' + events.length / 4 +
                             ' are shown' : ''), 'note'));
    var table = el('table'), head = el('tr');
    ['Time', 'Event', 'Point', 'Notes'].forEach(function (h) { head.appendChild(el('th', h)); });
    table.appendChild(head);
    rows.forEach(function (r) {
      var tr = el('tr', undefined, r[4] & 2 ? 'roam' : r[4] & 16 ? 'trouble' : '');
      for (var k = 0; k < 4; k++) tr.appendChild(el('td', r[k]));
      table.appendChild(tr);
    });
    var scroll = el('div', undefined, 'scroll long');
    scroll.appendChild(table);
    box.appendChild(scroll);
    return box;
  }
  function find(text) {
    found.textContent = '';
    var q = plain(text);
    if (!data || q.length === 0) { root.setAttribute('data-found', ''); return; }
    var devices = data.devices.filter(function (d) { return plain(d[0]).indexOf(q) >= 0; });
    var exact = devices.filter(function (d) { return plain(d[0]) === q; });
    if (exact.length === 1) devices = exact;
    var points = [];
    data.points.forEach(function (name, i) { if (plain(name).indexOf(q) >= 0) points.push(i); });
    if (devices.length === 1) {
      found.appendChild(day(devices[0]));
    } else if (devices.length > 1) {
      var p = el('p', devices.length + ' devices match: ');
      devices.slice(0, 40).forEach(function (d, i) {
        var a = el('a', d[0]);
        a.href = '#find=' + encodeURIComponent(d[0]);
        if (i) p.appendChild(document.createTextNode(', '));
        p.appendChild(a);
      });
      if (devices.length > 40) p.appendChild(document.createTextNode(', \u2026'));
      found.appendChild(p);
    }
    points.slice(0, 20).forEach(function (i) {
      var visitors = 0;
      data.devices.forEach(function (d) {
        for (var k = 1; k < d[2].length; k += 4) if (d[2][k] === i) { visitors++; break; }
      });
      var p = el('p');
      var a = el('a', data.points[i]);
      a.href = '#point-' + i;
      p.appendChild(a);
      p.appendChild(document.createTextNode(': a point; ' + visitors +
                                            (visitors === 1 ? ' device' : ' devices') +
                                            ' had events there.'));
      found.appendChild(p);
    });
    if (devices.length === 0 && points.length === 0) {
      found.appendChild(el('p', 'No device or point matches \u201c' + text + '\u201d.', 'empty'));
    }
    root.setAttribute('data-found', devices.length === 1 ? devices[0][0] : devices.length);
  }
  function fromAddress() {
    var m = /^#find=(.*)$/.exec(location.hash);
    if (m && query) {
      query.value = decodeURIComponent(m[1]);
      find(query.value);
      document.getElementById('find').scrollIntoView();
    }
  }
  if (query) {
    query.addEventListener('input', function () { find(query.value); });
    document.getElementById('finder').addEventListener('submit', function (e) {
      e.preventDefault();
      find(query.value);
    });
    window.addEventListener('hashchange', fromAddress);
    fromAddress();
  }

  root.setAttribute('data-charts-drawn', drawn);
  root.setAttribute('data-clipped', clipped);
  root.setAttribute('data-page-height', Math.ceil(root.scrollHeight));
  root.setAttribute('data-state', 'ready');
})();
)";

// Before anything else: a script error anywhere is written into the page.
const char* const kErrorRecorder = R"(
window.addEventListener('error', function (e) {
  var root = document.documentElement;
  root.setAttribute('data-script-errors',
                    (root.getAttribute('data-script-errors') || '') + (e.message || 'error') + '\n');
});
)";

}  // namespace

// Writes the page from top to bottom in reading order. The figures must be consistent: the point
// indices in roams, pairs, strips and sticky clients are used on f.points without a check.
std::string RenderPage(const Figures& f, const std::string& title) {
    // Fills the members up to `stripColour`; the layout members keep their defaults until Twice
    // sets them.
    Page p{f, {}, CauseOrder(f), StripColours(f)};

    std::int64_t roams = 0;
    for (const RoamFigures& r : f.roams) roams += r.count;

    std::string& out = p.out;
    // Reserving room up front saves copying a large page again and again as it grows. It is an
    // estimate, 1 MiB for the page and 12 bytes per kept event, so a million events reserve about
    // 13 MB; a longer page simply grows.
    std::size_t kept = 0;
    for (const DeviceDay& d : f.devices.devices) kept += d.day.size();
    out.reserve((1 << 20) + kept * 12);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing is fetched, and only the page's own two scripts run (named by their hashes): not
    // even a text from the file that escaped its escaping could run, load or send a thing.
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src " +
        ScriptHashSource(kErrorRecorder) + " " + ScriptHashSource(kScript) +
        "; img-src data:; form-action 'none'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + Html("Roam report: " + title) + "</title>\n";
    // What stands between the tags must be exactly the string that was hashed for the policy; with
    // a single byte added, the browser would refuse to run it.
    out += "<script>" + std::string(kErrorRecorder) + "</script>\n";
    out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    out += "<h1>Roam report: " + Html(title) + "</h1>\n<p class=\"summary\">";
    // first and last are optional, so they are read only when there are events.
    if (f.events == 0) {
        out += "No events";
    } else {
        out += "<b>" + Html(Plural(f.events, "event", "events")) + "</b> from <b>" +
               Html(When(*f.first)) + "</b> to <b>" + Html(When(*f.last)) + "</b> \u00B7 <b>" +
               Html(Plural(f.clients, "client", "clients")) + "</b> \u00B7 <b>" +
               Html(Plural(static_cast<std::int64_t>(f.points.size()), "point", "points")) +
               "</b> \u00B7 <b>" + Html(Plural(roams, "roam", "roams")) + "</b>, <b>" +
               Count(f.pingPong) + "</b> of them ping-pong \u00B7 <b>" +
               Html(Plural(f.trouble, "trouble disconnect", "trouble disconnects")) +
               "</b> \u00B7 " + Html(Plural(f.late, "late disconnect", "late disconnects"));
    }
    // Written in both cases, so a file without a single event still shows how many of its lines
    // were skipped.
    out += " \u00B7 " + Count(f.skipped) + " of " + Html(Plural(f.lines, "line", "lines")) +
           " skipped";
    if (f.files > 1) out += " \u00B7 " + std::to_string(f.files) + " files";
    out += "</p>\n";

    // Without events there is no search box, and no data block at the end either; the script
    // checks for both before it uses them.
    if (f.events > 0) {
        Problems(p);
        Finder(p);
    }

    Section(out, "causes", "Disconnect causes per point",
            "Each bar is one point's disconnects, split by the cause the access point named; "
            "each cause has the same colour in every report. Points are ranked by trouble per "
            "connect, so a small sick point comes before a busy healthy one.");
    // The picture is written twice and its table once, after both drawings. The sections below
    // follow the same pattern.
    Twice(p, Causes);
    CausesTable(p);
    out += "</section>\n";

    Section(out, "presence", "Clients connected over time per point",
            f.timeline.buckets > 0
                ? "The most clients at each point within every " +
                      Duration(f.timeline.bucketSeconds) +
                      ", each row on its own scale (its peak fills it); the triangle marks when "
                      "the peak was first reached."
                : std::string());
    Twice(p, Presence);
    {
        // Counts the points that had clients, and those of them with a time series, which are the
        // ones Presence draws. The note is written here and not in Presence, which runs twice.
        // Each comparison adds 1 or 0.
        std::size_t drawn = 0;
        std::size_t present = 0;
        for (const PointFigures& point : f.points) {
            present += point.peak > 0;
            drawn += point.peak > 0 && !point.clientsOverTime.empty();
        }
        if (drawn < present) {
            out += "<p class=\"note\">" + std::to_string(drawn) + " of " + std::to_string(present) +
                   " points drawn, those with the most connects; " +
                   Plural(static_cast<std::int64_t>(present - drawn), "point is", "points are") +
                   " left out. The table has all.</p>\n";
        }
    }
    PresenceTable(p);
    out += "</section>\n";

    Section(out, "roams", "Roams between points",
            "Rows: the point a client left; columns: the point it moved to. The darker the cell, "
            "the more roams.");
    Twice(p, Matrix);
    RoamTable(p);
    out += "</section>\n";

    Section(out, "clients", "The busiest clients",
            "Where the clients with the most events were, point by point: " +
                std::to_string(f.busiest.size()) + " of " + Plural(f.clients, "client", "clients") +
                ". Colours only tell points that follow each other apart; a bar's tooltip names "
                "its point.");
    Twice(p, Strips);
    StripTable(p);
    out += "</section>\n";

    out += "<footer><p>" + Html(RulesText(f.roamSeconds)) + " Stamps are local time as written.";
    for (const std::string& d : f.dateOrders) out += " " + Html(d) + ".";
    out +=
        "</p><p>Drawn by vestrel-report as plain SVG: the page needs no network, no library "
        "and no script to show its pictures; its one small script sorts the tables and finds "
        "a device.</p></footer>\n";
    if (f.events > 0) {
        // Data, not a script: the policy lets no script run from here.
        out += "<script type=\"application/json\" id=\"devices\">";
        // The script looks this block up by its id and parses it as soon as it starts, so the
        // block has to come before it in the page.
        DeviceData(f, out);
        out += "</script>\n";
    }
    // Last in the body, because the script runs at once and needs the pictures, the tables and the
    // data to be there already. Its text, too, must match the hash in the policy byte for byte.
    out += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    // `out` is a reference to a member of p, so a plain return would copy the whole page; the move
    // hands the buffer over instead. Nothing may read p.out after this.
    return std::move(out);
}

}  // namespace vestrel::report
