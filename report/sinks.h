// The figures as sinks of events: each is fed every event the rules give, in the history's order,
// and writes its part of Figures at the end. A new figure is one more sink: a class in a file of
// its own (sink_*.cpp), its maker declared here, and one line in ReadFigures (figures.cpp) that
// adds it to the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/figures.h"
#include "report/name_table.h"
#include "report/rules.h"

namespace vestrel::report {

// A radio of the reading: its point's number, its interface as written (UTF-8) and the band its
// name tells.
struct RadioName {
    std::int32_t point = 0;
    std::string interface;
    std::string_view band;
};

// The reading's name tables, by the numbers the events carry.
struct Names {
    const NameTable& clients;
    const NameTable& points;
    const NameTable& causes;
    const std::vector<RadioName>& radios;
};

// Where each point number of the reading stands in Figures::points; kNoPoint for a point that no
// event named.
using PointIndex = std::vector<std::int32_t>;

class Sink {
public:
    virtual ~Sink() = default;
    virtual void Take(const Event& e) = 0;
    // The history ended at `last` with these clients still present (not called without events).
    virtual void End(LocalSeconds /*last*/, const std::vector<OpenStay>& /*open*/) {}
    // Writes the sink's figures. The point totals come first and make Figures::points; the others
    // fill in what is theirs.
    virtual void Fill(Figures& f, const PointIndex& index, const Names& names) = 0;
};

// Per point: connects, disconnects, late, trouble, ping-pongs, causes; and their sums.
std::unique_ptr<Sink> MakePointTotals();
// Per point: clients present, their peak, presence time, and for `charted` points the most
// present in each bucket of `timeline`.
std::unique_ptr<Sink> MakePresence(const Timeline& timeline,
                                   const std::vector<std::size_t>& charted);
// The roam matrix: roams and ping-pongs by (from, to).
std::unique_ptr<Sink> MakeRoamMatrix();
// Sticky episodes per client and point (every client with one; ranking keeps the sticky ones).
std::unique_ptr<Sink> MakeStickyEpisodes();
// The clients counted; the `busiest` (most first) with their strips over `timeline`, points
// visited and time at each.
std::unique_ptr<Sink> MakeClients(const Timeline& timeline,
                                  const std::vector<std::size_t>& busiest);
// Per point the clients its trouble came from, that trouble capped per client and by hour; the
// problem devices.
std::unique_ptr<Sink> MakeTroubleSpread();
// Outages: many clients' disconnects at one point at once.
std::unique_ptr<Sink> MakeOutages();
// The devices' days for the page's search, within `budget` events in all; every device's totals
// over all its events. `expected`: each client's events, for the room each day is given.
std::unique_ptr<Sink> MakeDeviceDays(std::size_t budget, const std::vector<std::int64_t>& expected);
// Signal and coverage: per point the band changes, the weak drops, the signal of its arrivals and
// its radios; the band changes' sum, and whether any line carried a signal.
std::unique_ptr<Sink> MakeSignalCoverage();

// Every event as a row (CSV with a header, or with `json` JSON lines), handed to `write` a buffer
// at a time as the events come and the rest at Fill; the columns are in sink_events.cpp. The
// names are read as the events come.
std::unique_ptr<Sink> MakeEventRows(const Names& names, bool json,
                                    std::function<void(std::string_view bytes)> write);

}  // namespace vestrel::report
