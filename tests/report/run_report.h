// What the report tests share: a run of vestrel-report in the test's own process, with what it
// wrote; the figures of an event log file's bytes and one point of them; a text as the JSON
// writer quotes it.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "report/figures.h"
#include "report/text.h"
#include "tests/support/temp_dir.h"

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

// The figures of `bytes` as the file Mikrotik.txt in `dir`.
inline Figures ReadFileBytes(const testing::TempDir& dir, const std::string& bytes,
                             const ReportOptions& options = {}) {
    const std::string path = dir.File("Mikrotik.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return ReadFigures(path, options);
}

// The figures of `lines`, each ended as Vestrel's file ends it.
inline Figures ReadFileLines(const testing::TempDir& dir, const std::vector<std::string>& lines,
                             const ReportOptions& options = {}) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return ReadFileBytes(dir, bytes, options);
}

// The figures of the point `name`; throws when there is none.
inline const PointFigures& PointNamed(const Figures& f, const std::string& name) {
    for (const PointFigures& p : f.points) {
        if (p.name == name) return p;
    }
    throw std::logic_error("no point " + name);
}

// `text` as the JSON writer quotes it (a Windows path's backslashes doubled).
inline std::string JsonQuoted(const std::string& text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

}  // namespace vestrel::report
