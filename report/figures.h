// What the report shows, computed from event log files in two readings: the first learns the
// files' date forms, their span and order, the busiest clients and the busiest points; the second
// follows every client from point to point. Memory grows with the clients and points, never with
// the lines: per-point time series and the busiest clients' strips have a fixed number of buckets,
// and the devices' days kept for the page's search have a fixed budget of events.
//
// The rules that turn the lines into events are in report/rules.h; how the figures are ranked, in
// report/analysis.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_error.h"
#include "report/routeros_message.h"
#include "report/stamp.h"

namespace vestrel::report {

struct ReportOptions {
    // A connect to another point counts as a roam when the client's previous event came at most
    // this long before; a roam back within as long after the roam out is a ping-pong.
    std::int64_t roamSeconds = 60;
    std::size_t busiestClients = 20;   // drawn as strips
    std::size_t chartedPoints = 1000;  // with a time series, most connects first
    std::size_t maxBuckets = 1000;     // of the time series and the strips
    // Events kept for the devices' days (the page's search); 0 keeps none. When the files hold
    // more, the plain repeats go first, then other plain events, thinned evenly over each day;
    // roams, trouble, late and sticky events only when they alone overrun it.
    std::size_t deviceEvents = 0;
    // Threads that read the files; 0 for one per core (never more than the files).
    std::size_t readers = 0;
    // Every event with what the rules made of it, as rows handed to this as they come (CSV, or JSON
    // lines with eventRowsJson; report/sinks.h); none when empty.
    std::function<void(std::string_view bytes)> eventRows;
    bool eventRowsJson = false;
    // An arrival, or a "connection lost", with a signal below this (dBm) is weak.
    int weakDbm = -75;
    // --points: the access points of radios whose names say nothing.
    std::vector<PointRule> pointRules;
    // Called now and then while the files are read: bytes of the files done, of all to do.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Problems: a point is ranked once it has this many connects; a sticky client has this many
// episodes.
inline constexpr std::int64_t kRankedConnects = 20;
inline constexpr std::int64_t kStickyEpisodes = 3;
// A point's trouble counts at most this many disconnects from one client towards its flag, and
// needs this many clients.
inline constexpr std::int64_t kTroublePerClient = 3;
inline constexpr std::int64_t kFlagClients = 5;
// A problem device has this many trouble disconnects.
inline constexpr std::int64_t kProblemDeviceTrouble = 10;
// An outage: this many clients' disconnects at one point, each within this many seconds.
inline constexpr std::int64_t kOutageClients = 5;
inline constexpr std::int64_t kOutageSeconds = 10;

// The file's span cut into equal buckets of a round length (1 s, 5 min, 1 h, 1 day...).
struct Timeline {
    LocalSeconds start = 0;
    std::int64_t bucketSeconds = 1;
    std::size_t buckets = 0;  // 0 when the file holds no event

    std::size_t BucketOf(LocalSeconds t) const;
    LocalSeconds BucketStart(std::size_t k) const {
        return start + static_cast<std::int64_t>(k) * bucketSeconds;
    }
    LocalSeconds End() const { return BucketStart(buckets); }
};
Timeline MakeTimeline(LocalSeconds first, LocalSeconds last, std::size_t maxBuckets);

struct CauseCount {
    std::string cause;  // the note's text, "" for a disconnect without one
    std::int64_t count = 0;
};

// The signal of a point's arrivals: how many carried one, their median (the lower middle for an
// even count) and how many were weak; the spread, for the page.
struct SignalFigures {
    std::int64_t arrivals = 0;
    std::optional<int> median;
    std::int64_t weak = 0;
    // dBm at the 0th, 25th, 50th (the median), 75th and 100th percentile, lower middles, when
    // arrivals > 0.
    std::array<int, 5> spread{};
};

// A radio of a point, as the lines name it.
struct RadioFigures {
    std::string interface;  // UTF-8
    std::string band;       // "2.4", "5", "6"; empty where the name does not tell
};

// One file read, in the command line's order.
struct SourceFigures {
    std::string file;    // as named on the command line
    std::string format;  // the format's name in the formats table
    std::int64_t lines = 0;
    std::int64_t events = 0;
};

struct PointFigures {
    std::string name;  // UTF-8, as first spelt in the file
    std::int64_t connects = 0;
    std::int64_t disconnects = 0;      // late ones included
    std::int64_t late = 0;             // of them, late disconnects
    std::int64_t trouble = 0;          // trouble disconnects
    std::int64_t pingPong = 0;         // ping-pongs that came back to or left from the point
    std::vector<CauseCount> causes;    // most first, then by text
    std::int64_t peak = 0;             // most clients at the point at once
    LocalSeconds peakAt = 0;           // when it was first reached (when peak > 0)
    std::int64_t presenceSeconds = 0;  // clients at the point times the time they were there
    // The most clients at the point in each bucket of the timeline; empty for a point that is not
    // among the charted ones.
    std::vector<std::uint32_t> clientsOverTime;
    // Of `causes`, those of late disconnects, most first.
    std::vector<CauseCount> lateCauses;
    // The access points' own logs: moves between the point's radios, trouble drops below the weak
    // threshold, and the signal of the arrivals that carried one.
    std::int64_t bandChanges = 0;
    std::int64_t weakDrops = 0;
    SignalFigures signal;
    std::vector<RadioFigures> radios;  // by interface name; none where the lines name none
    // Who the trouble came from: distinct clients with a trouble disconnect here, and the trouble
    // counted with at most kTroublePerClient from any one client.
    std::int64_t troubleClients = 0;
    std::int64_t troubleCapped = 0;
    std::array<std::int64_t, 24> troubleByHour{};  // trouble disconnects by the stamp's hour
    bool flagged = false;                          // far above the site (report/analysis.h)
};

struct RoamFigures {
    std::size_t from = 0;  // index into Figures::points
    std::size_t to = 0;
    std::int64_t count = 0;
    std::int64_t pingPong = 0;  // of these, roams back that followed a roam out (to → from)
};

// Two points (indices, by name) and the ping-pongs between them, either way.
struct PairFigures {
    std::size_t a = 0;
    std::size_t b = 0;
    std::int64_t pingPong = 0;
};

struct StickyClient {
    std::string mac;
    std::int64_t episodes = 0;
    // Where it held on: points (indices) with their episodes, most first.
    std::vector<std::pair<std::size_t, std::int64_t>> points;
};

// A client with kProblemDeviceTrouble trouble disconnects or more.
struct ProblemDevice {
    std::string mac;
    std::int64_t trouble = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> points;  // where, most first
    std::vector<CauseCount> causes;                            // trouble notes, most first
};

// An outage: disconnects (not late ones) of at least kOutageClients clients at one point within
// kOutageSeconds of the first of them, which is when it began.
struct Outage {
    std::size_t point = 0;   // index into Figures::points
    LocalSeconds at = 0;     // its first disconnect
    LocalSeconds until = 0;  // its last
    std::int64_t clients = 0;
    std::int64_t disconnects = 0;
    std::string cause;  // the commonest note, "" for none
};

// One event of a device's day, for the page's search.
struct DeviceEvent {
    enum Flag : std::uint8_t {
        kDisconnect = 1,
        kRoam = 2,         // a connect that was a roam; `other` is the point it came from
        kPingPong = 4,     // a roam that was a ping-pong
        kLate = 8,         // a late disconnect
        kTrouble = 16,     // a trouble disconnect; `other` is the cause
        kSticky = 32,      // a trouble disconnect that began a sticky episode
        kBandChange = 64,  // a move between two radios of the point
        kWeak = 128,       // a weak arrival or a weak drop
    };
    static constexpr std::int16_t kNoSignal = 1;  // no dBm is positive
    LocalSeconds t = 0;
    std::int32_t point = 0;   // index into Figures::points
    std::int32_t other = -1;  // the cause (index into DeviceDays::causes) or the roam's origin
    std::uint8_t flags = 0;
    std::int16_t signal = kNoSignal;  // dBm
};

struct DeviceDay {
    std::string mac;
    // Its totals over all its events, as the tables count them; `day` may hold fewer events.
    std::int64_t events = 0;
    std::int64_t roams = 0;
    std::int64_t points = 0;
    // Plain events: not a roam, trouble, late or sticky one. What the budget left out of `day`:
    // plain events first, and the others only when they alone overran it.
    std::int64_t plain = 0;
    std::int64_t plainLeftOut = 0;
    std::int64_t markedLeftOut = 0;
    std::vector<DeviceEvent> day;
};

struct DeviceDays {
    std::vector<std::string> causes;         // the notes' texts, "" for none
    std::vector<DeviceDay> devices;          // by MAC
    std::int64_t leftOut = 0;                // events left out of the days in all
    std::vector<std::int64_t> pointDevices;  // per point: devices with an event there
};

struct ClientFigures {
    std::string mac;  // UTF-8, as first spelt in the file
    std::int64_t events = 0;
    std::int64_t roams = 0;
    std::size_t pointsVisited = 0;
    // Time connected at each point (index into Figures::points), longest first.
    std::vector<std::pair<std::size_t, std::int64_t>> secondsAt;
    // The point the client was connected at in each bucket of the timeline (the one it spent most
    // of the bucket at), -1 where it was at none.
    std::vector<std::int32_t> strip;
};

struct Figures {
    std::int64_t lines = 0;    // events + skipped; an unfinished line glued to another counts
    std::int64_t skipped = 0;  // lines that are no event line, unfinished ones among them
    std::int64_t events = 0;
    std::optional<LocalSeconds> first;
    std::optional<LocalSeconds> last;
    std::int64_t clients = 0;
    std::vector<PointFigures> points;  // by name, letter case aside
    std::vector<RoamFigures> roams;    // most first, then by the names
    std::int64_t pingPong = 0;
    std::int64_t late = 0;     // late disconnects
    std::int64_t trouble = 0;  // trouble disconnects
    std::int64_t bandChanges = 0;
    bool signalKnown = false;  // some line carried a signal (Vestrel's own file carries none)
    std::int64_t roamSeconds = 60;
    int weakDbm = -75;
    std::vector<SourceFigures> sources;
    // Roams whose arrival was weak, by (from, to): count is those roams; most first.
    std::vector<RoamFigures> weakRoams;
    // Problems first: points with at least kRankedConnects connects, most trouble per connect
    // first; pairs by ping-pongs, most first; sticky clients, most episodes first.
    std::vector<std::size_t> problemPoints;
    std::vector<PairFigures> pingPongPairs;
    std::vector<StickyClient> sticky;
    std::vector<ProblemDevice> problemDevices;  // most trouble first
    std::vector<Outage> outages;                // most clients first, then by time
    DeviceDays devices;
    std::size_t files = 1;
    Timeline timeline;
    std::vector<ClientFigures> busiest;   // most events first
    std::vector<std::string> dateOrders;  // how dates that could be read either way were read
    // What was wrong with an input, one line each, the input named first: "F.gz: the compressed
    // file is cut short; read up to the cut (12 lines)", "F: the file is empty", "F: no event
    // line in 3 lines".
    std::vector<std::string> inputNotes;
};

// Several files are read as one history, in the order of their first stamps (a file without one
// goes last); "-" is standard input; compressed (gzip) files are inflated (report/line_source.h).
// Throws ReportError when a file cannot be read.
Figures ReadFigures(const std::vector<std::string>& paths, const ReportOptions& options = {});
inline Figures ReadFigures(const std::string& path, const ReportOptions& options = {}) {
    return ReadFigures(std::vector<std::string>{path}, options);
}

}  // namespace vestrel::report
