// The report's stages, in order: each file is read through its format (report/formats.h) into
// observations, twice, on every core (report/file_reading.h): the first reading learns the
// clocks, the span, the busiest clients and the busiest points; the second gives each observation
// its time, and the main thread numbers its names and hands it on, in the history's order, to the
// rules (report/rules.h), whose events every sink (report/sinks.h) takes, on threads of their own
// (report/sink_threads.h). The sinks then write the figures, and the analysis
// (report/analysis.h) ranks the problems.
#include "report/figures.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "report/analysis.h"
#include "report/causes.h"
#include "report/file_reading.h"
#include "report/formats.h"
#include "report/line_source.h"
#include "report/name_table.h"
#include "report/routeros_message.h"
#include "report/rules.h"
#include "report/sink_threads.h"
#include "report/sinks.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// Rounds towards minus infinity where plain division rounds towards zero: -7 / 2 gives -3 with
// remainder -1, the signs differ, so the result is -4. A bucket start computed with it is never
// later than the time it was computed from, even below zero.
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
    // Equal counts fall back to the name key, so the choice at the limit doesn't depend on which
    // name was met first.
    const auto before = [&](std::size_t a, std::size_t b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return names.Key(a) < names.Key(b);
    };
    // Fewer ids than the limit is fine: n shrinks to what there is, and only the first n places
    // are put in order before the rest is cut off.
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
    void FileDone(std::uint64_t size) {
        done_ += size;
        At(0);
    }

private:
    const std::function<void(std::uint64_t, std::uint64_t)>& report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

// Chunks of events a file's worker may read ahead of the rules, and pieces of its first reading
// ahead of the clocks (report/file_reading.h).
constexpr std::size_t kChunksAhead = 8;
constexpr std::size_t kPiecesAhead = 2;
// Threads the sinks are spread over beside the readers.
constexpr std::size_t kSinkThreads = 4;

// A file's name as the page and the JSON show it: UTF-8, or its bytes read as Windows-1251.
std::string DisplayName(const std::string& path) {
    return IsUtf8(path) ? path : DecodeToUtf8(path, TextEncoding::Windows1251);
}

class Reading {
public:
    explicit Reading(const ReportOptions& options) : options_(options) {}

    Figures Run(const std::vector<std::string>& paths) {
        // Standard input and pipes are copied here, once (report/line_source.h).
        for (const std::string& path : paths) sources_.emplace_back(path);
        std::uint64_t total = 0;
        for (const Source& source : sources_) total += 2 * source.Size();
        Progress progress(options_, total);
        const std::size_t workers = workers_ =
            options_.readers > 0 ? options_.readers : ReadingWorkers(paths.size());
        InOrder<FileSurvey>(
            sources_.size(), workers, kPiecesAhead,
            [&](std::size_t k, const std::function<void(FileSurvey &&)>& emit) {
                SurveyFile(sources_[k].Path(), emit);
            },
            [&](std::size_t k, FileSurvey& survey) { Survey(k, survey, progress); });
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
        std::size_t reading = order.size();  // the file whose chunks come now
        const auto fileDone = [&] {
            if (reading < order.size()) progress.FileDone(files_[order[reading].second].size);
        };
        InOrder<EventChunk>(
            order.size(), workers, kChunksAhead,
            [&](std::size_t k, const std::function<void(EventChunk &&)>& emit) {
                const std::size_t i = order[k].second;
                const File& file = files_[i];
                ReadFileEvents(file.path, file.bytes, Formats()[file.format], *clocks_[file.format],
                               i, emit);
            },
            [&](std::size_t k, EventChunk& chunk) {
                const bool newFile = k != reading;
                if (newFile) {
                    fileDone();
                    reading = k;
                    host_ = files_[order[k].second].host;
                }
                Read(files_[order[k].second], chunk, newFile);
                progress.At(chunk.offset);
            });
        fileDone();
        f_.files = paths.size();
        return Result();
    }

private:
    struct File {
        std::string name;        // as the command line gives it
        std::string path;        // where it is read: the name, or standard input's or a pipe's copy
        std::size_t format = 0;  // in Formats()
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

    Clock& ClockOf(const File& file) {
        if (!clocks_[file.format]) clocks_[file.format] = Formats()[file.format].clock();
        return *clocks_[file.format];
    }

    // The first reading of file k, made on a worker (report/file_reading.h), a piece at a time:
    // its format, its stamps for the format's clock, the clients' and points' counts; what was
    // wrong with it.
    void Survey(std::size_t k, const FileSurvey& survey, Progress& progress) {
        const Source& source = sources_[k];
        if (surveying_ != k) {
            surveying_ = k;
            current_ = File{};
            current_.name = source.Name();
            current_.path = source.Path();
            current_.format = survey.format;
            current_.size = source.Size();
            current_.changed = source.ModifiedTime();
            // RouterOS's own log names no host: its file is the point's. Elsewhere a blank host
            // stays blank, as Vestrel's file writes it.
            if (Formats()[survey.format].name == kRouterosLogFormat.name) {
                current_.host = source.Name().substr(source.Name().find_last_of("/\\") + 1);
                current_.host = current_.host.substr(0, current_.host.find('.'));
            }
            host_ = current_.host;
            ClockOf(current_).StartFile(k, current_.changed);
            clientIds_.clear();
            surveyPointIds_.clear();
        }
        Clock& clock = ClockOf(current_);
        for (const StampFields& stamp : survey.stamps) clock.Learn(stamp);
        for (const auto& [bytes, encoding] : survey.clients) {
            clientIds_.push_back(clients_.Intern(bytes, encoding));
        }
        for (const NewRadio& r : survey.radios) {
            surveyPointIds_.push_back(PointOf(r.host, r.interface, r.encoding));
        }
        if (!survey.last) return;
        if (clients_.Size() > clientEvents_.size()) clientEvents_.resize(clients_.Size());
        for (std::size_t i = 0; i < survey.clientEvents.size(); ++i) {
            clientEvents_[clientIds_[i]] += survey.clientEvents[i];
        }
        if (points_.Size() > pointConnects_.size()) pointConnects_.resize(points_.Size());
        for (std::size_t i = 0; i < survey.radioArrivals.size(); ++i) {
            pointConnects_[surveyPointIds_[i]] += survey.radioArrivals[i];
        }
        current_.bytes = survey.bytes;
        current_.firstStamp = survey.firstStamp;
        NoteDamage(source, survey);
        progress.FileDone(current_.size);
        files_.push_back(std::move(current_));
    }

    // One line each for what a file held other than event lines to its end.
    void NoteDamage(const Source& source, const FileSurvey& survey) {
        const std::string lines =
            std::to_string(survey.lines) + (survey.lines == 1 ? " line" : " lines");
        if (survey.cutShort) {
            f_.inputNotes.push_back(source.Name() +
                                    ": the compressed file is cut short; read up to the cut (" +
                                    lines + ")");
        }
        if (survey.bytes == 0) {
            f_.inputNotes.push_back(source.Name() + ": the file is empty");
        } else if (survey.observations == 0) {
            f_.inputNotes.push_back(source.Name() + ": no event line in " + lines);
        }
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
        const Sink* rows = nullptr;
        if (options_.eventRows) {
            sinks_.push_back(MakeEventRows(Names{clients_, points_, causes_, radioNames_},
                                           options_.eventRowsJson, options_.eventRows));
            rows = sinks_.back().get();
        }
        if (options_.deviceEvents > 0 && clients_.Size() > 0) {
            sinks_.push_back(MakeDeviceDays(options_.deviceEvents, clientEvents_));
        }
        sinks_.push_back(MakeTroubleSpread());
        sinks_.push_back(MakeOutages());
        // The sinks on threads of their own once the files are read on more than one.
        sinkThreads_ = std::make_unique<SinkThreads>(
            sinks_, workers_ > 1 ? std::min<std::size_t>(kSinkThreads, workers_ - 1) : 0,
            Rules(options_.roamSeconds, options_.weakDbm), rows);
    }

    // The second reading, a chunk at a time in the history's order. A chunk's new names are
    // entered in the order the events meet them, so every table numbers them as a reading line by
    // line would; its events go on with those numbers to the rules and every sink
    // (report/sink_threads.h). Each radio a chunk names first is the radio of one of its events,
    // so its point is one an event named.
    void Read(File& file, EventChunk& chunk, bool newFile) {
        EventBatch batch;
        batch.newFile = newFile;
        batch.clients.reserve(chunk.clients.size());
        for (const auto& [bytes, encoding] : chunk.clients) {
            batch.clients.push_back(clients_.Intern(bytes, encoding));
        }
        batch.radios.reserve(chunk.radios.size());
        for (const NewRadio& r : chunk.radios) {
            const std::size_t point = PointOf(r.host, r.interface, r.encoding);
            const std::int32_t radio = RadioOf(r.host, r.interface, r.encoding, point);
            Name(point);
            batch.radios.push_back({static_cast<std::int32_t>(point), radio,
                                    radioNames_[static_cast<std::size_t>(radio)].band});
        }
        batch.causes.reserve(chunk.causes.size());
        for (const auto& [bytes, encoding] : chunk.causes) {
            const std::size_t cause = causes_.Intern(bytes, encoding);
            if (cause >= causeTrouble_.size()) {
                causeTrouble_.resize(cause + 1);
                causeTrouble_[cause] = IsTroubleCause(causes_.Name(cause));
            }
            batch.causes.push_back({cause, causeTrouble_[cause]});
        }
        f_.lines += chunk.lines;
        f_.skipped += chunk.skipped;
        file.lines += chunk.lines;
        const auto events = static_cast<std::int64_t>(chunk.events.size());
        file.events += events;
        f_.events += events;
        if (events > 0) {
            if (!f_.first || chunk.earliest < *f_.first) f_.first = chunk.earliest;
            if (!f_.last || chunk.latest > *f_.last) f_.last = chunk.latest;
        }
        batch.events = std::move(chunk.events);
        sinkThreads_->Take(std::move(batch));
    }

    void Name(std::size_t point) {
        if (point >= named_.size()) named_.resize(point + 1);
        named_[point] = true;
    }

    // The point of the radio `interface` on the observation's host: --points first, then the
    // names (the host for Vestrel's file and for plain radio names). A line without a host (an
    // access point's own log) is of the point its file is named after.
    std::size_t PointOf(std::string_view lineHost, std::string_view interface,
                        TextEncoding encoding) {
        const std::string_view host = lineHost.empty() ? std::string_view(host_) : lineHost;
        if (!options_.pointRules.empty()) {
            if (const auto mapped = MapPoint(options_.pointRules, host, interface)) {
                return points_.Intern(*mapped, encoding);
            }
        }
        return points_.Intern(PointOfRadio(host, interface), encoding);
    }

    // The band the radio's name tells.
    static std::string_view BandOf(std::string_view interface) {
        return BandName(BandOfInterface(interface));
    }

    // The radio's number; a new radio is entered with its point and band.
    std::int32_t RadioOf(std::string_view lineHost, std::string_view interface,
                         TextEncoding encoding, std::size_t point) {
        // A line that names no radio (Vestrel's file): its point is its host, one radio each.
        const bool hostOnly = interface.empty() && options_.pointRules.empty();
        if (hostOnly && point < hostRadio_.size() && hostRadio_[point] != kNoPoint) {
            return hostRadio_[point];
        }
        const std::string_view host = lineHost.empty() ? std::string_view(host_) : lineHost;
        radioKey_.assign(std::to_string(host.size()));
        radioKey_.push_back(':');
        radioKey_.append(host);
        radioKey_.append(interface);
        const std::size_t id = radios_.Intern(radioKey_, encoding);
        if (id >= radioNames_.size()) {
            radioNames_.push_back({static_cast<std::int32_t>(point),
                                   DecodeToUtf8(interface, encoding), BandOf(interface)});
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
        sinkThreads_->Finish();
        if (f_.last) {
            const std::vector<OpenStay> open = sinkThreads_->OpenStays();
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
            f_.sources.push_back({DisplayName(file.name), std::string(Formats()[file.format].name),
                                  file.lines, file.events});
        }
        f_.weakDbm = options_.weakDbm;
        const Names names{clients_, points_, causes_, radioNames_};
        for (const auto& sink : sinks_) sink->Fill(f_, index, names);
        RankProblems(f_);
        return std::move(f_);
    }

    const ReportOptions& options_;
    std::vector<Source> sources_;  // in the order of the command line
    std::vector<File> files_;      // likewise
    File current_;                 // the file the first reading's pieces come from
    std::size_t surveying_ = std::numeric_limits<std::size_t>::max();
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
    // The file being read: its names' numbers in the file to those of the tables above.
    std::vector<std::size_t> clientIds_;
    std::vector<std::size_t> surveyPointIds_;  // a radio's point
    Timeline timeline_;
    std::vector<std::unique_ptr<Sink>> sinks_;
    std::size_t workers_ = 1;                   // threads reading the files
    std::unique_ptr<SinkThreads> sinkThreads_;  // feeding sinks_; gone before them
    Figures f_;
};

}  // namespace

// Times outside the timeline go to its first or last bucket, so the result is a valid index
// whenever there are buckets. With none it returns 0, and callers must check the count before
// using it.
std::size_t Timeline::BucketOf(LocalSeconds t) const {
    if (buckets == 0 || t <= start) return 0;
    const auto k = static_cast<std::size_t>((t - start) / bucketSeconds);
    return std::min(k, buckets - 1);
}

// Picks the shortest step that covers both ends in at most `maxBuckets` buckets, with the start
// rounded down to a multiple of the step. For 1000 to 4000 and 60 buckets, 30 seconds would need
// 101; 60 seconds starts at 960 and needs 3040 / 60 + 1 = 51. `last` must not be before `first`.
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
        // The quotient is the index of the last bucket, hence "less than" and not "at most".
        if (static_cast<std::uint64_t>((last - start) / candidate) < maxBuckets) {
            step = candidate;
            break;
        }
    }
    constexpr std::int64_t kWeek = 604800;
    if (step == 0)
        step = ((last - first) / (kWeek * static_cast<std::int64_t>(maxBuckets)) + 1) * kWeek;
    // Rounding the start down can add a bucket, so a step that suits the bare span may still be
    // too short. From week 10 to week 30 in 2 buckets the first try is 11 weeks, which starts at
    // week 0 and needs 3; the step grows to 16 weeks, which needs 2.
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
