/*
 * Appends metric families one after another to a single string. FiguresMetrics writes the totals
 * itself and gives most per-point numbers to PerPoint, along with a small function that picks the
 * number out of a point. Either way Family writes the header first and Sample adds the lines under
 * it, so one family's samples stay together, as the format requires.
 */
#include "report/metrics_output.h"

#include <initializer_list>
#include <utility>

#include "report/zone.h"

namespace vestrel::report {
namespace {

// The help text goes in unescaped, so it must hold no line feed or backslash; the callers pass
// plain literals.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// A label value: backslash, double quote and line feed escaped; the rest as it is (UTF-8).
void AppendLabelValue(std::string& out, std::string_view utf8) {
    out.push_back('"');
    // Going byte by byte is sound for UTF-8: the bytes of a longer character are all 0x80 or above
    // and never match the three escaped here.
    for (const char c : utf8) {
        // A name that ends in a backslash would otherwise escape the closing quote. Hall "A" is
        // written as "Hall \"A\"".
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            // Two characters, a backslash and an n: a real line feed would end the sample halfway.
            out.append("\\n");
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

using Labels = std::initializer_list<std::pair<const char*, std::string_view>>;

// No labels means no braces, as in vestrel_events_total 12; two give
// vestrel_roams_total{from="A",to="B"} 3.
void Sample(std::string& out, const char* name, Labels labels, std::int64_t value) {
    out.append(name);
    if (labels.size() > 0) {
        out.push_back('{');
        bool first = true;
        for (const auto& [label, text] : labels) {
            if (!first) out.push_back(',');
            first = false;
            out.append(label).push_back('=');
            AppendLabelValue(out, text);
        }
        out.push_back('}');
    }
    out.append(" ").append(std::to_string(value)).append("\n");
}

// One sample per point of `value`.
template <typename Value>
void PerPoint(std::string& out, const Figures& f, const char* name, const char* type,
              const char* help, Value value) {
    // Written once, before the loop, so the header stands alone when there are no points. Points
    // need distinct names, or two samples would carry the same labels.
    Family(out, name, type, help);
    for (const PointFigures& p : f.points) Sample(out, name, {{"point", p.name}}, value(p));
}

}  // namespace

std::string FiguresMetrics(const Figures& f) {
    std::string out;
    Family(out, "vestrel_events_total", "counter", "Event lines read from the files.");
    Sample(out, "vestrel_events_total", {}, f.events);
    // Without a last event the whole family is left out, header included: a 0 would read as a time
    // in 1970.
    if (f.last) {
        Family(out, "vestrel_last_event_timestamp_seconds", "gauge",
               "Time of the last event in the files, in unix seconds.");
        Sample(out, "vestrel_last_event_timestamp_seconds", {}, UnixSeconds(*f.last));
    }
    PerPoint(out, f, "vestrel_point_connects_total", "counter", "Clients' connects at the point.",
             [](const PointFigures& p) { return p.connects; });
    PerPoint(out, f, "vestrel_point_disconnects_total", "counter",
             "Clients' disconnects logged by the point, late ones included.",
             [](const PointFigures& p) { return p.disconnects; });
    PerPoint(out, f, "vestrel_point_late_disconnects_total", "counter",
             "Disconnects the point logged after the client had moved to another point.",
             [](const PointFigures& p) { return p.late; });
    PerPoint(out, f, "vestrel_point_trouble_total", "counter",
             "Trouble disconnects at the point: the signal or the link broke.",
             [](const PointFigures& p) { return p.trouble; });
    PerPoint(out, f, "vestrel_point_weak_drops_total", "counter",
             "Trouble disconnects at the point with a signal below the weak threshold.",
             [](const PointFigures& p) { return p.weakDrops; });
    PerPoint(out, f, "vestrel_point_band_changes_total", "counter",
             "Clients' moves between two radios of the point.",
             [](const PointFigures& p) { return p.bandChanges; });
    // Only the points whose arrivals carried a signal have a median.
    Family(out, "vestrel_point_arrival_signal_median_dbm", "gauge",
           "Median signal of the clients' arrivals at the point, in dBm.");
    // The other points get no line, since a 0 would pass for a measured signal.
    for (const PointFigures& p : f.points) {
        if (p.signal.median) {
            Sample(out, "vestrel_point_arrival_signal_median_dbm", {{"point", p.name}},
                   *p.signal.median);
        }
    }
    PerPoint(out, f, "vestrel_point_trouble_clients", "gauge",
             "Clients with a trouble disconnect at the point.",
             [](const PointFigures& p) { return p.troubleClients; });
    // An unflagged point gets a 0 rather than no line, so its series goes on when the flag clears.
    PerPoint(out, f, "vestrel_point_flagged", "gauge",
             "1 when the point's trouble per connect is far above the site's typical rate.",
             [](const PointFigures& p) { return static_cast<std::int64_t>(p.flagged); });
    Family(out, "vestrel_roams_total", "counter", "Clients' roams from one point to another.");
    // `from` and `to` are positions in f.points, so the roams must have been counted against this
    // same list.
    for (const RoamFigures& r : f.roams) {
        Sample(out, "vestrel_roams_total",
               {{"from", f.points[r.from].name}, {"to", f.points[r.to].name}}, r.count);
    }
    Family(out, "vestrel_sticky_clients", "gauge",
           "Clients that held on to a point until the signal broke, three times or more.");
    Sample(out, "vestrel_sticky_clients", {}, static_cast<std::int64_t>(f.sticky.size()));
    return out;
}

}  // namespace vestrel::report
