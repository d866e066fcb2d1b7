// The page's layout: its head, summary, sections in order and footer. The parts are in
// report/charts.h, what they share in report/page_parts.h, the primitives in report/svg.h and
// report/page_text.h.
#include "report/html_page.h"

#include "report/analysis.h"
#include "report/charts.h"
#include "report/page_assets.h"
#include "report/page_parts.h"
#include "report/page_text.h"
#include "report/sha256.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

using namespace page;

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
           "presence; presence still open ends at the last stamp. A point is flagged far above "
           "the site only when its trouble came from 5 clients or more and, counting at most 3 "
           "trouble disconnects from any one client, its trouble per connect is still three "
           "times the median of the points with 20 connects or more and five points above it, "
           "with 10 such disconnects at least; a problem device has 10 trouble disconnects or "
           "more; an outage is the disconnects (not late ones) of 5 clients or more at one point "
           "within 10 s of the first of them.";
}

// The rules the access points' own lines add, for the footer of a report that read some.
std::string RawRulesText(const Figures& f) {
    bool raw = false;
    for (const SourceFigures& s : f.sources) raw = raw || s.format != "vestrel";
    if (!raw) return {};
    const std::string within = "within " + std::to_string(f.roamSeconds) + " s";
    const std::string weak = std::to_string(f.weakDbm) + " dBm";
    return " On the access points' own lines a radio is a host and an interface, and its point "
           "comes from the names: \u201croamed to\u201d between radios of two points is a roam "
           "that puts the client at the new one; between two radios of one point it is a band "
           "change, and so is a connect at another radio of the point " +
           within +
           " after a disconnect there, or while the client is still on it. A disconnect of a "
           "radio the client has left is late. \u201cConnection lost\u201d below " +
           weak +
           " is trouble, a weak drop; an arrival (a connect, or where \u201croamed "
           "to\u201d arrives) below " +
           weak + " is weak.";
}

}  // namespace

std::string RenderPage(const Figures& f, const std::string& title) {
    Page p{f, {}, CauseOrder(f), StripColours(f)};

    const std::int64_t roams = TotalRoams(f);

    std::string& out = p.out;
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
    out += "<script>" + std::string(kErrorRecorder) + "</script>\n";
    out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    out += "<h1>Roam report: " + Html(title) + "</h1>\n<p class=\"summary\">";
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
    out += " \u00B7 " + Count(f.skipped) + " of " + Html(Plural(f.lines, "line", "lines")) +
           " skipped";
    if (f.files > 1) out += " \u00B7 " + std::to_string(f.files) + " files";
    out += "</p>\n";
    // Damaged or empty inputs, as standard error named them.
    for (const std::string& note : f.inputNotes) {
        out += "<p class=\"summary input-note\">" +
               Html(IsUtf8(note) ? note : DecodeToUtf8(note, TextEncoding::Windows1251)) + "</p>\n";
    }
    SourcesNote(p);

    if (f.events > 0) {
        Problems(p);
        SignalCoverage(p);
        Finder(p);
    }

    Section(out, "causes", "Disconnect causes per point",
            "Each bar is one point's disconnects, split by the cause the access point named; "
            "each cause has the same colour in every report. Points are ranked by trouble per "
            "connect, so a small sick point comes before a busy healthy one.");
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
    MatrixAll(p);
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

    out += "<footer><p>" + Html(RulesText(f.roamSeconds) + RawRulesText(f)) +
           " Stamps are local time as written.";
    for (const std::string& d : f.dateOrders) out.append(" ").append(Html(d)).append(".");
    out +=
        "</p><p>Drawn by vestrel-report as plain SVG: the page needs no network, no library "
        "and no script to show its pictures; its one small script sorts the tables and finds "
        "a device.</p></footer>\n";
    if (f.events > 0) {
        // Data, not a script: the policy lets no script run from here.
        out += "<script type=\"application/json\" id=\"devices\">";
        DeviceData(f, out);
        out += "</script>\n";
    }
    out += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
    return std::move(out);
}

}  // namespace vestrel::report
