// The problems first, and the device search with the data it finds in.
#include <algorithm>
#include <charconv>
#include <iterator>

#include "report/analysis.h"
#include "report/causes.h"
#include "report/charts.h"
#include "report/page_text.h"
#include "report/text.h"

namespace vestrel::report::page {
namespace {

// One box of the problems: its heading, then `empty` when there is nothing to list, else the
// first kProblemsListed of `items`, each an <li> that `item` makes, and `note` below the list.
// With `rest` ("sticky client", "sticky clients"), the others follow in a list that opens on a
// click ("Show the other 22 sticky clients"), so that every one of them is on the page; `item`
// is told whether it is one of those (false), to say it in short.
template <typename Items, typename Item>
void ProblemBox(Page& p, const std::string& heading, const Items& items, const std::string& empty,
                Item item, const std::string& note,
                std::pair<const char*, const char*> rest = {nullptr, nullptr}) {
    // `item` and `note` supply finished markup that goes in as it is, so they must escape their
    // own text; `heading` and `empty` are escaped here. `out` is the page's own string, so boxes
    // appear in the order of the calls.
    std::string& out = p.out;
    out += "<div class=\"problem\"><h3>";
    out += Html(heading);
    out += "</h3>";
    // With nothing to list, the `empty` sentence stands alone and `note` is dropped, so a note
    // can't be relied on to explain an empty box.
    if (items.empty()) {
        out += "<p class=\"empty\">" + Html(empty) + "</p>";
    } else {
        out += "<ol>";
        // The min keeps a list shorter than kProblemsListed from being read past its end.
        for (std::size_t k = 0; k < std::min(kProblemsListed, items.size()); ++k) {
            out += item(items[k], true);
        }
        out += "</ol>";
        // A null first name in `rest` means the box has no second list. With 30 items and names
        // given, 8 are shown, `others` is 22, and the second list starts its numbering at 9 so
        // that it carries on from the first.
        if (rest.first && items.size() > kProblemsListed) {
            const auto others = static_cast<std::int64_t>(items.size() - kProblemsListed);
            out += "<details class=\"more\"><summary>" +
                   Html(Fill(p.t("Show the other {0}"), {p.n(others, rest.first, rest.second)})) +
                   "</summary><ol start=\"" + std::to_string(kProblemsListed + 1) + "\">";
            for (std::size_t k = kProblemsListed; k < items.size(); ++k) {
                out += item(items[k], false);
            }
            out += "</ol></details>";
        }
        out += note;
    }
    out += "</div>\n";
}

// The note under a list cut at kProblemsListed: how many more there are, and where.
std::string MoreNote(const Page& p, std::size_t total, const char* one, const char* many,
                     const char* where) {
    // The same limit as in ProblemBox, so the note and the cut agree: 8 items give no note, 11
    // give one that speaks of 3 more.
    if (total <= kProblemsListed) return {};
    return "<p class=\"note\">" +
           Html(Fill(p.t(where),
                     {p.n(static_cast<std::int64_t>(total - kProblemsListed), one, many)})) +
           "</p>";
}

// "0 h 3, 10 h 12": the hours with trouble and their counts.
std::string HourCounts(const Page& p, const std::array<std::int64_t, 24>& byHour) {
    std::string hours;
    for (std::size_t h = 0; h < byHour.size(); ++h) {
        // Quiet hours are left out, so a day without trouble gives an empty string. HourBars
        // returns before it would use that.
        if (byHour[h] == 0) continue;
        if (!hours.empty()) hours += ", ";
        hours += Fill(p.t("{0} h"), {std::to_string(h)}) + " " + Count(byHour[h]);
    }
    return hours;
}

// A point's trouble by the hour of the day as 24 small bars, each hour's count on its tooltip.
std::string HourBars(const Page& p, const std::string& point,
                     const std::array<std::int64_t, 24>& byHour) {
    // The array holds 24 entries whatever the data, so max_element has an element to point at and
    // the result can be read directly.
    const std::int64_t most = *std::max_element(byHour.begin(), byHour.end());
    // No trouble means no picture at all, and it also keeps the division by `most` below from
    // dividing by zero.
    if (most == 0) return {};
    constexpr double kBar = 3;
    constexpr double kHeight = 14;
    const std::string hours = HourCounts(p, byHour);
    // The drawing is 24 bars of 3 units, so 72 by 14. The hour counts are put both in the
    // aria-label, with the point's name, and in the title, which a browser shows as the tooltip.
    std::string svg = "<svg class=\"hours\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Fixed(24 * kBar) + "\" height=\"" + Fixed(kHeight) + "\" viewBox=\"0 0 " +
                      Fixed(24 * kBar) + " " + Fixed(kHeight) + "\" role=\"img\" aria-label=\"" +
                      Html(point + ": " + Fill(p.t("trouble by hour: {0}"), {hours})) +
                      "\"><title>" +
                      Html(Fill(p.t("Trouble by hour (0 h to 23 h): {0}"), {hours})) + "</title>";
    // A grey line one unit high along the bottom marks the whole day, so hours without a bar can
    // still be seen as quiet. It is why the bars have kHeight - 1, or 13 units, to grow in.
    svg += "<rect x=\"0\" y=\"" + Fixed(kHeight - 1) + "\" width=\"" + Fixed(24 * kBar) +
           "\" height=\"1\" fill=\"#c6ccd3\"/>";
    for (std::size_t h = 0; h < byHour.size(); ++h) {
        if (byHour[h] == 0) continue;
        // The busiest hour gets the full 13 units and the others their share of it: with `most` at
        // 200, an hour of 100 is 6.5 high. An hour of 10 would come to 0.65, so it is raised to
        // 1.5 to stay visible. The heights compare hours within one point, not one point with
        // another.
        const double height = std::max(
            1.5, static_cast<double>(byHour[h]) / static_cast<double>(most) * (kHeight - 1));
        // SVG counts y downwards, so a bar starts at 13 less its height and ends where the grey
        // line begins. Hour 10 starts at x = 30, and the 0.6 taken off the width leaves a gap
        // before the next bar.
        svg += "<rect x=\"" + Fixed(static_cast<double>(h) * kBar) + "\" y=\"" +
               Fixed(kHeight - 1 - height) + "\" width=\"" + Fixed(kBar - 0.6) + "\" height=\"" +
               Fixed(height) + "\" fill=\"#b34700\"/>";
    }
    return svg + "</svg>";
}

// When a point's trouble happened, in words: the fewest hours that hold half of it, named when
// they are three or fewer ("most at 10 h, 11 h": a burst), else how many they are ("spread over
// the day: half of it in 9 hours").
std::string HoursWords(const Page& p, const std::array<std::int64_t, 24>& byHour) {
    std::int64_t all = 0;
    for (const std::int64_t n : byHour) all += n;
    // An empty result tells TroubleWords to leave out the part about hours.
    if (all == 0) return {};
    std::array<std::size_t, 24> order{};
    for (std::size_t h = 0; h < order.size(); ++h) order[h] = h;
    // The hours are sorted by count through their indexes, so `byHour` stays as it was. A stable
    // sort keeps the earlier hour first among equals, which makes the choice the same on every
    // run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return byHour[a] > byHour[b]; });
    std::vector<std::size_t> half;
    std::int64_t held = 0;
    for (const std::size_t h : order) {
        // Doubling `held` tests for half without fractions. With 20 in all, 7 of them at 10 h and
        // 5 at 11 h as the two largest, 14 is short of 20 after the first hour and 24 is enough
        // after the second, so the two hours are named. Taking the largest first is what makes
        // this the fewest hours.
        if (2 * held >= all) break;
        half.push_back(h);
        held += byHour[h];
    }
    if (half.size() > 3) {
        return Fill(p.t("spread over the day: half of it in {0}"),
                    {p.n(static_cast<std::int64_t>(half.size()), "hour", "hours")});
    }
    // The hours were picked by count; they are read out in clock order.
    std::sort(half.begin(), half.end());
    std::string hours;
    for (const std::size_t h : half) {
        if (!hours.empty()) hours += ", ";
        hours += Fill(p.t("{0} h"), {std::to_string(h)});
    }
    return Fill(p.t("most at {0}"), {hours});
}

// A problem point's trouble said in words after its rate: "of 2 161 connects ended in trouble,
// from 156 clients: weak signal 400, data loss 120; most at 10 h, 11 h". The main causes leave
// the late disconnects out, as the rate does.
std::string TroubleWords(const Page& p, const PointFigures& point) {
    std::string words =
        Fill(p.t("of {0} ended in trouble"), {p.n(point.connects, "connect", "connects (ended)")});
    // With no trouble there are no clients, causes or hours to name, so the sentence ends after
    // the connects.
    if (point.trouble == 0) return words;
    words += Fill(p.t(", from {0}"), {p.n(point.troubleClients, "client", "clients (from)")});
    std::vector<CauseCount> causes;
    for (const CauseCount& c : point.causes) {
        // Other causes are in the same list but are no part of the rate these words explain.
        if (!IsTroubleCause(c.cause)) continue;
        std::int64_t n = c.count;
        // `lateCauses` counts a part of what `causes` counts, so it is taken off cause by cause:
        // 120 with 20 of them late leaves 100. A cause whose disconnects were all late falls to
        // zero and is not named.
        for (const CauseCount& late : point.lateCauses) n -= late.cause == c.cause ? late.count : 0;
        if (n > 0) causes.push_back({c.cause, n});
    }
    // Sorted again because the subtraction can change the order: 130 with 40 late comes after 100
    // with none. Equal counts keep the order of the point's own list.
    std::stable_sort(causes.begin(), causes.end(),
                     [](const CauseCount& a, const CauseCount& b) { return a.count > b.count; });
    // At most two causes are named, the first after a colon. When nothing is left after the
    // subtraction, the words go straight on to the hours.
    for (std::size_t k = 0; k < std::min<std::size_t>(2, causes.size()); ++k) {
        words +=
            (k == 0 ? ": " : ", ") + CauseName(p, causes[k].cause) + " " + Count(causes[k].count);
    }
    const std::string hours = HoursWords(p, point.troubleByHour);
    if (!hours.empty()) words += "; " + hours;
    return words;
}

// What a device's trouble says of it, by its commonest trouble note.
std::string DeviceReading(const Page& p, const ProblemDevice& d) {
    // Only the first cause is looked at, so `d.causes` has to come with the commonest first. An
    // empty list, or a note the table does not know, leaves the gloss empty and ends in the
    // general phrase at the bottom.
    const KnownCause* known = d.causes.empty() ? nullptr : FindKnownCause(d.causes[0].cause);
    const std::string gloss = known ? std::string(known->gloss) : std::string();
    // The comparisons use the English gloss whatever the page's language, since the text is
    // translated afterwards. A gloss reworded in the table of causes must be reworded here as
    // well, or its devices silently get the general phrase.
    if (gloss == "key exchange failed") return p.t("a device with a wrong pass phrase");
    if (gloss == "key exchange timeout") {
        return p.t("a device that does not finish the key exchange");
    }
    if (gloss == "weak signal") return p.t("a device that stays where the signal is too weak");
    if (gloss == "data loss") return p.t("a device whose link keeps breaking");
    return p.t("a device that drops again and again");
}

}  // namespace

// Writes the whole section, box after box, from figures that are already ranked and cut by their
// thresholds; nothing is sorted here. The lambdas return escaped list items, and the thresholds in
// most sentences are filled from the constants, so that the text follows them.
void Problems(Page& p) {
    const Figures& f = p.f;
    std::string& out = p.out;
    // Section leaves its element open; the last line of this function closes it together with the
    // grid of boxes.
    Section(out, "problems", p.t("Problems first"),
            p.t("The points that drop the most of their clients for trouble (weak signal, key "
                "exchange, data loss), the points that dropped many clients at once, the pairs "
                "that hand clients back and forth, the clients that hold on to a point until its "
                "signal breaks, and the devices that fail again and again."));
    out += "<div class=\"problems\">\n";

    // Used in the note only, as the figure to compare with; the marking of points comes from
    // `flagged`. That note has its factor of three, five points and 10 disconnects written out in
    // the text, so a change of those in the rule needs a change of the sentence and its
    // translation.
    const double typical = TypicalRate(f);
    ProblemBox(
        p, p.t("Trouble per connect"), f.problemPoints,
        Fill(p.t("No point has {0} connects yet."), {std::to_string(kRankedConnects)}),
        [&](std::size_t i, bool) {
            // `problemPoints` holds indexes into `f.points`, not points. The same index makes the
            // anchor, so it must not be replaced by the rank.
            const PointFigures& point = f.points[i];
            std::string li = point.flagged ? "<li class=\"far\">" : "<li>";
            // HourBars returns ready SVG and so is not passed through Html, unlike the words
            // before it. It is empty for a point without trouble.
            li += Link(PointAnchor(i), point.name) + " <b>" +
                  Html(PercentOf(point.trouble, point.connects)) + "</b> <span class=\"counts\">" +
                  Html(TroubleWords(p, point)) + "</span> " +
                  HourBars(p, point.name, point.troubleByHour);
            if (point.flagged) {
                li += " <span class=\"flag\">" + Html(p.t("far above the site")) + "</span>";
            }
            return li + "</li>";
        },
        "<p class=\"note\">" +
            Html(Fill(
                p.t("Typical here: {0} (the median of {1} with {2} connects or more). A "
                    "point is flagged when its trouble came from {3} clients or more and, "
                    "counting at most {4} of it from any one client, it is still three "
                    "times that and five points more, with 10 trouble disconnects at "
                    "least. The bars: its trouble by hour, 0 h to 23 h."),
                {Percent(typical),
                 p.n(static_cast<std::int64_t>(f.problemPoints.size()), "point", "points (of)"),
                 std::to_string(kRankedConnects), std::to_string(kFlagClients),
                 std::to_string(kTroublePerClient)})) +
            "</p>");

    // A busy point's clients leave five at a time now and then; the largest outages are named,
    // and the JSON has every one.
    constexpr std::size_t kOutagesNamed = 100;
    // Takes the front of the list, so the sentence about the outages "with the most clients" holds
    // only while `f.outages` is ordered by clients, most first. The min keeps the end iterator
    // inside a shorter list.
    const std::vector<Outage> outages(
        f.outages.begin(),
        f.outages.begin() + static_cast<std::ptrdiff_t>(std::min(kOutagesNamed, f.outages.size())));
    std::string outagesLeft;
    // With 130 outages the text says that 100 are named and 30 are in the figures. It begins with
    // a space because it is joined to the end of the note, and it is escaped there along with it.
    if (f.outages.size() > outages.size()) {
        outagesLeft =
            " " +
            Fill(p.t("The {0} with the most clients are named; {1} in the figures of --json."),
                 {std::to_string(outages.size()),
                  p.n(static_cast<std::int64_t>(f.outages.size() - outages.size()),
                      "smaller one is", "smaller ones are")});
    }
    // The box gets the cut copy, so of 100 outages 8 are shown and 92 open on a click. The item
    // says the same in both lists, so its flag is ignored.
    ProblemBox(
        p, p.t("Outages"), outages,
        Fill(p.t("No point dropped {0} clients within {1} s."),
             {std::to_string(kOutageClients), std::to_string(kOutageSeconds)}),
        [&](const Outage& o, bool) {
            std::string li = "<li>" + Link(PointAnchor(o.point), f.points[o.point].name) + " <b>" +
                             Html(p.n(o.clients, "client", "clients")) +
                             "</b> <span class=\"counts\">" +
                             Html(Fill(p.t("at {0}"), {When(o.at)}));
            // An outage whose drops share one second has no length worth saying, so "within" is
            // left out.
            if (o.until > o.at) li += " " + Html(Fill(p.t("within {0}"), {p.d(o.until - o.at)}));
            return li + " \u00B7 " + Html(CauseName(p, o.cause)) + "</span></li>";
        },
        "<p class=\"note\">" +
            Html(Fill(p.t("{0} clients or more dropped by one point within {1} s (switched off, "
                          "restarted, reconfigured), with the commonest cause."),
                      {std::to_string(kOutageClients), std::to_string(kOutageSeconds)}) +
                 outagesLeft) +
            "</p>",
        {"outage", "outages"});

    // No names for `rest` are passed: the pairs past the eighth are counted by MoreNote, which
    // points to the roams' table instead.
    ProblemBox(
        p, p.t("Ping-pong pairs"), f.pingPongPairs, p.t("No ping-pongs."),
        [&](const PairFigures& pair, bool) {
            // RoamAnchor puts the two indexes in the order given, so roam-2-5 and roam-5-2 are
            // different anchors. The table row must be given its id with `a` before `b` as here,
            // or the link leads nowhere.
            return "<li>" +
                   Link(RoamAnchor(pair.a, pair.b),
                        f.points[pair.a].name + " \u21C4 " + f.points[pair.b].name) +
                   " <b>" + Html(Count(pair.pingPong)) + "</b></li>";
        },
        MoreNote(p, f.pingPongPairs.size(), "pair", "pairs", "and {0} more in the roams' table."));

    ProblemBox(p, p.t("Sticky clients"), f.sticky,
               Fill(p.t("No client held on past its signal {0} times."),
                    {std::to_string(kStickyEpisodes)}),
               [&](const StickyClient& c, bool full) {
                   const std::string said =
                       "<li>" + DeviceLink(c.mac) + " <b>" +
                       Html(p.n(c.episodes, "sticky episode", "sticky episodes")) + "</b>";
                   // In the list that opens on a click an item stops at the device and its count,
                   // which keeps a long list short in the page.
                   if (!full) return said + "</li>";
                   std::string where;
                   // The first of each pair is an index into `f.points`. At most three names are
                   // given, in the order of the client's own list, and an ellipsis says that there
                   // are more.
                   for (std::size_t i = 0; i < std::min<std::size_t>(3, c.points.size()); ++i) {
                       where += (i ? ", " : "") + f.points[c.points[i].first].name;
                   }
                   if (c.points.size() > 3) where += "\u2026";
                   return said + " <span class=\"counts\">" + Html(Fill(p.t("at {0}"), {where})) +
                          "</span></li>";
               },
               {}, {"sticky client", "sticky clients"});

    ProblemBox(
        p, p.t("Problem devices"), f.problemDevices,
        Fill(p.t("No device had {0} trouble disconnects."),
             {std::to_string(kProblemDeviceTrouble)}),
        [&](const ProblemDevice& d, bool full) {
            // The reading of the device is part of the short form too, so it is built before the
            // test of `full`; the causes and points are added to the full form only.
            const std::string said =
                "<li>" + DeviceLink(d.mac) + " <b>" +
                Html(p.n(d.trouble, "trouble disconnect", "trouble disconnects")) +
                "</b>: " + Html(DeviceReading(p, d));
            if (!full) return said + "</li>";
            std::string causes;
            // The first two causes are taken as they stand, so this leans on the same order,
            // commonest first, as DeviceReading.
            for (std::size_t i = 0; i < std::min<std::size_t>(2, d.causes.size()); ++i) {
                causes += (i ? ", " : "") + CauseName(p, d.causes[i].cause) + " \u00D7" +
                          Count(d.causes[i].count);
            }
            std::string where;
            for (std::size_t i = 0; i < std::min<std::size_t>(3, d.points.size()); ++i) {
                where += (i ? ", " : "") + f.points[d.points[i].first].name;
            }
            // With exactly three points they have all been named, so the ellipsis starts at four.
            if (d.points.size() > 3) where += "\u2026";
            return said + " <span class=\"counts\">" + Html(causes) + " " +
                   Html(Fill(p.t("at {0}"), {where})) + "</span></li>";
        },
        "<p class=\"note\">" +
            Html(Fill(p.t("Clients with {0} trouble disconnects or more: the device, not the "
                          "point, is the likely fault."),
                      {std::to_string(kProblemDeviceTrouble)})) +
            "</p>",
        {"device", "devices"});
    // Closes the grid of boxes, then the section that Section opened.
    out += "</div>\n</section>\n";
}

// Writes the search form and an empty place for its answer, then, when the page could not hold
// every event, a note on what was left out. The data searched is written separately by DeviceData.
void Finder(Page& p) {
    std::string& out = p.out;
    Section(out, "find", p.t("Find a device"),
            p.t("A MAC address (any part of it, with or without separators) or a point's name: "
                "the device's day, event by event, with its roams."));
    // The result box starts empty. As a polite live region it has a screen reader read out what is
    // put into it later, without interrupting.
    out +=
        "<form id=\"finder\" role=\"search\" autocomplete=\"off\"><input id=\"query\" "
        "type=\"search\" placeholder=\"" +
        Html(p.t("02:1a:2b or AP-Hall")) + "\" aria-label=\"" + Html(p.t("MAC or point")) +
        "\" size=\"32\"></form>\n<div id=\"found\" aria-live=\"polite\"></div>\n";
    // With nothing left out the page is complete and no note is needed.
    if (p.f.devices.leftOut > 0) {
        // Sums the roam, trouble, late and sticky events that had to go as well. The sum picks the
        // sentence: at 0 the page can promise that every one of them is there, while a single one
        // left out calls for the longer text with its count.
        std::int64_t marked = 0;
        for (const DeviceDay& d : p.f.devices.devices) marked += d.markedLeftOut;
        // What the page holds is the total less what was left out: 1200 events with 200 left out
        // are given as 1000 of 1200.
        const std::string held = p.n(p.f.events - p.f.devices.leftOut, "event", "events");
        out += "<p class=\"note\">" +
               Html(marked == 0
                        ? Fill(p.t("The page holds {0} of {1}: every roam, trouble, late and "
                                   "sticky event and each device's last, with its plain events "
                                   "thinned evenly over its day, repeats at the same point first."),
                               {held, Count(p.f.events)})
                        : Fill(p.t("The page holds {0} of {1}: each device's last event and the "
                                   "others thinned evenly over its day, its plain events first "
                                   "(repeats at the same point before the rest); as the roams, "
                                   "trouble, late and sticky events alone pass the page's "
                                   "budget, {2} left out too, the most from the devices that "
                                   "have the most."),
                               {held, Count(p.f.events),
                                p.n(marked, "one of them is", "of them are")})) +
               " " +
               Html(p.t("A device's totals count all its events, and its day says what is left "
                        "out.")) +
               "</p>\n";
    }
    out += "</section>\n";
}

// Appends one JSON object. To save space its rows have no keys: a device is its MAC, six counts
// and one flat array of numbers for its day, told apart by position alone. A change of order or
// number here must be made in the script that reads it too.
void DeviceData(const Figures& f, std::string& out) {
    // The start of the timeline is written out because the times of the events are given relative
    // to it.
    out += "{\"start\":" + std::to_string(f.timeline.start);
    // Numbers an event: the signal is a fifth where the lines carried signals.
    if (f.signalKnown) out += ",\"width\":5";
    // The names are written once, in the order of `f.points`, so that an event can give its point
    // as an index into this list.
    out += ",\"points\":[";
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, f.points[i].name);
    }
    out += "],\"causes\":[";
    for (std::size_t i = 0; i < f.devices.causes.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, f.devices.causes[i]);
    }
    // Runs parallel to "points": entry i belongs to point i.
    out += "],\"visitors\":[";
    // Without the days (none kept), no device is known at any point.
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (i) out += ',';
        // `pointDevices` may be shorter than the points or empty. Zeros fill the rest, so the two
        // arrays keep the same length and their indexes still match.
        out += std::to_string(i < f.devices.pointDevices.size() ? f.devices.pointDevices[i] : 0);
    }
    out += "],\"devices\":[";
    // The loop has no index to test, so a flag tells the first device, which has no comma before
    // it. A line break before each one keeps the devices on lines of their own.
    bool firstDevice = true;
    for (const DeviceDay& d : f.devices.devices) {
        out += firstDevice ? "\n[" : ",\n[";
        firstDevice = false;
        AppendJsonString(out, d.mac);
        // These six follow the MAC in exactly this order. They count the device's whole day as
        // well as what was left out, so totals need not be worked out from the events that were
        // kept.
        for (const std::int64_t n :
             {d.events, d.roams, d.points, d.plain, d.plainLeftOut, d.markedLeftOut}) {
            out.append(",").append(std::to_string(n));
        }
        out.append(",[");
        // Starts again for each device, so a day can be decoded without reading the ones before
        // it.
        LocalSeconds previous = f.timeline.start;
        // Numbers straight into the page: a million events should cost no allocation each.
        char text[96];
        for (std::size_t k = 0; k < d.day.size(); ++k) {
            const DeviceEvent& e = d.day[k];
            // Back to the front of the buffer for each event: the previous one has already been
            // copied out.
            char* at = text;
            // Each number after its comma; a comma only where there is room for it.
            const auto number = [&](auto value, bool comma) {
                if (comma && at != std::end(text)) *at++ = ',';
                // to_chars is given the end of the buffer as its limit and returns where it
                // stopped, which is where the next comma goes. It adds no terminating zero.
                at = std::to_chars(at, std::end(text), value).ptr;
            };
            // The time is the distance from the event before: with a start of 1000, events at 1060
            // and 1075 are written as 60 and 15. Small numbers keep the page small. The first
            // event has no comma, as it follows the opening bracket.
            number(e.t - previous, k > 0);
            number(e.point, true);
            number(static_cast<int>(e.flags), true);
            number(e.other, true);
            // The fifth number, where the lines carried signals ("width" above).
            if (f.signalKnown) number(e.signal, true);
            // Appends by range up to `at`, since the buffer is not a terminated string and may
            // hold digits of the last event beyond it.
            out.append(text, at);
            // Must come after the difference is written, or every distance would be 0.
            previous = e.t;
        }
        // Ends the array of events, then the device's row; a device without kept events gets an
        // empty array.
        out += "]]";
    }
    // Ends the list of devices and the object that the first line opened.
    out += "]}";
}

}  // namespace vestrel::report::page
