// The report's stages, in order: each file is read through its format (report/formats.h) into
// observations, twice: the first reading learns the clocks, the span, the busiest clients and the
// busiest points; the second gives each observation its time and hands it to the rules
// (report/rules.h), whose events every sink (report/sinks.h) takes. The sinks then write the
// figures, and the analysis (report/analysis.h) ranks the problems.
#include "report/figures.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>

#include "report/analysis.h"
#include "report/causes.h"
#include "report/formats.h"
#include "report/line_source.h"
#include "report/name_table.h"
#include "report/routeros_message.h"
#include "report/rules.h"
#include "report/sinks.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Ids ordered by a count (most first), ties by key; at most `limit` of those with a count.
std::vector<std::size_t> Busiest(const std::vector<std::int64_t>& counts, const NameTable& names,
                                 std::size_t limit) {
    std::vector<std::size_t> ids;
    for (std::size_t id = 0; id < counts.size(); ++id) {
        if (counts[id] > 0) ids.push_back(id);
    }
    const auto before = [&](std::size_t a, std::size_t b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return names.Key(a) < names.Key(b);
    };
    const std::size_t n = std::min(limit, ids.size());
    std::partial_sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n), ids.end(), before);
    ids.resize(n);
    return ids;
}

// Reports the bytes done over all readings of all files.
class Progress {
public:
    Progress(const ReportOptions& options, std::uint64_t total)
        : report_(options.progress), total_(total) {}
    void At(std::uint64_t inFile) {
        if (report_) report_(done_ + inFile, total_);
    }
    void FileDone(std::uint64_t size) { done_ += size; }

private:
    const std::function<void(std::uint64_t, std::uint64_t)>& report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

// The lines of one file with the progress reported on the way.
class Lines {
public:
    Lines(const std::string& path, std::uint64_t limit, Progress& progress)
        : source_(path, limit), progress_(progress) {}
    bool Next(SourceLine& line) {
        if (!source_.Next(line)) return false;
        if (source_.FileOffset() - reported_ >= kProgressStep) {
            reported_ = source_.FileOffset();
            progress_.At(reported_);
        }
        return true;
    }
    std::uint64_t BytesRead() const { return source_.BytesRead(); }

private:
    static constexpr std::uint64_t kProgressStep = 1 << 20;
    LineSource source_;
    Progress& progress_;
    std::uint64_t reported_ = 0;
};

// The reason RouterOS 7 gives every disconnect: the signal tells a drop at the edge from a
// client switched off.
constexpr std::string_view kConnectionLost = "connection lost";

// A file's name as the page and the JSON show it: UTF-8, or its bytes read as Windows-1251.
std::string DisplayName(const std::string& path) {
    return IsUtf8(path) ? path : DecodeToUtf8(path, TextEncoding::Windows1251);
}

// The local time a file was last changed; now for one that cannot tell (standard input).
LocalSeconds ChangedAt(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(std::filesystem::path(path), error);
    const auto moment = error ? std::chrono::system_clock::now()
                              : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                    std::chrono::file_clock::to_sys(written));
    return LocalTimeOf(moment);
}

// A line a format may read: whole, and not junk by its length.
bool Readable(const SourceLine& line) { return line.terminated && !line.overlong; }

class Reading {
public:
    explicit Reading(const ReportOptions& options) : options_(options) {}

    Figures Run(const std::vector<std::string>& paths) {
        std::uint64_t total = 0;
        std::vector<std::uint64_t> sizes;
        for (const std::string& path : paths) {
            sizes.push_back(FileSize(path));
            total += 2 * sizes.back();
        }
        Progress progress(options_, total);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Survey(paths[i], progress);
            files_.back().size = sizes[i];
        }
        Prepare();
        // The history in the order of the files' first stamps: rotated files named newest first
        // read oldest first. A file without a stamp goes last; ties keep the command line's order.
        std::vector<std::pair<std::optional<LocalSeconds>, std::size_t>> order;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const auto& first = files_[i].firstStamp;
            order.emplace_back(first ? ClockOf(files_[i]).TimeIn(i, *first) : std::nullopt, i);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
            return a.first && *a.first < *b.first;
        });
        for (const auto& [first, i] : order) Read(i, progress);
        f_.files = paths.size();
        return Result();
    }

private:
    struct File {
        std::string path;
        std::size_t format = 0;   // in Formats()
        std::uint64_t bytes = 0;  // read (after decompression)
        std::uint64_t size = 0;   // on disk
        std::optional<StampFields> firstStamp;
        LocalSeconds changed = 0;  // local time of its last change
        // The point of lines that name no host, for RouterOS's own log: the file's name to its
        // first '.'.
        std::string host;
        std::int64_t lines = 0;  // of the second reading
        std::int64_t events = 0;
    };

    static std::uint64_t FileSize(const std::string& path) {
        std::error_code error;
        const auto size = std::filesystem::file_size(std::filesystem::path(path), error);
        return error ? 0 : size;
    }

    Clock& ClockOf(const File& file) {
        if (!clocks_[file.format]) clocks_[file.format] = Formats()[file.format].clock();
        return *clocks_[file.format];
    }

    // The first reading: the file's format from its first lines, then every stamp for its clock
    // and the clients' and points' counts.
    void Survey(const std::string& path, Progress& progress) {
        File file;
        file.path = path;
        file.changed = ChangedAt(path);
        Lines lines(path, std::numeric_limits<std::uint64_t>::max(), progress);
        SourceLine line;
        // The first lines wait for the sniff.
        struct Held {
            std::string text;
            bool readable;
        };
        std::vector<Held> held;
        std::vector<std::string> sample;
        bool more = true;
        while (held.size() < kSniffLines && (more = lines.Next(line))) {
            held.push_back({std::string(line.text), Readable(line)});
            if (held.back().readable) sample.push_back(held.back().text);
        }
        file.format = SniffFormat(sample);
        const Format& format = Formats()[file.format];
        // RouterOS's own log names no host: its file is the point's. Elsewhere a blank host stays
        // blank, as Vestrel's file writes it.
        if (format.name == kRouterosLogFormat.name) {
            file.host = path.substr(path.find_last_of("/\\") + 1);
            file.host = file.host.substr(0, file.host.find('.'));
        }
        host_ = file.host;
        Clock& clock = ClockOf(file);
        clock.StartFile(files_.size(), file.changed);
        Observation o;
        const auto observe = [&](std::string_view text) {
            if (!format.read(text, o)) return;
            clock.Learn(o.stamp);
            if (!file.firstStamp) file.firstStamp = o.stamp;
            const std::size_t client = clients_.Intern(o.mac, o.encoding);
            const std::size_t point = PointOf(o, ArrivingRadio(o));
            if (client >= clientEvents_.size()) clientEvents_.resize(client + 1);
            if (point >= pointConnects_.size()) pointConnects_.resize(point + 1);
            ++clientEvents_[client];
            if (o.kind != EventKind::Disconnect) ++pointConnects_[point];
        };
        for (const Held& h : held) {
            if (h.readable) observe(h.text);
        }
        while (more && lines.Next(line)) {
            if (Readable(line)) observe(line.text);
        }
        file.bytes = lines.BytesRead();
        progress.FileDone(FileSize(path));
        files_.push_back(std::move(file));
    }

    // Between the readings: the timeline over every clock's span, the sinks.
    void Prepare() {
        clients_.SpellAnew();
        points_.SpellAnew();
        std::optional<std::pair<LocalSeconds, LocalSeconds>> span;
        for (const auto& clock : clocks_) {
            if (!clock) continue;
            if (const auto s = clock->Span()) {
                span = span ? std::pair(std::min(span->first, s->first),
                                        std::max(span->second, s->second))
                            : *s;
            }
        }
        if (span) timeline_ = MakeTimeline(span->first, span->second, options_.maxBuckets);
        clientEvents_.resize(clients_.Size());
        pointConnects_.resize(points_.Size());

        sinks_.push_back(MakePointTotals());
        sinks_.push_back(
            MakePresence(timeline_, Busiest(pointConnects_, points_, options_.chartedPoints)));
        sinks_.push_back(MakeRoamMatrix());
        sinks_.push_back(MakeStickyEpisodes());
        sinks_.push_back(MakeSignalCoverage());
        sinks_.push_back(
            MakeClients(timeline_, Busiest(clientEvents_, clients_, options_.busiestClients)));
        if (options_.eventRows) {
            sinks_.push_back(MakeEventRows(Names{clients_, points_, causes_, radioNames_},
                                           options_.eventRowsJson, options_.eventRows));
        }
        if (options_.deviceEvents > 0 && clients_.Size() > 0) {
            sinks_.push_back(MakeDeviceDays(options_.deviceEvents, clientEvents_));
        }
        sinks_.push_back(MakeTroubleSpread());
        sinks_.push_back(MakeOutages());
    }

    // The second reading: each observation with its time through the rules into every sink.
    void Read(std::size_t index, Progress& progress) {
        File& file = files_[index];
        const Format& format = Formats()[file.format];
        const Clock& clock = ClockOf(file);
        host_ = file.host;
        Lines lines(file.path, file.bytes, progress);
        SourceLine line;
        Observation o;
        const std::int64_t linesBefore = f_.lines;
        const std::int64_t eventsBefore = f_.events;
        while (lines.Next(line)) {
            ++f_.lines;
            if (!Readable(line) || !format.read(line.text, o)) {
                ++f_.skipped;
                continue;
            }
            f_.lines += o.gluedLines;
            f_.skipped += o.gluedLines;
            o.time = clock.TimeIn(index, o.stamp);
            if (!o.time) {
                ++f_.skipped;
                continue;
            }
            Take(o);
        }
        file.lines = f_.lines - linesBefore;
        file.events = f_.events - eventsBefore;
        progress.FileDone(file.size);
    }

    void Take(const Observation& o) {
        const LocalSeconds t = *o.time;
        ++f_.events;
        if (!f_.first || t < *f_.first) f_.first = t;
        if (!f_.last || t > *f_.last) f_.last = t;
        const std::size_t client = clients_.Intern(o.mac, o.encoding);
        const std::string_view arriving = ArrivingRadio(o);
        const std::size_t point = PointOf(o, arriving);
        const std::size_t cause = causes_.Intern(o.cause, o.encoding);
        if (cause >= causeTrouble_.size()) {
            causeTrouble_.resize(cause + 1);
            causeTrouble_[cause] = IsTroubleCause(causes_.Name(cause));
        }
        Sighting s;
        s.client = client;
        s.point = static_cast<std::int32_t>(point);
        s.radio = RadioOf(o, arriving, point);
        s.kind = o.kind;
        s.cause = cause;
        s.troubleCause = causeTrouble_[cause];
        s.connectionLost = o.reason == kConnectionLost;
        s.signal = o.signal;
        s.t = t;
        Name(point);
        if (o.kind == EventKind::Roamed) {
            const std::size_t from = PointOf(o, o.interface);
            s.fromPoint = static_cast<std::int32_t>(from);
            s.fromRadio = RadioOf(o, o.interface, from);
            Name(from);
        }
        Event e = rules_.Apply(s);
        e.band = radioNames_[static_cast<std::size_t>(e.radio)].band;
        for (const auto& sink : sinks_) sink->Take(e);
    }

    void Name(std::size_t point) {
        if (point >= named_.size()) named_.resize(point + 1);
        named_[point] = true;
    }

    // The radio an observation leaves the client at: for "roamed to", the one it moved to.
    static std::string_view ArrivingRadio(const Observation& o) {
        return o.kind == EventKind::Roamed ? o.target : o.interface;
    }

    // The point of the radio `interface` on the observation's host: --points first, then the
    // names (the host for Vestrel's file and for plain radio names). A line without a host (an
    // access point's own log) is of the point its file is named after.
    std::size_t PointOf(const Observation& o, std::string_view interface) {
        const std::string_view host = o.host.empty() ? std::string_view(host_) : o.host;
        if (!options_.pointRules.empty()) {
            if (const auto mapped = MapPoint(options_.pointRules, host, interface)) {
                return points_.Intern(*mapped, o.encoding);
            }
        }
        return points_.Intern(PointOfRadio(host, interface), o.encoding);
    }

    // The band the radio's name tells.
    static std::string_view BandOf(std::string_view interface) {
        return BandName(BandOfInterface(interface));
    }

    // The radio's number; a new radio is entered with its point and band.
    std::int32_t RadioOf(const Observation& o, std::string_view interface, std::size_t point) {
        // A line that names no radio (Vestrel's file): its point is its host, one radio each.
        const bool hostOnly = interface.empty() && options_.pointRules.empty();
        if (hostOnly && point < hostRadio_.size() && hostRadio_[point] != kNoPoint) {
            return hostRadio_[point];
        }
        const std::string_view host = o.host.empty() ? std::string_view(host_) : o.host;
        radioKey_.assign(std::to_string(host.size()));
        radioKey_.push_back(':');
        radioKey_.append(host);
        radioKey_.append(interface);
        const std::size_t id = radios_.Intern(radioKey_, o.encoding);
        if (id >= radioNames_.size()) {
            radioNames_.push_back({static_cast<std::int32_t>(point),
                                   DecodeToUtf8(interface, o.encoding), BandOf(interface)});
        }
        if (hostOnly) {
            if (point >= hostRadio_.size()) hostRadio_.resize(point + 1, kNoPoint);
            hostRadio_[point] = static_cast<std::int32_t>(id);
        }
        return static_cast<std::int32_t>(id);
    }

    Figures Result() {
        f_.roamSeconds = options_.roamSeconds;
        f_.timeline = timeline_;
        for (const auto& clock : clocks_) {
            if (!clock) continue;
            for (std::string& d : clock->Decisions()) f_.dateOrders.push_back(std::move(d));
        }
        if (f_.last) {
            const std::vector<OpenStay> open = rules_.OpenStays();
            for (const auto& sink : sinks_) sink->End(*f_.last, open);
        }

        // Points by name; every point an event named.
        std::vector<std::size_t> order;
        for (std::size_t id = 0; id < named_.size(); ++id) {
            if (named_[id]) order.push_back(id);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair(points_.Key(a), points_.Name(a)) <
                   std::pair(points_.Key(b), points_.Name(b));
        });
        PointIndex index(points_.Size(), kNoPoint);
        for (std::size_t k = 0; k < order.size(); ++k) {
            index[order[k]] = static_cast<std::int32_t>(k);
        }
        for (const File& file : files_) {
            f_.sources.push_back({DisplayName(file.path), std::string(Formats()[file.format].name),
                                  file.lines, file.events});
        }
        f_.weakDbm = options_.weakDbm;
        const Names names{clients_, points_, causes_, radioNames_};
        for (const auto& sink : sinks_) sink->Fill(f_, index, names);
        RankProblems(f_);
        return std::move(f_);
    }

    const ReportOptions& options_;
    std::vector<File> files_;  // in the order of the command line
    std::vector<std::unique_ptr<Clock>> clocks_ =
        std::vector<std::unique_ptr<Clock>>(Formats().size());
    NameTable clients_;
    NameTable points_;
    NameTable causes_{false};
    NameTable radios_;  // the host's length, ':', the host and the interface
    std::vector<RadioName> radioNames_;
    std::string radioKey_;
    std::vector<std::int32_t> hostRadio_;     // by point: the radio of its host's lines without one
    std::string host_;                        // the file's, for lines that name no host
    std::vector<std::int64_t> clientEvents_;  // of the first reading
    std::vector<std::int64_t> pointConnects_;  // likewise
    std::vector<bool> causeTrouble_;
    std::vector<bool> named_;  // points an event of the second reading named
    Timeline timeline_;
    Rules rules_{options_.roamSeconds, options_.weakDbm};
    std::vector<std::unique_ptr<Sink>> sinks_;
    Figures f_;
};

}  // namespace

std::size_t Timeline::BucketOf(LocalSeconds t) const {
    if (buckets == 0 || t <= start) return 0;
    const auto k = static_cast<std::size_t>((t - start) / bucketSeconds);
    return std::min(k, buckets - 1);
}

Timeline MakeTimeline(LocalSeconds first, LocalSeconds last, std::size_t maxBuckets) {
    // Round lengths an administrator reads at once; beyond them, whole weeks.
    static constexpr std::int64_t kSteps[] = {
        1,    2,    5,     10,    15,    30,    60,     120,    300,     600,     900,    1800,
        3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200, 4838400};
    maxBuckets = std::max<std::size_t>(maxBuckets, 1);
    Timeline t;
    std::int64_t step = 0;
    for (const std::int64_t candidate : kSteps) {
        const LocalSeconds start = FloorDiv(first, candidate) * candidate;
        if (static_cast<std::uint64_t>((last - start) / candidate) < maxBuckets) {
            step = candidate;
            break;
        }
    }
    constexpr std::int64_t kWeek = 604800;
    if (step == 0)
        step = ((last - first) / (kWeek * static_cast<std::int64_t>(maxBuckets)) + 1) * kWeek;
    for (;; step += kWeek) {
        t.bucketSeconds = step;
        t.start = FloorDiv(first, step) * step;
        t.buckets = static_cast<std::size_t>((last - t.start) / step) + 1;
        if (t.buckets <= maxBuckets) return t;
    }
}

Figures ReadFigures(const std::vector<std::string>& paths, const ReportOptions& options) {
    return Reading(options).Run(paths);
}

}  // namespace vestrel::report
