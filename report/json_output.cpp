#include "report/json_output.h"

#include "report/text.h"

namespace vestrel::report {
namespace {

void Member(std::string& out, const char* indent, const char* key) {
    out.append(indent);
    AppendJsonString(out, key);
    out.append(": ");
}

void Number(std::string& out, const char* indent, const char* key, std::int64_t value,
            bool more = true) {
    Member(out, indent, key);
    out.append(std::to_string(value));
    out.append(more ? ",\n" : "\n");
}

void Stamp(std::string& out, const char* key, const std::optional<LocalSeconds>& t) {
    Member(out, "  ", key);
    if (t) {
        AppendJsonString(out, IsoLocal(*t));
    } else {
        out.append("null");
    }
    out.append(",\n");
}

void Pair(std::string& out, const char* key, const std::string& text) {
    AppendJsonString(out, key);
    out.append(": ");
    AppendJsonString(out, text);
}

void Pair(std::string& out, const char* key, std::int64_t value) {
    AppendJsonString(out, key);
    out.append(": " + std::to_string(value));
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

    Member(out, "  ", "points");
    out.append(f.points.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        const PointFigures& p = f.points[i];
        out.append("    {\n");
        Member(out, "      ", "name");
        AppendJsonString(out, p.name);
        out.append(",\n");
        Number(out, "      ", "connects", p.connects);
        Number(out, "      ", "disconnects", p.disconnects);
        Member(out, "      ", "causes");
        out.append("{");
        for (std::size_t c = 0; c < p.causes.size(); ++c) {
            out.append(c == 0 ? "" : ", ");
            AppendJsonString(out, p.causes[c].cause);
            out.append(": ");
            out.append(std::to_string(p.causes[c].count));
        }
        out.append("},\n");
        Number(out, "      ", "peak", p.peak);
        Number(out, "      ", "trouble", p.trouble, false);
        out.append(i + 1 < f.points.size() ? "    },\n" : "    }\n  ");
    }
    out.append("],\n");

    Member(out, "  ", "roams");
    out.append(f.roams.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < f.roams.size(); ++i) {
        const RoamFigures& r = f.roams[i];
        out.append("    {");
        AppendJsonString(out, "from");
        out.append(": ");
        AppendJsonString(out, f.points[r.from].name);
        out.append(", ");
        AppendJsonString(out, "to");
        out.append(": ");
        AppendJsonString(out, f.points[r.to].name);
        out.append(", ");
        AppendJsonString(out, "count");
        out.append(": " + std::to_string(r.count));
        out.append(i + 1 < f.roams.size() ? "},\n" : "}\n  ");
    }
    out.append("],\n");
    Number(out, "  ", "ping_pong", f.pingPong);

    Member(out, "  ", "problems");
    out.append("{\n");
    Member(out, "    ", "points");
    out.append(f.problemPoints.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < f.problemPoints.size(); ++i) {
        const PointFigures& p = f.points[f.problemPoints[i]];
        out.append("      {");
        Pair(out, "name", p.name);
        out.append(", ");
        Pair(out, "connects", p.connects);
        out.append(", ");
        Pair(out, "trouble", p.trouble);
        out.append(i + 1 < f.problemPoints.size() ? "},\n" : "}\n    ");
    }
    out.append("],\n");
    Member(out, "    ", "pairs");
    out.append(f.pingPongPairs.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < f.pingPongPairs.size(); ++i) {
        const PairFigures& p = f.pingPongPairs[i];
        out.append("      {");
        AppendJsonString(out, "points");
        out.append(": [");
        AppendJsonString(out, f.points[p.a].name);
        out.append(", ");
        AppendJsonString(out, f.points[p.b].name);
        out.append("], ");
        Pair(out, "ping_pong", p.pingPong);
        out.append(i + 1 < f.pingPongPairs.size() ? "},\n" : "}\n    ");
    }
    out.append("],\n");
    Member(out, "    ", "sticky");
    out.append(f.sticky.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < f.sticky.size(); ++i) {
        const StickyClient& c = f.sticky[i];
        out.append("      {");
        Pair(out, "client", c.mac);
        out.append(", ");
        Pair(out, "episodes", c.episodes);
        out.append(", ");
        AppendJsonString(out, "points");
        out.append(": [");
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            if (k > 0) out.append(", ");
            AppendJsonString(out, f.points[c.points[k].first].name);
        }
        out.append("]");
        out.append(i + 1 < f.sticky.size() ? "},\n" : "}\n    ");
    }
    out.append("]\n  }\n");
    out.append("}\n");
    return out;
}

}  // namespace vestrel::report
