/*
 * Builds the pieces of HTML that the page's sections share, and decides how causes are ordered,
 * coloured and named. The table, section and link builders pass shown text through Html
 * themselves, so a caller hands them raw text. The cause functions return plain text or a colour,
 * and a caller that writes a name straight into the page has to escape it. Anchors come from point
 * indexes, so a row's id and the link to it agree when both are made by the same function from the
 * same indexes.
 */
#include "report/page_parts.h"

#include <algorithm>
#include <map>

#include "report/causes.h"
#include "report/page_text.h"
#include "report/text.h"

namespace vestrel::report::page {

std::string Id(const Page& p, const char* name) { return std::string(name) + p.suffix; }

void Table(std::string& out, const std::vector<std::string>& heads,
           const std::vector<std::vector<Cell>>& rows, const std::vector<std::string>& ids) {
    // A long table scrolls in a box of its own under its picture.
    out += rows.size() > kShortTable ? "<div class=\"scroll long\">" : "<div class=\"scroll\">";
    out += "<table class=\"sortable\"><thead><tr>";
    for (const std::string& head : heads) out += SortHead(head);
    out += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // `ids` may be shorter than `rows` and is empty by default, so the length is tested before
        // the row's id is read.
        out += r < ids.size() && !ids[r].empty() ? "<tr id=\"" + Html(ids[r]) + "\">" : "<tr>";
        for (const auto& [text, value] : rows[r]) {
            // An empty value marks a text cell. Otherwise data-v carries the plain number behind
            // the formatted text, as N(2161) keeps 2161 whatever Count makes of it.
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

Cell N(std::int64_t v) { return {Count(v), std::to_string(v)}; }
Cell T(const std::string& text) { return {text, ""}; }
Cell At(LocalSeconds t) { return {When(t), std::to_string(t)}; }
// The value is the share itself, not the percent text, so the column sorts by the number.
Cell Rate(double share) { return {Percent(share), Fixed(share, 6)}; }

std::string SortHead(const std::string& text, const char* cls) {
    std::string th = cls ? "<th class=\"" + std::string(cls) + "\">" : std::string("<th>");
    return th + "<button type=\"button\" class=\"sort\">" + Html(text) + "</button></th>";
}

void Section(std::string& out, const char* id, const std::string& heading,
             const std::string& note) {
    // The id is written unescaped, so it must be a plain literal.
    out += "<section id=\"" + std::string(id) + "\">\n<h2>" + Html(heading) + "</h2>\n";
    if (!note.empty()) out += "<p class=\"note\">" + Html(note) + "</p>\n";
}

std::string PointAnchor(std::size_t i) { return "point-" + std::to_string(i); }
std::string RoamAnchor(std::size_t from, std::size_t to) {
    return "roam-" + std::to_string(from) + "-" + std::to_string(to);
}
std::string Link(const std::string& anchor, const std::string& text) {
    return "<a href=\"#" + Html(anchor) + "\">" + Html(text) + "</a>";
}
std::string DeviceLink(const std::string& mac) {
    return "<a class=\"device\" href=\"#find=" + Html(UrlComponent(mac)) + "\">" + Html(mac) +
           "</a>";
}

std::vector<std::size_t> ProblemPointsShown(const Figures& f) {
    std::vector<std::size_t> points;
    for (std::size_t k = 0; k < f.problemPoints.size(); ++k) {
        // A flagged point is taken at any rank: one at k = 11 is added although the list is cut at
        // 8.
        if (k < kProblemsListed || f.points[f.problemPoints[k]].flagged) {
            points.push_back(f.problemPoints[k]);
        }
    }
    for (std::size_t k = 0; k < f.outages.size() && k < kProblemsListed; ++k) {
        points.push_back(f.outages[k].point);
    }
    // unique drops equal neighbours only, so the sort must come first. The result is in index
    // order, not by rank, and a point that is both ranked and in an outage appears once.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::vector<std::string> CauseOrder(const Figures& f) {
    // Only the presence of a key matters below; the summed counts are not read.
    std::map<std::string, std::int64_t> seen;
    for (const PointFigures& point : f.points) {
        for (const CauseCount& c : point.causes) seen[c.cause] += c.count;
    }
    std::vector<std::string> order;
    // Two passes over the same table put trouble first and keep the table's own order within both
    // groups.
    for (const bool trouble : {true, false}) {
        for (const KnownCause& k : KnownCauses()) {
            if (k.trouble == trouble && seen.count(std::string(k.text))) {
                order.emplace_back(k.text);
            }
        }
    }
    for (const auto& [cause, count] : seen) {
        // The empty cause sorts first in the map, so it is skipped here and added at the very end.
        if (!cause.empty() && !FindKnownCause(cause)) order.push_back(cause);
    }
    if (seen.count("")) order.emplace_back();
    return order;
}

std::string CauseColour(const std::string& cause) {
    if (cause.empty()) return std::string(kNoCauseColour);
    const KnownCause* known = FindKnownCause(cause);
    return std::string(known ? known->colour : kOtherCauseColour);
}

std::string CauseLabel(const Page& p, const std::string& cause) {
    if (cause.empty()) return p.t("(no cause given)");
    const KnownCause* known = FindKnownCause(cause);
    if (!known) return cause;
    const std::string_view gloss = p.lang == Language::Russian ? known->glossRu : known->gloss;
    // A known cause with no gloss in the page's language shows its note alone, without empty
    // brackets.
    return gloss.empty() ? cause : cause + " (" + std::string(gloss) + ")";
}

std::string CauseName(const Page& p, const std::string& cause) {
    if (cause.empty()) return p.t("no cause");
    const KnownCause* known = FindKnownCause(cause);
    if (!known || p.lang == Language::Russian) return cause;
    return std::string(known->gloss);
}

std::string Page::d(std::int64_t seconds) const {
    return Duration(seconds, lang == Language::Russian);
}

std::string Page::n(std::int64_t count, std::string_view one, std::string_view many) const {
    return Count(count) + " " + std::string(Noun(lang, count, one, many));
}

}  // namespace vestrel::report::page
