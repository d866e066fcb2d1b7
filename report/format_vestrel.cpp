// Vestrel's own event log file, "Mikrotik.txt": the lines report/event_reader.h reads, stamped in
// the writer's regional settings, whose day and month order the files' own dates decide.
#include "report/event_reader.h"
#include "report/formats.h"

namespace vestrel::report {
namespace {

bool ReadVestrelLine(std::string_view line, Observation& out) {
    EventParts parts;
    if (!ReadEventLine(line, parts)) return false;
    out.stamp = parts.stamp;
    out.time.reset();
    out.host = parts.point;
    out.mac = parts.mac;
    out.interface = {};
    out.target = {};
    out.reason = {};
    out.kind = parts.kind;
    out.cause = parts.cause;
    out.signal.reset();
    out.encoding = parts.encoding;
    out.gluedLines = parts.start > 0 ? 1 : 0;
    return true;
}

int SniffVestrel(std::span<const std::string> firstLines) {
    return ShareRead(firstLines, ReadVestrelLine);
}

class FileDateOrder final : public Clock {
public:
    void Learn(const StampFields& stamp) override { order_.Observe(stamp); }
    std::optional<LocalSeconds> Time(const StampFields& stamp) const override {
        return order_.Resolve(stamp);
    }
    std::optional<std::pair<LocalSeconds, LocalSeconds>> Span() const override {
        return order_.Span();
    }
    std::vector<std::string> Decisions() const override { return order_.Decisions(); }

private:
    StampOrder order_;
};

std::unique_ptr<Clock> MakeFileDateOrder() { return std::make_unique<FileDateOrder>(); }

}  // namespace

constinit const Format kVestrelFormat{"vestrel", SniffVestrel, ReadVestrelLine, MakeFileDateOrder};

}  // namespace vestrel::report
