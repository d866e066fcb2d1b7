// The per-datagram path without the window: the event line parser, the tracker handling one
// message against small and large populations, the three finds alone, the intake of one
// datagram, the stamp, the hand-off round trip and one open, write and close of the file.
// bench/README.md says how to read the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/sender_format_hint.h"
#include "monitor/event_log_file.h"
#include "monitor/event_parser.h"
#include "monitor/local_stamp.h"
#include "monitor/roaming_tracker.h"
#include "syslog/local_clock.h"
#include "syslog/main_thread_handoff.h"
#include "syslog/syslog_message.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;

// A directory of its own under the temporary directory, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vestrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string Mac(long long n) {
    char text[32];
    std::snprintf(text, sizeof text, "02:1A:%02X:%02X:%02X:%02X", int(n >> 24 & 0xFF),
                  int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF));
    return text;
}

std::string Point(long long n) { return "AP-" + std::to_string(n); }

std::string Connect(const std::string& mac, const std::string& point) {
    return "<30>Dec 22 04:21:07 " + point + " " + mac + "@wlan1: connected, signal strength -63";
}

std::string Disconnect(const std::string& mac, const std::string& point) {
    return "<30>Dec 22 04:21:07 " + point + " " + mac + "@wlan1: disconnected, extensive data loss";
}

// What else an access point logs: none of these is a client registration.
const std::vector<std::string> kOtherLines = {
    "<30>Dec 22 04:21:07 AP-17 dhcp1 assigned 10.0.0.17 to 02:1A:2B:3C:4D:5E",
    "<29>Dec 22 04:21:07 AP-17 system,info,account user admin logged in from 10.0.0.2 via ssh",
    "<30>Dec 22 04:21:07 AP-17 02:1A:2B:3C:4D:5E@wlan1: reassociating",
    "<28>Dec 22 04:21:07 AP-17 interface,warning ether1 link down",
};

void ReportPerItem(benchmark::State& state, const char* name = "per_item") {
    state.SetItemsProcessed(state.iterations());
    state.counters[name] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- the parser ----------------------------------------------------------------------------

void ParseRecognised(benchmark::State& state) {
    std::vector<std::string> lines;
    for (int i = 0; i < 64; ++i) {
        lines.push_back(i % 2 ? Connect(Mac(i), Point(i % 50)) : Disconnect(Mac(i), Point(i % 50)));
    }
    WirelessEvent event;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseEventLine(lines[i++ & 63], event));
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, "per_line");
}

void ParseUnrecognised(benchmark::State& state) {
    WirelessEvent event;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseEventLine(kOtherLines[i++ & 3], event));
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, "per_line");
}

// --- the tracker ---------------------------------------------------------------------------

// A tracker whose KnownClients and ConnectedClients hold `clients` entries and PointNames 50,
// filled straight into the lists (a million events through the file would take minutes).
struct Population {
    explicit Population(long long clients)
        : tracker(&std::chrono::system_clock::now, (dir.Path() / "Mikrotik.txt").string()) {
        for (long long p = 0; p < 50; ++p) tracker.PointNames.Append(Point(p));
        for (long long c = 0; c < clients; ++c) {
            std::string mac = Mac(c);
            tracker.KnownClients.Append(mac);
            tracker.ConnectedClients.Append(mac);
            tracker.ClientPoints.Append(Point(c % 50));
        }
    }
    ScratchDir dir;
    RoamingTracker tracker;
};

// The newest client leaves one point and joins the next, one message per iteration: three
// finds, an append or a delete at the end, the event line, the file.
void TrackerMessage(benchmark::State& state) {
    const long long clients = state.range(0);
    Population population(clients);
    const std::string mac = Mac(clients - 1);
    const std::string messages[2] = {Disconnect(mac, Point(7)), Connect(mac, Point(8))};
    std::size_t i = 0;
    for (auto _ : state) population.tracker.HandleMessage(messages[i++ & 1]);
    ReportPerItem(state, "per_message");
}

// The same with a client in the middle of the connected list, so each disconnect deletes there.
void TrackerRoamMiddle(benchmark::State& state) {
    const long long clients = state.range(0);
    Population population(clients);
    std::size_t i = 0;
    std::vector<std::string> macs;
    for (long long k = 0; k < 1000; ++k) macs.push_back(Mac(clients / 2 + k % (clients / 4 + 1)));
    for (auto _ : state) {
        const std::string& mac = macs[(i / 2) % macs.size()];
        population.tracker.HandleMessage(i & 1 ? Connect(mac, Point(8))
                                               : Disconnect(mac, Point(7)));
        ++i;
    }
    ReportPerItem(state, "per_message");
}

// The three finds of one event alone, for a client picked at random from the population.
void TrackerFinds(benchmark::State& state) {
    const long long clients = state.range(0);
    Population population(clients);
    std::mt19937_64 random(42);
    std::vector<std::string> macs;
    for (int k = 0; k < 4096; ++k) macs.push_back(Mac(static_cast<long long>(random() % clients)));
    const std::string point = Point(33);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& mac = macs[i++ & 4095];
        benchmark::DoNotOptimize(population.tracker.ConnectedClients.Find(mac));
        benchmark::DoNotOptimize(population.tracker.PointNames.Find(point));
        benchmark::DoNotOptimize(population.tracker.KnownClients.Find(mac));
    }
    ReportPerItem(state, "per_event");
}

// The stamp of one event in the user's formats.
void Stamp(benchmark::State& state) {
    LocalStamp stamp;
    stamp.ReadUserFormats();
    for (auto _ : state) benchmark::DoNotOptimize(stamp.Format(std::chrono::system_clock::now()));
    ReportPerItem(state);
}

// --- the intake ----------------------------------------------------------------------------

void Intake(benchmark::State& state) {
    const std::string datagram = Disconnect(Mac(1234), Point(17));
    for (auto _ : state) {
        TSysLogMessage message = MakeSysLogMessage(datagram, "127.0.0.1", LocalNow());
        benchmark::DoNotOptimize(message.RawText.data());
    }
    ReportPerItem(state, "per_datagram");
}

// The look at each message for the senders' notices, beside the tracker in every delivery: a
// well-set point's client lines (read again by the parser while kinds are left to tell), and
// lines without "@" (one byte search). 64 senders, none of them ever told anything.
void SenderHint(benchmark::State& state) {
    const bool clientLines = state.range(0) != 0;
    std::vector<TSysLogMessage> messages;
    for (int i = 0; i < 64; ++i) {
        const std::string text = clientLines ? (i % 2 ? Connect(Mac(i), Point(i % 50))
                                                      : Disconnect(Mac(i), Point(i % 50)))
                                             : kOtherLines[i % 2 ? 1 : 3];
        messages.push_back(MakeSysLogMessage(text, "10.0.0." + std::to_string(i), LocalNow()));
    }
    SenderFormatHint hint(NoticeLanguage::English);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hint.Observe(messages[i++ & 63]).size());
    }
    ReportPerItem(state, "per_message");
}

// --- the hand-off and the file ------------------------------------------------------------

// A thread that keeps calling RunOnMainThread with an empty call while the benchmark's thread,
// standing in for the main thread, runs the queue each time the wake hook pokes its eventfd (the
// way the window's loop is woken), or looks for calls without sleeping (as in a burst).
class HandOffPair {
public:
    HandOffPair() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::runtime_error("eventfd failed");
        SetMainThreadWakeHook([fd = wake_] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
        });
        peer_ = std::thread([this] {
            std::function<void()> call = [this] { ++calls_; };
            while (!stop_.load(std::memory_order_relaxed)) RunOnMainThread(call);
            ended_.store(true);
            WakeMainThreadWaiters();
        });
    }
    ~HandOffPair() {
        stop_.store(true);
        RunQueuedCallsUntil([this] { return ended_.load(); });
        peer_.join();
        SetMainThreadWakeHook(nullptr);
        ::close(wake_);
    }
    HandOffPair(const HandOffPair&) = delete;
    HandOffPair& operator=(const HandOffPair&) = delete;

    // Runs queued calls until at least one more has run.
    void RunOne(bool awake) {
        const std::uint64_t before = calls_;
        while (!RunQueuedCalls() || calls_ == before) {
            if (awake) continue;
            pollfd wait{wake_, POLLIN, 0};
            ::poll(&wait, 1, 1000);
            std::uint64_t count;
            [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
        }
    }

    std::uint64_t Calls() const { return calls_; }

private:
    int wake_ = -1;
    std::uint64_t calls_ = 0;  // main thread only
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::thread peer_;
};

// An iteration runs at least one call and may run several that came meanwhile, so the time
// per call is the wall time over the calls that ran.
void HandOffRoundTrip(benchmark::State& state) {
    HandOffPair pair;
    const bool awake = state.range(0) != 0;
    const std::uint64_t before = pair.Calls();
    for (auto _ : state) pair.RunOne(awake);
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(pair.Calls() - before),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 75 bytes and CR LF, about what a connect line with its stamp takes.
constexpr std::string_view kLine =
    "12/22/26 04:21:07 ID 02:1A:2B:3C:4D:5E connected to AP-Hall-0017 ............\r\n";

// The bare open, lock, write and close of one line.
void OpenWriteClose(benchmark::State& state) {
    ScratchDir dir;
    const std::string file = (dir.Path() / "Mikrotik.txt").string();
    const bool lock = state.range(0) != 0;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (lock) ::flock(fd, LOCK_EX | LOCK_NB);
        [[maybe_unused]] const ssize_t n = ::write(fd, kLine.data(), kLine.size());
        ::close(fd);
    }
    ReportPerItem(state, "per_line");
}

// The program's own file handling for one line: the bare three calls plus its lock and checks.
void EventLogFileLine(benchmark::State& state) {
    ScratchDir dir;
    const std::string file = (dir.Path() / "Mikrotik.txt").string();
    const std::string line =
        "12/22/26 04:21:07 ID 02:1A:2B:3C:4D:5E connected to AP-Hall-0017 ............\r\n";
    EventLogFile log;
    for (auto _ : state) {
        log.Open(file);
        log.Write(line);
        log.Close();
    }
    ReportPerItem(state, "per_line");
}

// Three repetitions of each, shown as their min, median and max.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(3)
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(ParseRecognised)->Apply(Repeated);
BENCHMARK(ParseUnrecognised)->Apply(Repeated);
BENCHMARK(TrackerMessage)
    ->ArgName("clients")
    ->Arg(10)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Apply(Repeated);
BENCHMARK(TrackerRoamMiddle)
    ->ArgName("clients")
    ->Arg(10)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Apply(Repeated);
BENCHMARK(TrackerFinds)->ArgName("clients")->Arg(10)->Arg(10'000)->Arg(1'000'000)->Apply(Repeated);
BENCHMARK(Stamp)->Apply(Repeated);
BENCHMARK(Intake)->Apply(Repeated);
BENCHMARK(SenderHint)->ArgName("client_lines")->Arg(0)->Arg(1)->Apply(Repeated);
BENCHMARK(HandOffRoundTrip)->ArgName("awake")->Arg(0)->Arg(1)->UseRealTime()->Apply(Repeated);
BENCHMARK(OpenWriteClose)->ArgName("lock")->Arg(0)->Arg(1)->Apply(Repeated);
BENCHMARK(EventLogFileLine)->Apply(Repeated);

}  // namespace
}  // namespace vestrel

BENCHMARK_MAIN();
