// What the report tests share: a run of vestrel-report in the test's own process, with what it
// wrote, and a text as the JSON writer quotes it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "report/text.h"

namespace vestrel::report {

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

inline RunResult RunWith(const std::vector<std::string>& args,
                         Language language = Language::English) {
    std::ostringstream out;
    std::ostringstream err;
    RunOptions run;
    run.language = language;
    const int code = RunReport(args, out, err, run);
    return {code, out.str(), err.str()};
}

// `text` as the JSON writer quotes it (a Windows path's backslashes doubled).
inline std::string JsonQuoted(const std::string& text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

}  // namespace vestrel::report
