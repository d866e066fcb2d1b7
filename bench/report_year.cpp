// Writes a year of daily event log files as logrotate leaves them, for the roam report's speed on
// many files: `report_year DIR [DAYS [CLIENTS [POINTS]]]` generates DAYS days of the sample site
// from 2026-01-01 (tests/report/sample_log.h: the same CLIENTS devices all year; POINTS, when
// given, makes it a campus of that many points in buildings of 14) and cuts the history
// at each midnight into DIR/Mikrotik.txt-YYYYMMDD; the caller compresses them
// (bench/README.md, "Roam report").
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "report/stamp.h"
#include "tests/report/sample_log.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_year DIR [DAYS [CLIENTS [POINTS]]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    vestrel::testing::SampleOptions o;
    o.days = argc > 2 ? std::atoi(argv[2]) : 365;
    o.clients = static_cast<std::size_t>(argc > 3 ? std::atoi(argv[3]) : 2000);
    o.points = static_cast<std::size_t>(argc > 4 ? std::atoi(argv[4]) : 0);
    o.start = vestrel::report::FromCivil(2026, 1, 1);
    const std::string whole = dir + "/year.txt";
    const std::size_t lines = vestrel::testing::WriteSampleLog(whole, o);
    // "01.01.2026 5:20:38 ...": a new file at each new date; a line of a day already cut stays in
    // the file it follows, as a rotation at midnight leaves it.
    std::ifstream in(whole, std::ios::binary);
    std::ofstream out;
    std::string line;
    std::string day;
    int files = 0;
    while (std::getline(in, line)) {
        const std::string date = line.substr(0, 10);
        const std::string sortable = date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
        if (sortable > day) {
            day = sortable;
            out.close();
            out.open(dir + "/Mikrotik.txt-" + day, std::ios::binary);
            ++files;
        }
        out << line << '\n';
    }
    out.close();
    std::remove(whole.c_str());
    std::printf("%d files, %zu lines\n", files, lines);
    return 0;
}
