/*
 * Turns the figures into short lines for a monitoring system. Findings goes through the requested
 * checks in their order and hands each non-empty list, with a small function that describes one
 * item, to Finding, which writes the count, the first few items and how many are left. A check
 * with nothing to report adds no line, so an empty result means that none of the requested checks
 * found anything. The figures are read and never changed.
 */
#include "report/checks.h"

#include <cstdio>

#include "report/analysis.h"

namespace vestrel::report {
namespace {

// "28 %", "4.5 %" below ten: as the page shows a share, in plain ASCII for a terminal or a mail.
std::string Percent(double share) {
    char text[32];
    // The number of decimals is chosen before rounding, so 0.0996 prints as "10.0 %" while 0.1
    // prints as "10 %".
    std::snprintf(text, sizeof text, share < 0.1 ? "%.1f %%" : "%.0f %%", 100 * share);
    return text;
}

// The singular is for exactly 1; zero takes the plural too.
std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "VESTREL CRITICAL - 2 points flagged: A 28 % trouble, B 20 % trouble".
template <typename Items, typename Describe>
std::string Finding(const std::string& what, const Items& items, Describe describe) {
    // The callers leave empty lists out, so something follows the colon. With 12 items, ten are
    // described and the line ends in " and 2 more".
    std::string line = "VESTREL CRITICAL - " + what + ":";
    for (std::size_t i = 0; i < items.size() && i < kListed; ++i) {
        line += (i == 0 ? " " : ", ") + describe(items[i]);
    }
    if (items.size() > kListed) line += " and " + std::to_string(items.size() - kListed) + " more";
    return line;
}

}  // namespace

std::vector<std::size_t> FlaggedPoints(const Figures& f) {
    // Holds indices into `f.points`, in the order of that list, not copies of the points.
    std::vector<std::size_t> flagged;
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        if (f.points[i].flagged) flagged.push_back(i);
    }
    return flagged;
}

std::vector<std::string> Findings(const Figures& f, const std::vector<Check>& checks) {
    std::vector<std::string> lines;
    for (const Check check : checks) {
        switch (check) {
            case Check::Flagged: {
                const std::vector<std::size_t> flagged = FlaggedPoints(f);
                // Leaves the switch, not the loop: the next check still runs.
                if (flagged.empty()) break;
                lines.push_back(Finding(Counted(flagged.size(), "point", "points") + " flagged",
                                        flagged, [&](std::size_t i) {
                                            return f.points[i].name + " " +
                                                   Percent(TroubleRate(f.points[i])) + " trouble";
                                        }));
                break;
            }
            case Check::Sticky:
                if (f.sticky.empty()) break;
                lines.push_back(Finding(Counted(f.sticky.size(), "sticky client", "sticky clients"),
                                        f.sticky, [&](const StickyClient& c) {
                                            // Names the first entry of the client's points, so
                                            // that list must not be empty here; `first` is an
                                            // index into `f.points`.
                                            return c.mac + " " +
                                                   Counted(static_cast<std::size_t>(c.episodes),
                                                           "episode", "episodes") +
                                                   " at " + f.points[c.points.front().first].name;
                                        }));
                break;
            case Check::Outage:
                if (f.outages.empty()) break;
                lines.push_back(Finding(Counted(f.outages.size(), "outage", "outages"), f.outages,
                                        [&](const Outage& o) {
                                            return f.points[o.point].name + " " +
                                                   Counted(static_cast<std::size_t>(o.clients),
                                                           "client", "clients") +
                                                   " at " + IsoLocal(o.at);
                                        }));
                break;
            case Check::Devices:
                if (f.problemDevices.empty()) break;
                lines.push_back(Finding(
                    Counted(f.problemDevices.size(), "problem device", "problem devices"),
                    f.problemDevices, [&](const ProblemDevice& d) {
                        std::string text = d.mac + " " + std::to_string(d.trouble) + " trouble";
                        // A device without a point keeps its trouble count and goes without the "
                        // at" part.
                        if (!d.points.empty())
                            text += " at " + f.points[d.points.front().first].name;
                        return text;
                    }));
                break;
        }
    }
    return lines;
}

}  // namespace vestrel::report
