// The events as rows, written as they come: one row per event line read, with what the rules
// made of it, for a database to load. CSV with a header (RFC 4180: a field with a comma, a quote
// or a line end is quoted, its quotes doubled; lines end in LF) or JSON lines (one object a line,
// the same keys). Names are UTF-8 as in the JSON. Memory stays one buffer, whatever the lines.
#include <array>
#include <optional>
#include <utility>

#include "report/sinks.h"
#include "report/zone.h"

namespace vestrel::report {
namespace {

constexpr std::array<const char*, 15> kColumns = {
    "time",        "client",    "point", "radio",   "band",   "event", "from_point", "roam",
    "band_change", "ping_pong", "late",  "trouble", "sticky", "cause", "signal",
};

constexpr std::size_t kFlushBytes = 1 << 16;

// One row's fields in the order of kColumns.
class Row {
public:
    Row(std::string& out, bool json) : out_(out), json_(json) {}

    void Text(std::string_view utf8) {
        Key();
        if (json_) {
            AppendJsonString(out_, utf8);
        } else if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
            out_.append(utf8);
        } else {
            out_.push_back('"');
            for (const char c : utf8) {
                if (c == '"') out_.push_back('"');
                out_.push_back(c);
            }
            out_.push_back('"');
        }
    }

    void Flag(bool value) {
        Key();
        out_.push_back(value ? '1' : '0');
    }

    // A number, or empty (null in JSON) when unknown.
    void Number(const std::optional<int>& value) {
        Key();
        if (value) {
            out_.append(std::to_string(*value));
        } else if (json_) {
            out_.append("null");
        }
    }

    void End() { out_.append(json_ ? "}\n" : "\n"); }

private:
    void Key() {
        if (json_) {
            out_.append(column_ == 0 ? "{" : ", ");
            AppendJsonString(out_, kColumns[column_]);
            out_.append(": ");
        } else if (column_ > 0) {
            out_.push_back(',');
        }
        ++column_;
    }

    std::string& out_;
    bool json_;
    std::size_t column_ = 0;
};

std::string_view KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Connect:
            return "connect";
        case EventKind::Disconnect:
            return "disconnect";
        case EventKind::Roamed:
            return "roamed";
    }
    return "";
}

class EventRows final : public Sink {
public:
    EventRows(const Names& names, bool json, std::function<void(std::string_view)> write)
        : names_(names), json_(json), write_(std::move(write)) {
        if (!json_) {
            for (std::size_t i = 0; i < kColumns.size(); ++i) {
                buffer_.append(i == 0 ? "" : ",").append(kColumns[i]);
            }
            buffer_.push_back('\n');
        }
    }

    void Take(const Event& e) override {
        Row row(buffer_, json_);
        row.Text(zone_.IsoZoned(e.t));
        row.Text(names_.clients.Name(e.client));
        row.Text(PointName(e.point));
        row.Text(names_.radios[static_cast<std::size_t>(e.radio)].interface);
        row.Text(e.band);
        row.Text(KindName(e.kind));
        row.Text(e.Roam() ? PointName(e.from) : std::string_view());
        row.Flag(e.Roam());
        row.Flag(e.bandChange);
        row.Flag(e.pingPong);
        row.Flag(e.late);
        row.Flag(e.trouble);
        row.Flag(e.stickyAt != kNoPoint);
        row.Text(e.kind == EventKind::Disconnect ? std::string_view(names_.causes.Name(e.cause))
                                                 : std::string_view());
        row.Number(e.signal);
        row.End();
        if (buffer_.size() >= kFlushBytes) Flush();
    }

    void Fill(Figures&, const PointIndex&, const Names&) override { Flush(); }

private:
    std::string_view PointName(std::int32_t point) const {
        return names_.points.Name(static_cast<std::size_t>(point));
    }

    void Flush() {
        if (buffer_.empty()) return;
        write_(buffer_);
        buffer_.clear();
    }

    Names names_;
    bool json_;
    std::function<void(std::string_view)> write_;
    std::string buffer_;
    ZoneCache zone_;
};

}  // namespace

std::unique_ptr<Sink> MakeEventRows(const Names& names, bool json,
                                    std::function<void(std::string_view bytes)> write) {
    return std::make_unique<EventRows>(names, json, std::move(write));
}

}  // namespace vestrel::report
