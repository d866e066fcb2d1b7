// What the report shows, computed from an event log file in two readings: the first learns the
// file's date forms, its span, its busiest clients and its busiest points; the second follows
// every client from point to point. Memory grows with the clients and points, never with the
// lines: per-point time series and the busiest clients' strips have a fixed number of buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/report_error.h"
#include "report/stamp.h"

namespace vestrel::report {

struct ReportOptions {
    // A connect to another point counts as a roam when the client's previous event came at most
    // this long before; a roam back within as long after the roam out is a ping-pong.
    std::int64_t roamSeconds = 60;
    std::size_t busiestClients = 20;  // drawn as strips
    std::size_t chartedPoints = 40;   // with a time series, most connects first
    std::size_t maxBuckets = 1000;    // of the time series and the strips
};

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

struct PointFigures {
    std::string name;  // UTF-8, as first spelt in the file
    std::int64_t connects = 0;
    std::int64_t disconnects = 0;
    std::vector<CauseCount> causes;    // most first, then by text
    std::int64_t peak = 0;             // most clients at the point at once
    LocalSeconds peakAt = 0;           // when it was first reached (when peak > 0)
    std::int64_t presenceSeconds = 0;  // clients at the point times the time they were there
    // The most clients at the point in each bucket of the timeline; empty for a point that is not
    // among the charted ones.
    std::vector<std::uint32_t> clientsOverTime;
};

struct RoamFigures {
    std::size_t from = 0;  // index into Figures::points
    std::size_t to = 0;
    std::int64_t count = 0;
    std::int64_t pingPong = 0;  // of these, roams back that followed a roam out (to → from)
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
    std::int64_t roamSeconds = 60;
    Timeline timeline;
    std::vector<ClientFigures> busiest;   // most events first
    std::vector<std::string> dateOrders;  // how dates that could be read either way were read
};

// Throws ReportError when the file cannot be read.
Figures ReadFigures(const std::string& path, const ReportOptions& options = {});

}  // namespace vestrel::report
