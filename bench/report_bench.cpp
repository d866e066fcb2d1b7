// vestrel-report on large event log files (bench/README.md, "Roam report"): the sample site's
// file of 1,000,000 lines (2,000 clients over about two weeks), read and drawn in this process
// with the memory it takes, and the program itself run on it. The same for 100,000 lines
// and for 1,000,000 lines of 200 clients show what memory follows: clients, not lines. Linux only
// (/proc for the memory).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/html_page.h"
#include "report/json_output.h"
#include "tests/report/sample_log.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vestrel::bench {
namespace {

struct Sample {
    std::size_t lines;
    std::size_t clients;
};

// The files are made once, on first use, and removed at the end of the run.
const std::string& SampleFile(const Sample& s) {
    static testing::TempDir dir;
    static std::map<std::pair<std::size_t, std::size_t>, std::string> files;
    auto [it, added] = files.try_emplace({s.lines, s.clients});
    if (added) {
        it->second = dir.File("Mikrotik-" + std::to_string(s.lines) + "-" +
                              std::to_string(s.clients) + ".txt");
        testing::SampleOptions options;
        options.lines = s.lines;
        options.clients = s.clients;
        testing::WriteSampleLog(it->second, options);
    }
    return it->second;
}

Sample SampleOf(const benchmark::State& state) {
    return {static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))};
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Both readings, the figures and the page (and the JSON), without the process around them; and
// how far the resident memory rose above where it stood before (the peak is reset first).
void BM_ReportInProcess(benchmark::State& state) {
    const std::string& file = SampleFile(SampleOf(state));
    std::size_t bytes = 0;
    std::int64_t events = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        // What earlier runs freed goes back first, or the run would reuse it unseen.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKiB("VmRSS");
        const report::Figures f = report::ReadFigures(file);
        const std::string page = report::RenderPage(f, "Mikrotik.txt");
        const std::string json = report::FiguresJson(f);
        benchmark::DoNotOptimize(page.data());
        bytes = page.size();
        events = f.events;
        growthKiB = StatusKiB("VmHWM") - before;
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024;
    state.counters["page_KiB"] = static_cast<double>(bytes) / 1024;
}

// The program as a user runs it, from start to the page on disk. (Its peak memory cannot be had
// from here: a spawned child's maximum resident size starts from its parent's.)
void BM_ReportProgram(benchmark::State& state) {
    const std::string& file = SampleFile(SampleOf(state));
    const std::string out = file + ".html";
    std::vector<std::string> argv = {VESTREL_REPORT, file, "-o", out};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("cannot start vestrel-report");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vestrel-report failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1'000'000, 2000})->Args({100'000, 2000})->Args({1'000'000, 200});
    b->ArgNames({"lines", "clients"});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    b->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
    b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ReportInProcess)->Apply(Sizes);
BENCHMARK(BM_ReportProgram)->Apply(Sizes)->UseManualTime();

}  // namespace
}  // namespace vestrel::bench

BENCHMARK_MAIN();
