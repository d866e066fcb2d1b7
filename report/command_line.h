// The command line of vestrel-report and the run it asks for:
//     vestrel-report [--json] [--roam-seconds N] [--weak-dbm N] [--points FILE] [FEEDS] FILE...
//                    [-o OUT]
//     vestrel-report --open [OPTIONS] [FILE...] [-o OUT]
// FEEDS: --events ROWS, --prometheus METRICS, --fail-on WHAT.
// The files are read as one history; the page (or with --json the figures) goes to OUT, or to
// standard output without -o. With a feed, the page is written only when -o, --json or --open
// asks for it. The feeds come from the same reading as the figures: the events as rows for a
// database, the figures as metrics for Prometheus, and the checks' findings with exit code 3. No
// output may be one of the files (by any name), and one output at most goes to standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/checks.h"
#include "report/language.h"

namespace vestrel::report {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the file could not be read or the output written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFound = 3;  // --fail-on found something

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool json = false;
    bool help = false;
    bool open = false;  // the page into the cache folder (or OUT) and into the browser
    std::int64_t roamSeconds = 60;
    int weakDbm = -75;
    std::string pointsFile;  // empty: the names decide
    std::vector<std::string> inputs;
    std::string output;      // empty: standard output
    std::string events;      // --events: the rows' file, "-" for standard output; empty: none
    std::string prometheus;  // --prometheus: likewise
    std::vector<Check> failOn;

    bool Feeds() const { return !events.empty() || !prometheus.empty() || !failOn.empty(); }
    // The page (or the JSON) is written: always without feeds, else when asked for.
    bool Page() const { return !Feeds() || json || open || !output.empty(); }
};

// Rows as JSON lines rather than CSV: a file named *.ndjson.
bool EventRowsAsJson(const std::string& path);

// `args` without the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The help, in `language`.
std::string UsageText(Language language = Language::English);

struct RunOptions {
    // A progress line on `err` (a terminal) while a reading takes longer than `progressAfter`.
    bool progress = false;
    double progressAfter = 1.0;  // seconds
    // Called with the line that a failure writes to `err` (without its line end and without the
    // usage text that follows a mistake in the command line), once the run has failed.
    std::function<void(const std::string& line)> failed;
    // Of the messages, the help and the page.
    Language language = Language::English;
};

// Runs the report; messages go to `err`, and the result to `out` when no -o names a file.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const RunOptions& run = {});

}  // namespace vestrel::report
