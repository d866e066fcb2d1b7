// What the page's parts share: the page being written (its figures, its text, the size of the
// picture being drawn), sortable tables and their cells, sections, anchors and links, the causes'
// order, colours and labels, and drawing a picture for the wide and the narrow window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/figures.h"
#include "report/language.h"

namespace vestrel::report::page {

// Every picture is drawn twice, for a wide window and for a narrow one (CSS shows the one that
// fits), so that its 12 px labels stay 12 px instead of shrinking with the picture.
constexpr double kWideWidth = 1080;         // in CSS pixels
constexpr double kNarrowWidth = 740;        // fits an 800 px window
constexpr std::size_t kShortTable = 12;     // rows shown without a scroll bar
constexpr std::size_t kProblemsListed = 8;  // of each list in the problems first

// The points the problems first names at once: the first kProblemsListed ranked, the flagged
// ones, and those of the first kProblemsListed outages; every picture of points draws them.
std::vector<std::size_t> ProblemPointsShown(const Figures& f);

// The late part of a causes bar, hatched: the old point's logoff after the client moved on.
inline constexpr const char* kAfterAMove = "after the client moved on (no trouble)";
inline constexpr const char* kLateFill = "#F7F7F7";
inline constexpr const char* kLateStripe = "#B4B4B4";

struct Page {
    const Figures& f;
    Language lang = Language::English;
    std::string out;
    std::vector<std::string> causes;       // in CauseOrder
    std::vector<std::string> stripColour;  // of each point
    double width = kWideWidth;             // of the pictures being drawn
    const char* suffix = "";               // of their ids: "" wide, "-narrow"
    double labels = 200;                   // the names' column on the left
    std::size_t labelChars = 28;

    // A text of the page in its language.
    std::string t(std::string_view english) const { return std::string(Say(lang, english)); }
    // A count with its noun in the page's language: "3 events".
    std::string n(std::int64_t count, std::string_view one, std::string_view many) const;
    // A duration in the page's language: "3 h 5 min".
    std::string d(std::int64_t seconds) const;
};

// A picture's id in the picture being drawn.
std::string Id(const Page& p, const char* name);

using Cell = std::pair<std::string, std::string>;  // text shown, value sorted by ("": text)

// A sortable table; `ids` are the rows' anchors ("" for none). Each head is a button (reached by
// the keyboard), and a column of numbers sorts most first at its first press.
void Table(std::string& out, const std::vector<std::string>& heads,
           const std::vector<std::vector<Cell>>& rows, const std::vector<std::string>& ids = {});
// A column's head: a button that sorts by it.
std::string SortHead(const std::string& text, const char* cls = nullptr);
Cell N(std::int64_t v);
Cell T(const std::string& text);
Cell At(LocalSeconds t);
Cell Rate(double share);

// Opens a section with its heading and note; the caller closes it.
void Section(std::string& out, const char* id, const std::string& heading, const std::string& note);

std::string PointAnchor(std::size_t i);
std::string RoamAnchor(std::size_t from, std::size_t to);
std::string Link(const std::string& anchor, const std::string& text);
// A link that opens the device's day in the search box.
std::string DeviceLink(const std::string& mac);

// The causes in the order every report shows them: trouble first, then the others of the table,
// then notes the table does not know, and a disconnect without a note last.
std::vector<std::string> CauseOrder(const Figures& f);
std::string CauseColour(const std::string& cause);
std::string CauseLabel(const Page& p, const std::string& cause);
// A cause as a column's head or in a list: its gloss in English, the note in Russian.
std::string CauseName(const Page& p, const std::string& cause);

// A picture drawn for the wide and the narrow window, one shown at a time.
template <typename Draw>
void Twice(Page& p, Draw draw) {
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

}  // namespace vestrel::report::page
