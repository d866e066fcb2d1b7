/*
 * Turns event log files into the numbers of a roam report by reading them twice. The first reading
 * learns how the dates are written, how often each client and point occurs, and which stamp each
 * file begins with; from this the timeline is laid out, the busiest clients and points are picked
 * and memory is set aside. The second reading goes through the files oldest first and feeds each
 * usable event to a small state machine per client, which moves presence counts between points and
 * spots roams, ping-pongs, sticky episodes and late disconnects. Names are handled as table ids
 * until the last step, which sorts the points by name and swaps ids for positions in that list.
 */
#include "report/figures.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "report/causes.h"
#include "report/event_reader.h"
#include "report/line_source.h"
#include "report/name_table.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// Marks "no point" or "no rank" in fields that otherwise hold an id; ids start at 0, so it can't
// collide with one.
constexpr std::int32_t kNone = -1;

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

// One busiest client's strip: each bucket gets the point the client spent most of it at.
class StripBuilder {
public:
    // Keeps a reference to the timeline but sizes the cells at once, so the timeline must be final
    // before a builder is made and must outlive it.
    explicit StripBuilder(const Timeline& timeline)
        : timeline_(timeline), cells_(timeline.buckets, kNone) {}

    // Spreads one stay over the buckets it touches. With 60-second buckets from 0, a stay [50,
    // 130) ends in bucket 2 (129 / 60) and gives shares of 10, 60 and 10 seconds. Stays are
    // expected in time order; one that ends before it begins is dropped, and one of zero length
    // still enters its bucket with a share of 0.
    void Add(LocalSeconds from, LocalSeconds to, std::int32_t point) {
        if (timeline_.buckets == 0 || to < from) return;
        // [from, to): a stay that ends on a bucket's first second leaves that bucket alone.
        const std::size_t last = timeline_.BucketOf(to > from ? to - 1 : to);
        for (std::size_t k = timeline_.BucketOf(from); k <= last; ++k) {
            const LocalSeconds start = timeline_.BucketStart(k);
            const std::int64_t share =
                std::min(to, start + timeline_.bucketSeconds) - std::max(from, start);
            if (k == pending_) {
                AddShare(point, share);
            } else if (pending_ == kNoBucket || k > pending_) {
                // A later bucket begins, so the pending one gets its winner now; its shares must
                // be cleared before the first share of the new bucket is added.
                Settle();
                pending_ = k;
                AddShare(point, share);
            } else if (cells_[k] == kNone) {
                cells_[k] = point;  // the clock went back: fill a gap, keep what is there
            }
        }
    }

    // Settles the bucket still pending, then gives the cells away, so it can be called once only.
    std::vector<std::int32_t> Finish() {
        Settle();
        return std::move(cells_);
    }

private:
    static constexpr std::size_t kNoBucket = std::numeric_limits<std::size_t>::max();

    // A plain list searched from the front: it holds just the points of one client within one
    // bucket.
    void AddShare(std::int32_t point, std::int64_t seconds) {
        for (auto& [p, s] : shares_) {
            if (p == point) {
                s += seconds;
                return;
            }
        }
        shares_.emplace_back(point, seconds);
    }

    // Writes the pending bucket's winner. The shares can't be empty here, because Add puts one in
    // right after setting the pending bucket. On equal shares max_element returns the first, so
    // the point entered earlier wins.
    void Settle() {
        if (pending_ == kNoBucket) return;
        const auto most = std::max_element(shares_.begin(), shares_.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        cells_[pending_] = most->first;
        shares_.clear();
        pending_ = kNoBucket;
    }

    const Timeline& timeline_;
    std::vector<std::int32_t> cells_;
    std::size_t pending_ = kNoBucket;
    std::vector<std::pair<std::int32_t, std::int64_t>> shares_;
};

// What is remembered of one client between its events. While it is present somewhere, `at` is set
// and `endedAt` is not; a disconnect that ends its presence turns this round, and the next connect
// clears `endedAt`.
struct ClientState {
    std::int64_t events = 0;
    std::int64_t roams = 0;
    std::int32_t at = kNone;  // the point it is present at
    LocalSeconds atSince = 0;
    std::int32_t endedAt = kNone;  // where a disconnect (not a late one) last ended its presence
    LocalSeconds endedTime = 0;
    std::int32_t roamFrom = kNone;  // its last roam
    std::int32_t roamTo = kNone;
    LocalSeconds roamTime = 0;
    std::int32_t troubleAt = kNone;  // its last event was a trouble disconnect here
    LocalSeconds troubleTime = 0;
    std::size_t troubleRecord = 0;  // that event in its day, + 1 (0: not kept)
    std::int32_t busy = kNone;      // rank among the busiest clients
    std::int32_t kept = 0;          // events kept of its day (for the search)
};

// Extra detail held only for the clients picked after the first reading; ClientState::busy is the
// position in that list.
struct BusyClient {
    std::size_t client;
    std::unordered_set<std::int32_t> visited;
    std::unordered_map<std::int32_t, std::int64_t> secondsAt;
    StripBuilder strip;
};

// Running figures of one point. `present` equals the number of clients whose `at` names this
// point, since Arrive and Leave change both together.
struct PointState {
    std::int64_t connects = 0;
    std::int64_t disconnects = 0;
    std::int64_t late = 0;
    std::int64_t trouble = 0;
    std::int64_t pingPong = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> causes;  // cause id, count
    std::int64_t present = 0;
    std::int64_t peak = 0;
    LocalSeconds peakAt = 0;
    std::int64_t presenceSeconds = 0;
    // The lowest value makes the first change count as later. Advance multiplies the time passed
    // only while someone is present, so the difference from this value is never computed.
    LocalSeconds changedAt = std::numeric_limits<LocalSeconds>::min();
    bool charted = false;
    std::vector<std::uint32_t> series;  // most present per bucket, filled up to seriesAt
    // The last bucket already carried forward; FillSeries continues from the one after it.
    std::size_t seriesAt = 0;
};

// What the first reading learns.
struct Survey {
    StampOrder order;
    std::vector<std::int64_t> clientEvents;
    std::vector<std::int64_t> pointConnects;
    struct File {
        std::string path;
        std::uint64_t bytes = 0;  // read (after decompression)
        std::uint64_t size = 0;   // on disk
        std::optional<StampFields> firstStamp;
    };
    // The byte count noted for a file limits its second reading, so lines appended to a live log
    // in between don't enter figures that were sized without them.
    std::vector<File> files;  // in the order of reading
};

// Reports the bytes done over all readings of all files.
class Progress {
public:
    Progress(const ReportOptions& options, std::uint64_t total)
        : report_(options.progress), total_(total) {}
    // The caller's function may be empty, in which case progress isn't reported.
    void At(std::uint64_t inFile) {
        if (report_) report_(done_ + inFile, total_);
    }
    void FileDone(std::uint64_t size) { done_ += size; }

private:
    const std::function<void(std::uint64_t, std::uint64_t)>& report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

// Does the whole job for one set of files. Its tables, states and figures are filled once and
// partly moved out at the end, so one object serves one Run.
class Builder {
public:
    explicit Builder(const ReportOptions& options) : options_(options) {}

    // The order is fixed: survey all files, Prepare, read again, Result. Prepare needs the counts
    // of the complete survey, and stamps can be resolved only once the survey has observed them.
    Figures Run(const std::vector<std::string>& paths) {
        std::uint64_t total = 0;
        std::vector<std::uint64_t> sizes;
        for (const std::string& path : paths) {
            sizes.push_back(FileSize(path));
            // Counted twice because each file is read twice.
            total += 2 * sizes.back();
        }
        Progress progress(options_, total);
        Survey survey;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SurveyFile(paths[i], survey, progress);
            survey.files.back().size = sizes[i];
        }
        Prepare(survey);
        // The history in the order of the files' first stamps: rotated files named newest first
        // read oldest first. A file without a stamp goes last; ties keep the command line's order.
        std::vector<std::pair<std::optional<LocalSeconds>, std::size_t>> order;
        for (std::size_t i = 0; i < survey.files.size(); ++i) {
            const auto& first = survey.files[i].firstStamp;
            order.emplace_back(first ? survey.order.Resolve(*first) : std::nullopt, i);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
            return a.first && *a.first < *b.first;
        });
        for (const auto& [first, i] : order) Read(survey.files[i], survey, progress);
        dates_ = survey.order.Decisions();
        f_.files = paths.size();
        return Result();
    }

private:
    // Gives 0 when the size can't be had, so such a file adds nothing to the progress total
    // instead of ending the report.
    static std::uint64_t FileSize(const std::string& path) {
        std::error_code error;
        const auto size = std::filesystem::file_size(std::filesystem::path(path), error);
        return error ? 0 : size;
    }

    // First reading of one file: gathers stamps and counts and applies no event. It interns names
    // in the same tables as the second reading, so an id means the same name in both.
    void SurveyFile(const std::string& path, Survey& s, Progress& progress) {
        Survey::File file;
        file.path = path;
        LineSource source(path);
        SourceLine line;
        EventParts parts;
        std::uint64_t reported = 0;
        while (source.Next(line)) {
            if (source.FileOffset() - reported >= kProgressStep) {
                reported = source.FileOffset();
                progress.At(reported);
            }
            // An unterminated last line may still be in the middle of being written, so it is left
            // out, as in the second reading.
            if (!line.terminated || line.overlong || !ReadEventLine(line.text, parts)) continue;
            s.order.Observe(parts.stamp);
            if (!file.firstStamp) file.firstStamp = parts.stamp;
            const std::size_t client = clients_.Intern(parts.mac, parts.encoding);
            const std::size_t point = points_.Intern(parts.point, parts.encoding);
            if (client >= s.clientEvents.size()) s.clientEvents.resize(client + 1);
            if (point >= s.pointConnects.size()) s.pointConnects.resize(point + 1);
            ++s.clientEvents[client];
            if (parts.kind == EventKind::Connect) ++s.pointConnects[point];
        }
        file.bytes = source.BytesRead();
        progress.FileDone(FileSize(path));
        s.files.push_back(std::move(file));
    }

    // Sizes everything the second reading writes to. The timeline comes first, because the strips
    // and series take their length from its bucket count.
    void Prepare(const Survey& s) {
        if (const auto span = s.order.Span()) {
            timeline_ = MakeTimeline(span->first, span->second, options_.maxBuckets);
        }
        client_state_.resize(clients_.Size());
        point_state_.resize(points_.Size());
        for (const std::size_t id : Busiest(s.clientEvents, clients_, options_.busiestClients)) {
            client_state_[id].busy = static_cast<std::int32_t>(busy_.size());
            busy_.push_back(BusyClient{id, {}, {}, StripBuilder(timeline_)});
        }
        for (const std::size_t id : Busiest(s.pointConnects, points_, options_.chartedPoints)) {
            point_state_[id].charted = true;
            point_state_[id].series.assign(timeline_.buckets, 0);
        }
        if (options_.deviceEvents > 0) {
            day_cap_ = DayCap(s.clientEvents, options_.deviceEvents);
            days_.resize(clients_.Size());
            // Each day's length is known: no vector grows by doubling, none holds spare room.
            for (std::size_t id = 0; id < s.clientEvents.size(); ++id) {
                days_[id].reserve(std::min(static_cast<std::size_t>(s.clientEvents[id]), day_cap_));
            }
        }
    }

    // The most events per client that keeps the total within `budget`: all of them when they fit.
    static std::size_t DayCap(std::vector<std::int64_t> counts, std::size_t budget) {
        // Goes from the quietest client up and lets each keep all its events as long as everyone
        // left could keep as many. Counts 2, 5, 9 with a budget of 12: 2 * 3 = 6 fits, 2 + 5 * 2 =
        // 12 fits, 7 + 9 exceeds it, so the cap is (12 - 7) / 1 = 5 and 2 + 5 + 5 uses the budget
        // exactly.
        std::sort(counts.begin(), counts.end());
        std::uint64_t used = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const auto rest = static_cast<std::uint64_t>(counts.size() - i);
            const auto c = static_cast<std::uint64_t>(counts[i]);
            if (used + c * rest > budget) return static_cast<std::size_t>((budget - used) / rest);
            used += c;
        }
        // Everything fits, so no client is cut.
        return std::numeric_limits<std::size_t>::max();
    }

    // Second reading of one file: resolves each stamp to a time and hands the event to Apply.
    void Read(const Survey::File& file, const Survey& s, Progress& progress) {
        LineSource source(file.path, file.bytes);
        SourceLine line;
        EventParts parts;
        std::uint64_t reported = 0;
        while (source.Next(line)) {
            if (source.FileOffset() - reported >= kProgressStep) {
                reported = source.FileOffset();
                progress.At(reported);
            }
            // Throughout this loop `lines` stays equal to `events` plus `skipped`. A line with an
            // unfinished one glued in front counts as two lines, one skipped and one event.
            ++f_.lines;
            if (!line.terminated || line.overlong || !ReadEventLine(line.text, parts)) {
                ++f_.skipped;
                continue;
            }
            if (parts.start > 0) {  // the unfinished line in front
                ++f_.lines;
                ++f_.skipped;
            }
            const auto t = s.order.Resolve(parts.stamp);
            if (!t) {
                ++f_.skipped;
                continue;
            }
            ++f_.events;
            // Compared both ways for each event, because a clock set back or overlapping files can
            // bring an earlier stamp later.
            if (!f_.first || *t < *f_.first) f_.first = t;
            if (!f_.last || *t > *f_.last) f_.last = t;
            const std::size_t client = clients_.Intern(parts.mac, parts.encoding);
            const std::size_t point = points_.Intern(parts.point, parts.encoding);
            const std::size_t cause = causes_.Intern(parts.cause, parts.encoding);
            // Whether a cause means trouble is looked up once, when its id first appears, and then
            // read by id.
            if (cause >= cause_trouble_.size()) {
                cause_trouble_.resize(cause + 1);
                cause_trouble_[cause] = IsTroubleCause(causes_.Name(cause));
            }
            // Names new to this reading: the file changed under it in a way the limit missed.
            if (client >= client_state_.size()) client_state_.resize(client + 1);
            // Growing has to happen before Apply, which holds references into these vectors while
            // it works.
            if (point >= point_state_.size()) point_state_.resize(point + 1);
            if (!days_.empty() && client >= days_.size()) days_.resize(client + 1);
            Apply(client, static_cast<std::int32_t>(point), parts.kind, cause, *t);
        }
        progress.FileDone(file.size);
    }

    // Moves one client's state on by one event. The steps build on each other: first the previous
    // trouble disconnect is judged, then a roam is looked for in the old state, then presence
    // changes, and last the finished record is stored with all its flags.
    void Apply(std::size_t client, std::int32_t point, EventKind kind, std::size_t cause,
               LocalSeconds t) {
        ClientState& c = client_state_[client];
        PointState& p = point_state_[static_cast<std::size_t>(point)];
        ++c.events;
        BusyClient* busy = c.busy == kNone ? nullptr : &busy_[static_cast<std::size_t>(c.busy)];
        if (busy) busy->visited.insert(point);
        DeviceEvent record{t, point, -1, 0};

        // A trouble disconnect whose next event is a connect elsewhere, more than N later.
        if (c.troubleAt != kNone) {
            // With a limit of 10 seconds, a trouble disconnect at 100 followed by a connect
            // elsewhere at 130 is a sticky episode of the old point; at 110 or sooner it is a roam
            // instead. The limit itself belongs to the roam, so one connect can't be both.
            const LocalSeconds since = t - c.troubleTime;
            if (kind == EventKind::Connect && point != c.troubleAt &&
                since > options_.roamSeconds) {
                AddSticky(client, c.troubleAt);
                if (c.troubleRecord > 0) {
                    days_[client][c.troubleRecord - 1].flags |= DeviceEvent::kSticky;
                }
            }
            // Cleared by whatever event comes next, so only the event directly after the
            // disconnect can make an episode of it.
            c.troubleAt = kNone;
        }

        if (kind == EventKind::Connect) {
            ++p.connects;
            std::int32_t from = kNone;
            // A client still present elsewhere has roamed however long ago it arrived, since no
            // disconnect came between. After a disconnect the connect must follow within the
            // limit, and a negative gap from a clock set back doesn't count.
            if (c.at != kNone) {
                if (c.at != point) from = c.at;
            } else if (c.endedAt != kNone && c.endedAt != point) {
                const LocalSeconds since = t - c.endedTime;
                if (since >= 0 && since <= options_.roamSeconds) from = c.endedAt;
            }
            if (from != kNone) {
                RoamCount& roam = roams_[RoamKey(from, point)];
                ++roam.count;
                ++c.roams;
                record.flags |= DeviceEvent::kRoam;
                record.other = from;
                const LocalSeconds sinceRoam = t - c.roamTime;
                // The reverse of the last roam, soon after it: A to B at 100, then B to A at 105
                // with a limit of 10. It counts once in the total and once for each of the two
                // points. A third hop back to B in time counts again, because each roam replaces
                // the remembered one.
                if (c.roamFrom == point && c.roamTo == from && sinceRoam >= 0 &&
                    sinceRoam <= options_.roamSeconds) {
                    ++roam.pingPong;
                    ++f_.pingPong;
                    ++p.pingPong;
                    ++point_state_[static_cast<std::size_t>(from)].pingPong;
                    record.flags |= DeviceEvent::kPingPong;
                }
                c.roamFrom = from;
                c.roamTo = point;
                c.roamTime = t;
            }
            // A repeated connect at the same point changes no presence and keeps the arrival time.
            // On a move, Leave must run before Arrive, which overwrites the point and time that
            // Leave reads.
            if (c.at != point) {
                if (c.at != kNone) Leave(c, t);
                Arrive(c, point, t);
            }
            c.endedAt = kNone;
        } else {
            ++p.disconnects;
            AddCause(p, cause);
            record.flags |= DeviceEvent::kDisconnect;
            record.other = static_cast<std::int32_t>(cause);
            // A late disconnect leaves the presence and `endedAt` alone and isn't counted as
            // trouble, whatever its cause. A client not known to be anywhere, as at the start of a
            // log, takes the other branch, so a connect shortly after can still be a roam.
            if (c.at != kNone && c.at != point) {
                // The old point logging after the client moved on.
                ++p.late;
                ++f_.late;
                record.flags |= DeviceEvent::kLate;
            } else {
                if (c.at != kNone) Leave(c, t);
                c.endedAt = point;
                c.endedTime = t;
                if (cause_trouble_[cause]) {
                    ++p.trouble;
                    ++f_.trouble;
                    record.flags |= DeviceEvent::kTrouble;
                    c.troubleAt = point;
                    c.troubleTime = t;
                    c.troubleRecord = 0;
                }
            }
        }
        // Stored last, when the flags are complete. Beyond the cap an event still counts in the
        // figures but leaves no record, and `troubleRecord` stays 0 so that no flag is later
        // written to a wrong entry.
        if (!days_.empty() && static_cast<std::size_t>(c.kept) < day_cap_) {
            days_[client].push_back(record);
            ++c.kept;
            if (record.flags & DeviceEvent::kTrouble) c.troubleRecord = days_[client].size();
        }
    }

    void Arrive(ClientState& c, std::int32_t point, LocalSeconds t) {
        Change(point, t, +1);
        c.at = point;
        c.atSince = t;
    }

    // Closes the stay and books it for a busy client. `at` may be cleared only after Change has
    // used it. A stay that a clock set back makes negative adds 0 seconds.
    void Leave(ClientState& c, LocalSeconds t) {
        if (c.busy != kNone) {
            BusyClient& busy = busy_[static_cast<std::size_t>(c.busy)];
            busy.secondsAt[c.at] += std::max<std::int64_t>(0, t - c.atSince);
            busy.strip.Add(c.atSince, t, c.at);
        }
        Change(c.at, t, -1);
        c.at = kNone;
    }

    // One entry per point with its count; the episode is charged to the point the client dropped
    // from, not the one it joined.
    void AddSticky(std::size_t client, std::int32_t point) {
        auto& points = sticky_[client];
        for (auto& [p, count] : points) {
            if (p == point) {
                ++count;
                return;
            }
        }
        points.emplace_back(point, 1);
    }

    static void AddCause(PointState& p, std::size_t cause) {
        for (auto& [id, count] : p.causes) {
            if (id == cause) {
                ++count;
                return;
            }
        }
        p.causes.emplace_back(cause, 1);
    }

    // The number of clients present at `point` changes by `delta` at `t`.
    void Change(std::int32_t point, LocalSeconds t, int delta) {
        PointState& p = point_state_[static_cast<std::size_t>(point)];
        // Must come before the count changes: the time up to `t` belongs to the old count.
        Advance(p, t);
        p.present += delta;
        // Strictly greater, so the time kept is that of the first event to reach the peak.
        if (p.present > p.peak) {
            p.peak = p.present;
            p.peakAt = t;
        }
        if (p.charted && timeline_.buckets > 0) {
            const std::size_t k = timeline_.BucketOf(t);
            // The maximum rather than the latest count: if 4 clients were present and one leaves
            // within the bucket, the bucket keeps 4.
            p.series[k] = std::max(p.series[k], static_cast<std::uint32_t>(p.present));
        }
    }

    // Carries the point's count forward to `t`: into its presence time and its series.
    void Advance(PointState& p, LocalSeconds t) {
        // An event not later than the last change adds no time and doesn't move the mark back, so
        // no second is counted twice.
        if (t > p.changedAt) {
            if (p.present > 0) p.presenceSeconds += p.present * (t - p.changedAt);
            p.changedAt = t;
        }
        if (p.charted && timeline_.buckets > 0) FillSeries(p, timeline_.BucketOf(t));
    }

    // The buckets after the last change up to `k` held the count as it stood.
    static void FillSeries(PointState& p, std::size_t k) {
        // With 3 present since bucket 2 and the next change in bucket 5, buckets 3, 4 and 5 are
        // raised to at least 3. `k` must be below the bucket count, which BucketOf ensures by
        // clamping.
        for (; p.seriesAt < k; ++p.seriesAt) {
            auto& cell = p.series[p.seriesAt + 1];
            cell = std::max(cell, static_cast<std::uint32_t>(p.present));
        }
    }

    // Closes what is still open and turns the working state into the report's figures. Points come
    // first, because everything after them refers to points by their position in that sorted list.
    Figures Result() {
        f_.roamSeconds = options_.roamSeconds;
        f_.timeline = timeline_;
        f_.dateOrders = dates_;
        if (f_.last) {
            // Presence still open ends at the last stamp.
            for (ClientState& c : client_state_) {
                // The clients stay counted as present here, since Advance below multiplies that
                // same count by the time left.
                if (c.at != kNone && c.busy != kNone) {
                    BusyClient& busy = busy_[static_cast<std::size_t>(c.busy)];
                    busy.secondsAt[c.at] += std::max<std::int64_t>(0, *f_.last - c.atSince);
                    busy.strip.Add(c.atSince, *f_.last, c.at);
                }
            }
            for (PointState& p : point_state_) {
                Advance(p, *f_.last);
                if (p.charted && timeline_.buckets > 0) FillSeries(p, timeline_.buckets - 1);
            }
        }

        // Points by name; every point an event named.
        std::vector<std::size_t> order;
        // Names met only in the first reading have no applied event and are left out.
        for (std::size_t id = 0; id < point_state_.size(); ++id) {
            if (point_state_[id].connects + point_state_[id].disconnects > 0) order.push_back(id);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair(points_.Key(a), points_.Name(a)) <
                   std::pair(points_.Key(b), points_.Name(b));
        });
        // From point id to position in the report's list; kNone for a point left out. Roams,
        // episodes and stays come from applied events, so their points have a position.
        std::vector<std::int32_t> index(point_state_.size(), kNone);
        for (std::size_t id : order) {
            PointState& p = point_state_[id];
            index[id] = static_cast<std::int32_t>(f_.points.size());
            PointFigures out;
            out.name = points_.Name(id);
            out.connects = p.connects;
            out.disconnects = p.disconnects;
            out.late = p.late;
            out.trouble = p.trouble;
            out.pingPong = p.pingPong;
            for (const auto& [cause, count] : p.causes) {
                out.causes.push_back({causes_.Name(cause), count});
            }
            std::sort(out.causes.begin(), out.causes.end(), [](auto& a, auto& b) {
                return a.count != b.count ? a.count > b.count : a.cause < b.cause;
            });
            out.peak = p.peak;
            out.peakAt = p.peakAt;
            out.presenceSeconds = p.presenceSeconds;
            // Moved, not copied: the point's series is empty from here on. Points that aren't
            // charted hand over an empty one.
            out.clientsOverTime = std::move(p.series);
            f_.points.push_back(std::move(out));
        }
        const auto at = [&](std::int32_t id) {
            return static_cast<std::size_t>(index[static_cast<std::size_t>(id)]);
        };

        std::map<std::pair<std::size_t, std::size_t>, std::int64_t> pairs;
        for (const auto& [key, roam] : roams_) {
            const std::size_t from = at(static_cast<std::int32_t>(key >> 32));
            const std::size_t to = at(static_cast<std::int32_t>(key & 0xFFFFFFFF));
            f_.roams.push_back({from, to, roam.count, roam.pingPong});
            // Both directions go to one pair. After A to B and back, only the return carries the
            // ping-pong, and minmax files it under the same key as one found in the other
            // direction.
            if (roam.pingPong > 0) pairs[std::minmax(from, to)] += roam.pingPong;
        }
        std::sort(
            f_.roams.begin(), f_.roams.end(), [&](const RoamFigures& a, const RoamFigures& b) {
                // The hash map yields roams in no fixed order; comparing count, then both points,
                // leaves no ties, so the output is the same on each run.
                if (a.count != b.count) return a.count > b.count;
                return std::pair(a.from, a.to) < std::pair(b.from, b.to);  // points are by name
            });
        for (const auto& [pair, count] : pairs) {
            f_.pingPongPairs.push_back({pair.first, pair.second, count});
        }
        // Stable, so pairs with equal counts keep the map's order, which is by point name.
        std::stable_sort(f_.pingPongPairs.begin(), f_.pingPongPairs.end(),
                         [](auto& a, auto& b) { return a.pingPong > b.pingPong; });

        for (std::size_t i = 0; i < f_.points.size(); ++i) {
            // Points with few connects aren't ranked, as a single trouble disconnect would give
            // them a high rate.
            if (f_.points[i].connects >= kRankedConnects) f_.problemPoints.push_back(i);
        }
        std::stable_sort(f_.problemPoints.begin(), f_.problemPoints.end(),
                         [&](std::size_t a, std::size_t b) {
                             const PointFigures& x = f_.points[a];
                             const PointFigures& y = f_.points[b];
                             // x.trouble / x.connects > y.trouble / y.connects, exactly
                             const auto l = static_cast<__int128>(x.trouble) * y.connects;
                             // Multiplying crosswise avoids rounding: 3 of 40 against 5 of 80
                             // compares 3 * 80 = 240 with 5 * 40 = 200, so the first ranks higher.
                             // The 128-bit type holds the product of two 64-bit counts.
                             const auto r = static_cast<__int128>(y.trouble) * x.connects;
                             if (l != r) return l > r;
                             // At equal rates the point with more trouble goes first; if that is
                             // equal too, the stable sort keeps name order.
                             return x.trouble > y.trouble;
                         });

        for (auto& [client, points] : sticky_) {
            StickyClient out;
            out.mac = clients_.Name(client);
            for (const auto& [point, count] : points) {
                out.episodes += count;
                out.points.emplace_back(at(point), count);
            }
            // The threshold applies to the client's episodes over all points together, not to a
            // single point.
            if (out.episodes < kStickyEpisodes) continue;
            std::sort(out.points.begin(), out.points.end(), [](auto& a, auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            f_.sticky.push_back(std::move(out));
        }
        std::sort(f_.sticky.begin(), f_.sticky.end(), [&](auto& a, auto& b) {
            if (a.episodes != b.episodes) return a.episodes > b.episodes;
            return FoldCase(a.mac) < FoldCase(b.mac);
        });

        for (const ClientState& c : client_state_) f_.clients += c.events > 0;

        for (BusyClient& busy : busy_) {
            const ClientState& c = client_state_[busy.client];
            // Picked by the first reading, but the second found no event of it.
            if (c.events == 0) continue;
            ClientFigures out;
            out.mac = clients_.Name(busy.client);
            out.events = c.events;
            out.roams = c.roams;
            out.pointsVisited = busy.visited.size();
            for (const auto& [point, seconds] : busy.secondsAt) {
                out.secondsAt.emplace_back(at(point), seconds);
            }
            std::sort(out.secondsAt.begin(), out.secondsAt.end(), [](auto& a, auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            out.strip = busy.strip.Finish();
            for (std::int32_t& cell : out.strip) {
                // The strip was built with point ids; empty buckets keep kNone.
                if (cell != kNone) cell = index[static_cast<std::size_t>(cell)];
            }
            f_.busiest.push_back(std::move(out));
        }
        // Ranks were given by the first reading's counts, while these come from the second and can
        // differ, so the list is sorted again.
        std::stable_sort(f_.busiest.begin(), f_.busiest.end(),
                         [](auto& a, auto& b) { return a.events > b.events; });

        if (!days_.empty()) {
            DeviceDays& d = f_.devices;
            // Listed by cause id, so the ids stored in disconnect records serve as positions
            // without being translated.
            for (std::size_t id = 0; id < causes_.Size(); ++id)
                d.causes.push_back(causes_.Name(id));
            std::vector<std::size_t> byMac;
            for (std::size_t id = 0; id < client_state_.size(); ++id) {
                if (client_state_[id].events > 0) byMac.push_back(id);
            }
            std::sort(byMac.begin(), byMac.end(), [&](std::size_t a, std::size_t b) {
                return clients_.Key(a) < clients_.Key(b);
            });
            bool cut = false;
            for (const std::size_t id : byMac) {
                DeviceDay day{clients_.Name(id), client_state_[id].events, std::move(days_[id])};
                for (DeviceEvent& e : day.day) {
                    e.point = index[static_cast<std::size_t>(e.point)];
                    // `other` is a point only for a roam. For a disconnect it is a cause id, and
                    // for other connects -1, so translating those would spoil them or read outside
                    // the index.
                    if ((e.flags & DeviceEvent::kRoam) != 0)
                        e.other = index[static_cast<std::size_t>(e.other)];
                }
                cut = cut || day.day.size() < static_cast<std::size_t>(day.events);
                d.devices.push_back(std::move(day));
            }
            // The cap is reported only if some client really lost events to it; 0 says that all
            // days are complete.
            d.cap = cut ? day_cap_ : 0;
            days_.clear();
        }
        return std::move(f_);
    }

    struct RoamCount {
        std::int64_t count = 0;
        std::int64_t pingPong = 0;
    };
    // Packs both ids into one hash key, `from` in the upper 32 bits: 3 to 7 becomes 3 * 2^32 + 7.
    // The cast of `to` to unsigned keeps its sign from spreading into the upper half. Result takes
    // the key apart in the same way.
    static std::uint64_t RoamKey(std::int32_t from, std::int32_t to) {
        return static_cast<std::uint64_t>(from) << 32 | static_cast<std::uint32_t>(to);
    }

    static constexpr std::uint64_t kProgressStep = 1 << 20;

    // A reference, so the options must outlive the run.
    const ReportOptions& options_;
    NameTable clients_;
    NameTable points_;
    NameTable causes_{false};
    std::vector<bool> cause_trouble_;
    Timeline timeline_;
    std::vector<ClientState> client_state_;
    std::vector<PointState> point_state_;
    std::vector<BusyClient> busy_;
    std::unordered_map<std::uint64_t, RoamCount> roams_;
    std::unordered_map<std::size_t, std::vector<std::pair<std::int32_t, std::int64_t>>> sticky_;
    // Kept events by client id; left empty when the device search is off, which the other methods
    // use as the test for it.
    std::vector<std::vector<DeviceEvent>> days_;
    std::size_t day_cap_ = 0;
    std::vector<std::string> dates_;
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

// A fresh Builder for each call, so nothing carries over from one report to the next.
Figures ReadFigures(const std::vector<std::string>& paths, const ReportOptions& options) {
    return Builder(options).Run(paths);
}

// A cause not found among the known ones, such as a note in unfamiliar words, doesn't count as
// trouble.
bool IsTroubleCause(const std::string& cause) {
    const KnownCause* known = FindKnownCause(cause);
    return known != nullptr && known->trouble;
}

}  // namespace vestrel::report
