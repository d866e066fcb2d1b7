// Writes a year of daily event log files as logrotate leaves them, for the roam report's speed
// on many files: report_year DIR [DAYS [CLIENTS]] writes DIR/Mikrotik.txt-YYYYMMDD, one generated
// day of the sample site each (tests/report/sample_log.h), consecutive from 2026-01-01; the
// caller compresses them (bench/report_year.sh).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/stamp.h"
#include "tests/report/sample_log.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_year DIR [DAYS [CLIENTS]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int days = argc > 2 ? std::atoi(argv[2]) : 365;
    const auto clients = static_cast<std::size_t>(argc > 3 ? std::atoi(argv[3]) : 2000);
    std::size_t lines = 0;
    for (int day = 0; day < days; ++day) {
        vestrel::testing::SampleOptions o;
        o.clients = clients;
        o.days = 1;
        o.seed = 1000 + static_cast<std::uint64_t>(day);
        o.start = vestrel::report::FromCivil(2026, 1, 1) + day * 86400LL;
        const auto c = vestrel::report::ToCivil(o.start);
        char name[64];
        std::snprintf(name, sizeof name, "/Mikrotik.txt-%04d%02d%02d", c.year, c.month, c.day);
        lines += vestrel::testing::WriteSampleLog(dir + name, o);
    }
    std::printf("%d files, %zu lines\n", days, lines);
    return 0;
}
