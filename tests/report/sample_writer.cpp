// Writes a sample event log file for measuring the report at a size (README, "The roam report"):
//   report_sample_writer OUT LINES CLIENTS [POINTS] [--incidents]
// POINTS 0 (the default) is the eleven-point sample site; more, a campus of that many points.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/report/sample_log.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT LINES CLIENTS [POINTS] [--incidents]\n", argv[0]);
        return 2;
    }
    vestrel::testing::SampleOptions options;
    options.lines = std::strtoull(argv[2], nullptr, 10);
    options.clients = std::strtoull(argv[3], nullptr, 10);
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) == "--incidents") {
            options.incidents = true;
        } else {
            options.points = std::strtoull(argv[i], nullptr, 10);
        }
    }
    try {
        const std::size_t lines = vestrel::testing::WriteSampleLog(argv[1], options);
        std::printf("%llu lines\n", static_cast<unsigned long long>(lines));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
