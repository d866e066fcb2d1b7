// The formats the report reads, one table: each entry names its format, scores a file's first
// lines, turns one line into an Observation and brings its clock. A file is read in the format
// whose sniff scores its first lines highest; a file no entry takes (empty, or junk) is read in
// the first entry's, Vestrel's own. A new format is one entry here and one file of its own
// (format_vestrel.cpp shows the shape).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/observation.h"
#include "report/stamp.h"

namespace vestrel::report {

// Turns a format's stamps into local time. It sees every stamp of every file in its format in the
// first reading (the date order is decided by the files' own lines), then gives times in the
// second. One clock serves all files of a format, so rotated files read as one history.
//
// The first reading calls StartFile (with the file's time: Source::ModifiedTime(), the time of
// reading for standard input and pipes), then Learn with the file's distinct stamps in the order
// they first appear in it, each once a day's worth (a stamp may come again in a long file, so
// Learn must take a repeat as nothing new); the files come in the command line's order, on the
// main thread. The second reading calls TimeIn (and so Time) from several threads at once:
// neither may change the clock.
class Clock {
public:
    virtual ~Clock() = default;
    // First reading: the file whose stamps follow, numbered from 0 in the command line's order,
    // last changed at `changed` (local time). A stamp without a year takes it from there.
    virtual void StartFile(std::size_t /*file*/, LocalSeconds /*changed*/) {}
    // First reading: the file's stamps, each distinct one at least once (see above).
    virtual void Learn(const StampFields& stamp) = 0;
    // Second reading: the stamp's local time, or nullopt when it gives no date.
    virtual std::optional<LocalSeconds> Time(const StampFields& stamp) const = 0;
    // Second reading: the local time of a stamp of file `file`; by default Time's.
    virtual std::optional<LocalSeconds> TimeIn(std::size_t /*file*/,
                                               const StampFields& stamp) const {
        return Time(stamp);
    }
    // The earliest and latest stamp learnt, or nullopt when none gave a date.
    virtual std::optional<std::pair<LocalSeconds, LocalSeconds>> Span() const = 0;
    // For the page: how stamps that could be read either way were read.
    virtual std::vector<std::string> Decisions() const = 0;
};

struct Format {
    std::string_view name;  // "vestrel"
    // How surely these first lines (without their line ends) are this format's: 0 not at all, up
    // to 100 for every one of them.
    int (*sniff)(std::span<const std::string> firstLines);
    // One whole line (without its line end) into `out`; false for a line that is none of the
    // format's client events.
    bool (*read)(std::string_view line, Observation& out);
    std::unique_ptr<Clock> (*clock)();
};

// Lines a sniff is given at most.
inline constexpr std::size_t kSniffLines = 16;

// The table; the first entry is the fallback.
std::span<const Format> Formats();

// The index in Formats() of the entry whose sniff scores `firstLines` highest (the earlier entry
// on a tie), 0 when none scores.
std::size_t SniffFormat(std::span<const std::string> firstLines);

// The share of `lines` that `read` takes, as a sniff's score: the shape for formats whose lines
// tell themselves apart.
int ShareRead(std::span<const std::string> lines, bool (*read)(std::string_view, Observation&));

// The entries, each in its own file.
extern const Format kVestrelFormat;
// The access points' own lines as collectors keep them (format_collected.cpp).
extern const Format kRsyslogFormat;
extern const Format kRsyslogIsoFormat;
extern const Format kSyslogNgFormat;
extern const Format kJournaldFormat;
extern const Format kJournaldIsoFormat;
extern const Format kKiwiFormat;
extern const Format kRouterosLogFormat;
extern const Format kDatagramFormat;

}  // namespace vestrel::report
