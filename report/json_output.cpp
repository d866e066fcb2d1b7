/*
 * Turns the finished figures into one JSON text by appending to a single string from top to
 * bottom, so the order of the calls is the order of the members. Some helpers write a member on a
 * line of its own, others write compact members within a line, and arrays take a callback that
 * writes one item. Commas are placed by hand: some helpers end with one, others leave it to the
 * caller, so a member that is added or moved needs its separator checked. Roams, pairs, clients
 * and outages refer to points by index, and the names are looked up while writing. A very long
 * list of outages is split over threads and gives the same bytes as the plain path.
 */
#include "report/json_output.h"

#include <algorithm>
#include <array>
#include <future>
#include <vector>

#include "report/cores.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// Stops right after the colon and space, so the caller must add the value and whatever separates
// it from the next member.
void Member(std::string& out, const char* indent, const char* key) {
    out.append(indent);
    AppendJsonString(out, key);
    out.append(": ");
}

// `more` is false for the last member of an object, where JSON allows no comma; the line ends
// either way.
void Number(std::string& out, const char* indent, const char* key, std::int64_t value,
            bool more = true) {
    Member(out, indent, key);
    out.append(std::to_string(value));
    out.append(more ? ",\n" : "\n");
}

// A missing stamp becomes null instead of being left out, so a reader finds the key in either
// case. The comma is fixed, so a stamp cannot be an object's last member.
void Stamp(std::string& out, const char* key, const std::optional<LocalSeconds>& t) {
    Member(out, "  ", key);
    if (t) {
        AppendJsonString(out, IsoLocal(*t));
    } else {
        out.append("null");
    }
    out.append(",\n");
}

// For members that share a line: no indent, comma or line break is added, so the caller puts ", "
// between two of them.
void Pair(std::string& out, const char* key, const std::string& text) {
    AppendJsonString(out, key);
    out.append(": ");
    AppendJsonString(out, text);
}

void Pair(std::string& out, const char* key, std::int64_t value) {
    AppendJsonString(out, key);
    out.append(": " + std::to_string(value));
}

// "key": [ items ], each item written by `write`, one a line, and the closing bracket on the
// member's own indent; an empty array is "[]". The caller ends the member.
template <typename Items, typename Write>
void Array(std::string& out, const char* indent, const char* key, const Items& items, Write write) {
    Member(out, indent, key);
    out.append(items.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < items.size(); ++i) {
        write(items[i]);
        // The last item gets a line break and the indent in place of the comma, which leaves the
        // closing bracket under the array's key.
        if (i + 1 < items.size()) {
            out.append(",\n");
        } else {
            out.append("\n").append(indent);
        }
    }
    out.append("]");
}

// "points": ["name", ...] on one line, for the points at `indices` of `f`.
template <typename Indices, typename IndexOf>
void PointNames(std::string& out, const Figures& f, const Indices& indices, IndexOf indexOf) {
    AppendJsonString(out, "points");
    out.append(": [");
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (k > 0) out.append(", ");
        // `indexOf` turns an element into a position in f.points, so plain indices and pairs that
        // start with an index share this code. The position is not checked, so it must belong to
        // the same Figures.
        AppendJsonString(out, f.points[indexOf(indices[k])].name);
    }
    out.append("]");
}

// "causes": {"note": count, ...}, the notes most first.
void Causes(std::string& out, const std::vector<CauseCount>& causes) {
    // Keeps the vector's order and sorts nothing. A cause becomes a key, so the vector must not
    // hold the same cause twice.
    AppendJsonString(out, "causes");
    out.append(": {");
    for (std::size_t c = 0; c < causes.size(); ++c) {
        out.append(c == 0 ? "" : ", ");
        AppendJsonString(out, causes[c].cause);
        out.append(": ");
        out.append(std::to_string(causes[c].count));
    }
    out.append("}");
}

// A point's members from the access points' own logs, after its others.
void SignalMembers(std::string& out, const PointFigures& p) {
    Number(out, "      ", "band_changes", p.bandChanges);
    Number(out, "      ", "weak_drops", p.weakDrops);
    Member(out, "      ", "signal");
    out.append("{");
    Pair(out, "arrivals", p.signal.arrivals);
    out.append(", ");
    AppendJsonString(out, "median");
    // A missing median is null, which a reader can tell from a median of 0.
    out.append(p.signal.median ? ": " + std::to_string(*p.signal.median) : std::string(": null"));
    out.append(", ");
    Pair(out, "weak", p.signal.weak);
    out.append("},\n");
    Array(out, "      ", "radios", p.radios, [&](const RadioFigures& r) {
        out.append("        {");
        Pair(out, "interface", r.interface);
        out.append(", ");
        AppendJsonString(out, "band");
        out.append(": ");
        if (r.band.empty()) {
            out.append("null");
        } else {
            AppendJsonString(out, r.band);
        }
        out.append("}");
    });
    // The radios are the last member of the point's object, so no comma follows; a member added
    // after them needs one here.
    out.append("\n");
}

// Adds no comma or line break after the object, since both ways of writing the outages place those
// themselves.
void OutageLine(std::string& out, const Figures& f, const Outage& o) {
    out.append("      {");
    Pair(out, "point", f.points[o.point].name);
    out.append(", ");
    Pair(out, "at", IsoLocal(o.at));
    out.append(", ");
    Pair(out, "clients", o.clients);
    out.append(", ");
    Pair(out, "cause", o.cause);
    out.append("}");
}

// Outages written on a thread each, from this many on: a year of files holds hundreds of
// thousands, most of the JSON's bytes.
constexpr std::size_t kOutagesPerThread = 20000;

// The outages as Array writes them, their lines made in pieces on several threads and joined in
// order.
void Outages(std::string& out, const Figures& f) {
    const std::vector<Outage>& outages = f.outages;
    // The division rounds down, so fewer than 40000 outages give 0 or 1 and take the plain path;
    // 70000 on 8 cores give 3 pieces.
    const std::size_t pieces = std::min(UsableCores(), outages.size() / kOutagesPerThread);
    if (pieces < 2) {
        Array(out, "    ", "outages", outages, [&](const Outage& o) { OutageLine(out, f, o); });
        return;
    }
    const auto write = [&](std::size_t from, std::size_t to) {
        std::string lines;
        for (std::size_t i = from; i < to; ++i) {
            OutageLine(lines, f, outages[i]);
            // Compares with the end of the whole list, not with `to`: the last line of an inner
            // piece needs its comma too, as the pieces are joined with nothing between them.
            if (i + 1 < outages.size()) lines.append(",\n");
        }
        return lines;
    };
    std::vector<std::future<std::string>> parts;
    // Rounded up so that no short extra piece is left over: 70000 in 3 pieces gives 23334 each,
    // and the last one holds 23332.
    const std::size_t each = (outages.size() + pieces - 1) / pieces;
    for (std::size_t from = each; from < outages.size(); from += each) {
        parts.push_back(
            std::async(std::launch::async, write, from, std::min(outages.size(), from + each)));
    }
    Member(out, "    ", "outages");
    out.append("[\n");
    // The first piece is made on the calling thread while the others run, which is why the loop
    // above starts at `each`.
    out.append(write(0, each));
    // Taken in the order they were started, whichever ends first, so the outages keep their order;
    // get() waits, and rethrows what a piece threw.
    for (auto& part : parts) out.append(part.get());
    // Must match how Array closes at this indent, or the layout would change with the number of
    // outages.
    out.append("\n    ]");
}

}  // namespace

std::string FiguresJson(const Figures& f) {
    std::string out = "{\n";
    Number(out, "  ", "lines", f.lines);
    Number(out, "  ", "skipped", f.skipped);
    Number(out, "  ", "events", f.events);
    Stamp(out, "first", f.first);
    Stamp(out, "last", f.last);
    Number(out, "  ", "clients", f.clients);

    Array(out, "  ", "points", f.points, [&](const PointFigures& p) {
        out.append("    {\n");
        Member(out, "      ", "name");
        AppendJsonString(out, p.name);
        out.append(",\n");
        Number(out, "      ", "connects", p.connects);
        Number(out, "      ", "disconnects", p.disconnects);
        // Causes writes no indent because it also stands in the middle of a device's line.
        out.append("      ");
        Causes(out, p.causes);
        out.append(",\n");
        Number(out, "      ", "peak", p.peak);
        Number(out, "      ", "trouble", p.trouble);
        Number(out, "      ", "late", p.late);
        Number(out, "      ", "trouble_clients", p.troubleClients);
        Member(out, "      ", "trouble_by_hour");
        out.append("[");
        for (std::size_t h = 0; h < p.troubleByHour.size(); ++h) {
            out.append(h == 0 ? "" : ", ").append(std::to_string(p.troubleByHour[h]));
        }
        out.append("],\n");
        SignalMembers(out, p);
        out.append("    }");
    });
    out.append(",\n");

    Array(out, "  ", "roams", f.roams, [&](const RoamFigures& r) {
        out.append("    {");
        Pair(out, "from", f.points[r.from].name);
        out.append(", ");
        Pair(out, "to", f.points[r.to].name);
        out.append(", ");
        Pair(out, "count", r.count);
        out.append("}");
    });
    out.append(",\n");
    Number(out, "  ", "ping_pong", f.pingPong);
    Number(out, "  ", "band_changes", f.bandChanges);

    Member(out, "  ", "problems");
    out.append("{\n");
    Array(out, "    ", "points", f.problemPoints, [&](std::size_t index) {
        const PointFigures& p = f.points[index];
        out.append("      {");
        Pair(out, "name", p.name);
        out.append(", ");
        Pair(out, "connects", p.connects);
        out.append(", ");
        Pair(out, "trouble", p.trouble);
        out.append(", ");
        Pair(out, "trouble_clients", p.troubleClients);
        out.append(", ");
        AppendJsonString(out, "flagged");
        out.append(p.flagged ? ": true}" : ": false}");
    });
    out.append(",\n");
    Array(out, "    ", "pairs", f.pingPongPairs, [&](const PairFigures& p) {
        out.append("      {");
        // The pair's two indices are put in an array so that PointNames can walk them like a list.
        const std::array<std::size_t, 2> both{p.a, p.b};
        PointNames(out, f, both, [](std::size_t index) { return index; });
        out.append(", ");
        Pair(out, "ping_pong", p.pingPong);
        out.append("}");
    });
    out.append(",\n");
    Array(out, "    ", "sticky", f.sticky, [&](const StickyClient& c) {
        out.append("      {");
        Pair(out, "client", c.mac);
        out.append(", ");
        Pair(out, "episodes", c.episodes);
        out.append(", ");
        PointNames(out, f, c.points, [](const auto& point) { return point.first; });
        out.append("}");
    });
    out.append(",\n");
    Array(out, "    ", "devices", f.problemDevices, [&](const ProblemDevice& d) {
        out.append("      {");
        Pair(out, "client", d.mac);
        out.append(", ");
        Pair(out, "trouble", d.trouble);
        out.append(", ");
        PointNames(out, f, d.points, [](const auto& point) { return point.first; });
        out.append(", ");
        Causes(out, d.causes);
        out.append("}");
    });
    out.append(",\n");
    Outages(out, f);
    // Outages leaves its member open-ended; as the last one in "problems" it gets a line break and
    // no comma.
    out.append("\n  },\n");
    Array(out, "  ", "sources", f.sources, [&](const SourceFigures& s) {
        out.append("    {");
        Pair(out, "file", s.file);
        out.append(", ");
        Pair(out, "format", s.format);
        out.append(", ");
        Pair(out, "lines", s.lines);
        out.append(", ");
        Pair(out, "events", s.events);
        out.append("}");
    });
    out.append("\n}\n");
    return out;
}

}  // namespace vestrel::report
