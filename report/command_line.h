// The command line of vestrel-report and the run it asks for:
//     vestrel-report [--json] [--roam-seconds N] FILE [-o OUT]
// The page (or with --json the figures) goes to OUT, or to standard output without -o.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestrel::report {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the file could not be read or the output written
inline constexpr int kExitUsage = 2;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool json = false;
    bool help = false;
    std::int64_t roamSeconds = 60;
    std::string input;
    std::string output;  // empty: standard output
};

// `args` without the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

// Runs the report; messages go to `err`, and the result to `out` when no -o names a file.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vestrel::report
