// The access points' own lines as collectors keep them: each collector's envelope
// (report/collector_formats.h) around a RouterOS client line (report/routeros_message.h), one
// entry of the formats table per collector. Stamps are local time as written (a zone is not
// applied, as Vestrel's own file has none); a stamp without a year takes it from its file.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "report/causes.h"
#include "report/collector_formats.h"
#include "report/formats.h"
#include "report/routeros_message.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// A collector's stamp in the observation's fields: the date year first (a year of 0 when it has
// none, a month of 0 too when it has no date), separator '-'; no separator when there is no stamp.
void StampOf(const CollectorStamp& in, StampFields& out) {
    out.date = {in.year, in.month, in.day};
    out.dateDigits = {4, 2, 2};
    out.separator = {in.hasTime ? '-' : '\0', '\0'};
    out.hour = in.hour;
    out.minute = in.minute;
    out.second = in.second;
}

// The note Vestrel's file would carry for the reason's row of the phrases: its UTF-8 text, or for
// a line in Windows-1251 the bytes of the monitor's note without its " - " and full stop.
std::string_view NoteOf(int row, TextEncoding encoding) {
    if (row < 0 || static_cast<std::size_t>(row) >= KnownCauses().size()) return {};
    if (encoding == TextEncoding::Utf8) return KnownCauses()[static_cast<std::size_t>(row)].text;
    const std::string_view note = ::vestrel::kReasonPhrases[static_cast<std::size_t>(row)].note;
    return note.substr(3, note.size() - 4);
}

template <CollectorFormat F>
bool ReadCollected(std::string_view line, Observation& out) {
    Envelope envelope;
    if (!ReadEnvelope(F, line, envelope, out.buffer)) return false;
    const std::optional<ClientLine> client = ReadClientLine(envelope.message);
    if (!client) return false;
    StampOf(envelope.stamp, out.stamp);
    out.time.reset();
    out.host = envelope.host;
    out.mac = client->mac;
    out.interface = client->interface;
    out.target = client->verb == ClientVerb::Roamed ? client->targetInterface : std::string_view();
    out.kind = client->verb == ClientVerb::Connect      ? EventKind::Connect
               : client->verb == ClientVerb::Disconnect ? EventKind::Disconnect
                                                        : EventKind::Roamed;
    out.reason = client->reason;
    out.signal = client->signal;
    out.encoding = IsUtf8(line) ? TextEncoding::Utf8 : TextEncoding::Windows1251;
    out.cause = out.kind == EventKind::Disconnect ? NoteOf(client->cause, out.encoding)
                                                  : std::string_view();
    out.gluedLines = 0;
    return true;
}

// The share of the lines whose envelope is F's, when the collectors' sniff takes the file for F.
template <CollectorFormat F>
int SniffCollected(std::span<const std::string> firstLines) {
    if (firstLines.empty()) return 0;
    const std::vector<std::string_view> lines(firstLines.begin(), firstLines.end());
    if (SniffFile(lines) != F) return 0;
    std::size_t fit = 0;
    for (const std::string_view line : lines) fit += SniffLine(F, line) > 0;
    return std::max(1, static_cast<int>(fit * 100 / lines.size()));
}

// Stamps with a year as written; without one, the year of the file's last change, or the year
// before for a date after it; without a date, the date of the file's last change, or the day
// before for a time after it.
class CollectedClock final : public Clock {
public:
    void StartFile(std::size_t file, LocalSeconds changed) override {
        if (file >= changed_.size()) changed_.resize(file + 1, now_);
        changed_[file] = changed;
        learning_ = file;
    }

    void Learn(const StampFields& stamp) override {
        if (stamp.separator[0] == '\0') return;
        yearless_ = yearless_ || stamp.date[0] == 0;
        dateless_ = dateless_ || stamp.date[1] == 0;
        const auto t = TimeIn(learning_, stamp);
        if (!t) return;
        span_ = span_ ? std::pair(std::min(span_->first, *t), std::max(span_->second, *t))
                      : std::pair(*t, *t);
    }

    // A stamp of no file that was started: as if its file changed now.
    std::optional<LocalSeconds> Time(const StampFields& stamp) const override {
        return TimeAt(stamp, now_);
    }

    std::optional<LocalSeconds> TimeIn(std::size_t file, const StampFields& stamp) const override {
        return TimeAt(stamp, file < changed_.size() ? changed_[file] : now_);
    }

    std::optional<std::pair<LocalSeconds, LocalSeconds>> Span() const override { return span_; }

    std::vector<std::string> Decisions() const override {
        std::vector<std::string> said;
        if (yearless_ && !dateless_) {
            said.push_back(
                "Dates without a year take the year of their file's last change (the year "
                "before for a date after it)");
        }
        if (dateless_) {
            said.push_back(
                "Stamps without a year or a date take them from their file's last change");
        }
        return said;
    }

private:
    // The stamp's time in a file last changed at `changed`.
    static std::optional<LocalSeconds> TimeAt(const StampFields& stamp, LocalSeconds changed) {
        if (stamp.separator[0] == '\0') return std::nullopt;
        int year = stamp.date[0];
        int month = stamp.date[1];
        int day = stamp.date[2];
        if (month == 0 || year == 0) {
            const CivilTime file = ToCivil(changed);
            if (month == 0) {
                const LocalSeconds t = FromCivil(file.year, file.month, file.day, stamp.hour,
                                                 stamp.minute, stamp.second);
                return t > changed ? t - 86400 : t;
            }
            year =
                std::pair(month, day) > std::pair(file.month, file.day) ? file.year - 1 : file.year;
        }
        if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
        const LocalSeconds t = FromCivil(year, month, day, stamp.hour, stamp.minute, stamp.second);
        const CivilTime back = ToCivil(t);
        if (back.year != year || back.month != month || back.day != day) return std::nullopt;
        return t;
    }

    LocalSeconds now_ = LocalTimeOf(std::chrono::system_clock::now());
    std::vector<LocalSeconds> changed_;  // by file
    std::size_t learning_ = 0;           // the file the first reading is in
    std::optional<std::pair<LocalSeconds, LocalSeconds>> span_;
    bool yearless_ = false;
    bool dateless_ = false;
};

std::unique_ptr<Clock> MakeCollectedClock() { return std::make_unique<CollectedClock>(); }

template <CollectorFormat F>
constexpr Format Collected(std::string_view name) {
    return {name, SniffCollected<F>, ReadCollected<F>, MakeCollectedClock};
}

}  // namespace

// The names are FormatName's, as sources[].format shows them.
constinit const Format kRsyslogFormat = Collected<CollectorFormat::Rsyslog>("rsyslog");
constinit const Format kRsyslogIsoFormat = Collected<CollectorFormat::RsyslogIso>("rsyslog-iso");
constinit const Format kSyslogNgFormat = Collected<CollectorFormat::SyslogNg>("syslog-ng");
constinit const Format kJournaldFormat = Collected<CollectorFormat::Journald>("journald");
constinit const Format kJournaldIsoFormat = Collected<CollectorFormat::JournaldIso>("journald-iso");
constinit const Format kKiwiFormat = Collected<CollectorFormat::Kiwi>("kiwi");
constinit const Format kRouterosLogFormat = Collected<CollectorFormat::RouterosLog>("routeros-log");
constinit const Format kDatagramFormat = Collected<CollectorFormat::Datagram>("datagram");

}  // namespace vestrel::report
