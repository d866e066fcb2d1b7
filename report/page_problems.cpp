// The problems first, and the device search with the data it finds in.
#include <algorithm>
#include <charconv>
#include <iterator>

#include "report/analysis.h"
#include "report/charts.h"
#include "report/page_text.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

constexpr std::size_t kProblemsListed = 8;

// One box of the problems: its heading, then `empty` when there is nothing to list, else the
// first kProblemsListed of `items`, each an <li> that `item` makes, and `note` below the list.
template <typename Items, typename Item>
void ProblemBox(std::string& out, const char* heading, const Items& items, const std::string& empty,
                Item item, const std::string& note) {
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
    if (total <= kProblemsListed) return {};
    return "<p class=\"note\">and " +
           Html(Plural(static_cast<std::int64_t>(total - kProblemsListed), one, many)) + where +
           "</p>";
}

}  // namespace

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
    Section(out, "find", "Find a device",
            "A MAC address (any part of it, with or without separators) or a point's name: the "
            "device's day, event by event, with its roams.");
    out +=
        "<form id=\"finder\" role=\"search\" autocomplete=\"off\"><input id=\"query\" "
        "type=\"search\" placeholder=\"02:1a:2b or AP-Hall\" aria-label=\"MAC or point\" "
        "size=\"32\"></form>\n<div id=\"found\" aria-live=\"polite\"></div>\n";
    if (p.f.devices.cap > 0) {
        out += "<p class=\"note\">The page holds each device's first " +
               Plural(static_cast<std::int64_t>(p.f.devices.cap), "event", "events") +
               "; the file has more for the busiest.</p>\n";
    }
    out += "</section>\n";
}

void DeviceData(const Figures& f, std::string& out) {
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
        out += firstDevice ? "\n[" : ",\n[";
        firstDevice = false;
        AppendJsonString(out, d.mac);
        out.append(",").append(std::to_string(d.events)).append(",[");
        LocalSeconds previous = f.timeline.start;
        // Numbers straight into the page: a million events should cost no allocation each.
        char text[96];
        for (std::size_t k = 0; k < d.day.size(); ++k) {
            const DeviceEvent& e = d.day[k];
            char* at = text;
            // Each number after its comma; a comma only where there is room for it.
            const auto number = [&](auto value, bool comma) {
                if (comma && at != std::end(text)) *at++ = ',';
                at = std::to_chars(at, std::end(text), value).ptr;
            };
            number(e.t - previous, k > 0);
            number(e.point, true);
            number(static_cast<int>(e.flags), true);
            number(e.other, true);
            // The fifth number of lines that carry signals (PageScript reads five).
            if (f.signalKnown) number(e.signal, true);
            out.append(text, at);
            previous = e.t;
        }
        out += "]]";
    }
    out += "]}";
}

}  // namespace vestrel::report::page
