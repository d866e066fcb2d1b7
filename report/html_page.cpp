// The page's layout: its head, summary, sections in order and footer. The parts are in
// report/charts.h, what they share in report/page_parts.h, the primitives in report/svg.h and
// report/page_text.h.
#include "report/html_page.h"

#include "report/analysis.h"
#include "report/charts.h"
#include "report/language.h"
#include "report/page_assets.h"
#include "report/page_parts.h"
#include "report/page_text.h"
#include "report/sha256.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

using namespace page;

// The rules the figures follow, for the footer.
std::string RulesText(const Page& p, std::int64_t n) {
    // The one number fills all three places of {0}. The other limits (5 clients, 10 s, three times
    // the median) are written out in the text, so a change to those rules needs a change of the
    // wording here.
    const std::string seconds = std::to_string(n);
    return Fill(p.t("Rules: a connect puts the client at its point and takes it from any other; a "
                    "disconnect ends its presence only at the point it is at, and one from another "
                    "point is the old point's logoff after the client moved on (a late "
                    "disconnect), counted in that point's disconnects and nothing else. A roam "
                    "A\u2192B is a connect at B while the client is at A, or within {0} s after a "
                    "disconnect ended it at A; a reconnect at the same point is none. A ping-pong "
                    "is a roam B\u2192A within {0} s after the same client's roam A\u2192B. "
                    "Trouble is a disconnect (not a late one) for weak signal, key exchange "
                    "timeout or failure, or data loss; a sticky episode is a trouble disconnect "
                    "whose client next connects at another point more than {0} s later, and a "
                    "sticky client has at least three. Peaks and time connected follow presence; "
                    "presence still open ends at the last stamp."),
                {seconds}) +
           " " +
           p.t("A point is flagged far above the site only when its trouble came from 5 clients "
               "or more and, counting at most 3 trouble disconnects from any one client, its "
               "trouble per connect is still three times the median of the points with 20 "
               "connects or more and five points above it, with 10 such disconnects at least; a "
               "problem device has 10 trouble disconnects or more; an outage is the disconnects "
               "(not late ones) of 5 clients or more at one point within 10 s of the first of "
               "them.");
}

// The rules the access points' own lines add, for the footer of a report that read some.
std::string RawRulesText(const Page& p, const Figures& f) {
    // One source in another format is enough to bring the paragraph; with Vestrel's own files
    // alone, or no sources, the text stays empty.
    bool raw = false;
    for (const SourceFigures& s : f.sources) raw = raw || s.format != "vestrel";
    if (!raw) return {};
    // The leading space belongs to this text because the caller appends it straight after
    // RulesText; an empty result then leaves no stray space. {0} is the roam window, {1} the weak
    // signal limit, used twice.
    return " " + Fill(p.t("On the access points' own lines a radio is a host and an interface, and "
                          "its point comes from the names: \u201croamed to\u201d between radios "
                          "of two points is a roam that puts the client at the new one; between "
                          "two radios of one point it is a band change, and so is a connect at "
                          "another radio of the point within {0} s after a disconnect there, or "
                          "while the client is still on it. A disconnect of a radio the client "
                          "has left is late. \u201cConnection lost\u201d below {1} dBm is "
                          "trouble, a weak drop; an arrival (a connect, or where \u201croamed "
                          "to\u201d arrives) below {1} dBm is weak."),
                      {std::to_string(f.roamSeconds), std::to_string(f.weakDbm)});
}

}  // namespace

// Builds the page from top to bottom by appending to one string, partly here and partly in the
// functions handed p. What they write lands where they are called, so the order of the calls is
// the order on the page.
std::string RenderPage(const Figures& f, const std::string& title, Language language) {
    // The cause order and the strip colours are worked out once, before a part is drawn, so that
    // the parts handed p can share them.
    Page p{f, language, {}, CauseOrder(f), StripColours(f)};

    const std::int64_t roams = TotalRoams(f);

    // A reference to the page's own string, not a copy: text added here and text added through p
    // must end up in the same place.
    std::string& out = p.out;
    std::size_t kept = 0;
    for (const DeviceDay& d : f.devices.devices) kept += d.day.size();
    // Room for 1 MiB plus 12 bytes per kept element of the devices' days, to spare repeated
    // growth: 10,000 elements reserve 1,168,576 bytes. It is an estimate, not a limit; the string
    // still grows past it.
    out.reserve((1 << 20) + kept * 12);
    // The encoding is declared ahead of the title, and whatever is appended later has to be UTF-8
    // as well; the input notes below are decoded for that reason.
    out += "<!DOCTYPE html>\n<html lang=\"" + std::string(LanguageTag(language)) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing is fetched, and only the page's own two scripts run (named by their hashes): not
    // even a text from the file that escaped its escaping could run, load or send a thing.
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src " +
        ScriptHashSource(kErrorRecorder) + " " + ScriptHashSource(kScript) +
        "; img-src data:; form-action 'none'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Kept as plain text and escaped where it is used, in the title and in the heading, so the
    // caller's title must not come escaped already.
    const std::string heading = Fill(p.t("Roam report: {0}"), {title});
    out += "<title>" + Html(heading) + "</title>\n";
    // The policy's hash covers exactly the text between the tags: even a line break added around
    // the script would change it, and the browser would refuse to run it. Standing in the head, it
    // runs before the body is parsed.
    out += "<script>" + std::string(kErrorRecorder) + "</script>\n";
    out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    out += "<h1>" + Html(heading) + "</h1>\n<p class=\"summary\">";
    // Escapes first and adds the tags after, so the result is markup and must not go through Html
    // again.
    const auto b = [](const std::string& text) { return "<b>" + Html(text) + "</b>"; };
    // The first and last stamps are dereferenced in the other branch, which relies on both being
    // set whenever there are events.
    if (f.events == 0) {
        out += Html(p.t("No events"));
    } else {
        // The sentence is escaped before it is filled, because the values from b are already
        // markup; escaping the filled text would show their tags to the reader. The last item
        // below has plain values, so there the filled sentence is escaped as a whole.
        out += Fill(Html(p.t("{0} from {1} to {2}")),
                    {b(p.n(f.events, "event", "events")), b(When(*f.first)), b(When(*f.last))}) +
               " \u00B7 " + b(p.n(f.clients, "client", "clients")) + " \u00B7 " +
               b(p.n(static_cast<std::int64_t>(f.points.size()), "point", "points")) + " \u00B7 " +
               Fill(Html(p.t("{0}, {1} of them ping-pong")),
                    {b(p.n(roams, "roam", "roams")), b(Count(f.pingPong))}) +
               " \u00B7 " + b(p.n(f.trouble, "trouble disconnect", "trouble disconnects")) +
               " \u00B7 " +
               Html(Fill(p.t("{0} after a move (the old point's logoff)"),
                         {p.n(f.late, "disconnect", "disconnects")}));
    }
    // Outside the branch above, so a report without events still says how many lines were read and
    // skipped.
    out += " \u00B7 " +
           Html(Fill(p.t("{0} of {1} skipped"), {Count(f.skipped), p.n(f.lines, "line", "lines")}));
    if (f.files > 1)
        out += " \u00B7 " + Html(p.n(static_cast<std::int64_t>(f.files), "file", "files"));
    out += "</p>\n";
    // Damaged or empty inputs, as standard error named them.
    for (const std::string& note : f.inputNotes) {
        // A note that is not valid UTF-8 is taken as Windows-1251. Decoding comes first, then the
        // wording in the page's language, and escaping last, on the final text.
        out += "<p class=\"summary input-note\">" +
               Html(SayMessage(language,
                               IsUtf8(note) ? note : DecodeToUtf8(note, TextEncoding::Windows1251),
                               false)) +
               "</p>\n";
    }
    SourcesNote(p);

    // The devices' data near the end is written under the same test, so the finder and its data
    // are both present or both absent. The sections that follow are written even without events.
    if (f.events > 0) {
        Problems(p);
        SignalCoverage(p);
        Finder(p);
    }

    // The section is left open for the pictures and tables appended after it; the closing tag is
    // written here by hand, as for the three sections below.
    Section(out, "part-causes", p.t("Disconnect causes per point"),
            p.t("Each bar is one point's disconnects, split by the cause the access point named; "
                "each cause has the same colour in every report. Trouble comes first in colour; "
                "the client's own leaving and no note are grey. Apart and hatched, after a gap: "
                "the disconnects the old point logged after the client had moved on, which are "
                "no trouble. Points are ranked by trouble per connect, so a small sick point "
                "comes before a busy healthy one."));
    Twice(p, Causes);
    CausesTable(p);
    out += "</section>\n";

    // Without buckets there is no width to name, so the introduction is left empty.
    Section(out, "part-presence", p.t("Clients connected over time per point"),
            f.timeline.buckets > 0
                ? Fill(p.t("The most clients at each point within every {0}. The rows are "
                           "drawn in groups of ten (a last row or two join the group before), "
                           "most clients first, each group on one scale (its top row's peak "
                           "fills a row) with a time axis under it; the "
                           "triangle marks when a point's peak was first reached."),
                       {p.d(f.timeline.bucketSeconds)})
                : std::string());
    Twice(p, Presence);
    {
        // Present are the points that had a client at some time, drawn those of them that also
        // carry a series over time. With 55 present and 40 drawn, the note says 40 of 55 and 15
        // left out.
        std::size_t drawn = 0;
        std::size_t present = 0;
        for (const PointFigures& point : f.points) {
            present += point.peak > 0;
            drawn += point.peak > 0 && !point.clientsOverTime.empty();
        }
        // A drawn point is counted as present too, so drawn cannot exceed present and the unsigned
        // subtraction below cannot wrap.
        if (drawn < present) {
            out +=
                "<p class=\"note\">" +
                Html(Fill(
                    p.t("{0} of {1} points drawn, those with the most connects; {2} "
                        "left out. The table has all."),
                    {std::to_string(drawn), std::to_string(present),
                     p.n(static_cast<std::int64_t>(present - drawn), "point is", "points are")})) +
                "</p>\n";
        }
    }
    PresenceTable(p);
    out += "</section>\n";

    Section(out, "part-roams", p.t("Roams between points"),
            p.t("Rows: the point a client left; columns: the point it moved to. The darker the "
                "cell, the more roams."));
    Twice(p, Matrix);
    MatrixAll(p);
    RoamTable(p);
    out += "</section>\n";

    // {1} takes the number together with its noun, so 20 strips out of 350 clients read "20 of 350
    // clients".
    Section(out, "part-clients", p.t("The busiest clients"),
            Fill(p.t("Where the clients with the most events were, point by point: {0} of {1}. "
                     "Colours only tell points that follow each other apart (they are not the "
                     "causes' colours); a bar's tooltip names its point."),
                 {std::to_string(f.busiest.size()), p.n(f.clients, "client", "clients")}));
    Twice(p, Strips);
    StripTable(p);
    out += "</section>\n";

    // Both rule texts are joined before escaping; the second brings its own space or is empty.
    out += "<footer><p>" + Html(RulesText(p, f.roamSeconds) + RawRulesText(p, f)) + " " +
           Html(p.t("Stamps are local time as written."));
    // The sentences come without a full stop, as those of CollectedClock's Decisions do, and get
    // their space and stop here.
    for (const std::string& d : f.dateOrders) {
        out.append(" ").append(Html(SayMessage(language, d, false))).append(".");
    }
    out += "</p><p>" +
           Html(p.t("Drawn by vestrel-report as plain SVG: the page needs no network, no library "
                    "and no script to show its pictures; its one small script sorts the tables "
                    "and finds a device.")) +
           "</p></footer>\n";
    // The JSON type keeps the browser from running the block. Script content is raw text in which
    // entities are not decoded, so the JSON goes in without Html and must itself hold no closing
    // script tag.
    if (language == Language::Russian) {
        out +=
            "<script type=\"application/json\" id=\"texts\">" + RussianTextsJson() + "</script>\n";
    }
    if (f.events > 0) {
        // Data, not a script: the policy lets no script run from here.
        out += "<script type=\"application/json\" id=\"devices\">";
        // Appends straight to the page between the two tags, which saves building the data in a
        // second string.
        DeviceData(f, out);
        out += "</script>\n";
    }
    // Last in the body, so the tables and both JSON blocks are already parsed when it runs. As in
    // the head, the bytes between the tags must be the hashed ones.
    out += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
    // The name is a reference into the local page, so a plain return would copy the whole text;
    // the move hands it over, and the page is not used afterwards.
    return std::move(out);
}

}  // namespace vestrel::report
