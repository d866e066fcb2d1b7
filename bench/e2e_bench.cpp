// The real program end to end, in a private network namespace: access-point lines from a paced
// sender to 127.0.0.1:514, everything measured from what reaches "Mikrotik.txt" and in what
// order. Also measures the floor in this process. Usage: e2e_bench [--quick] [--help].
// Everything it starts it also stops; all traffic stays inside its own namespace.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/floor.h"
#include "tests/support/private_network.h"
#include "tests/support/program_runner.h"

namespace vestrel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string program = VESTREL_PROGRAM;
    std::string preload = VESTREL_DEFAULT_RCVBUF;
    std::vector<double> rates = {10'000, 20'000, 30'000, 40'000, 50'000, 60'000};
    double stepSeconds = 10;
    double latencySeconds = 10;
    long long memoryEvents = 1'000'000;
    double memoryRate = 20'000;
    double idleSeconds = 10;
    std::vector<long long> bursts = {1'000, 5'000, 20'000};
};

std::vector<double> ParseList(const std::string& text) {
    std::vector<double> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stod(item));
    return values;
}

void Usage() {
    std::puts(
        "e2e_bench [--quick] [--rates=R1,R2,...] [--step-seconds=S] [--latency-seconds=S]\n"
        "          [--memory-events=N] [--memory-rate=R] [--idle-seconds=S] [--bursts=N1,N2,...]\n"
        "          [--program=PATH]\n"
        "Rates are recognised events a second (a tenth more datagrams carry other lines).\n"
        "--quick: rates 10000,30000,50000 at 2 s, latency 3 s, 100000 memory events, idle 5 s.");
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        if (arg == "--quick") {
            options.rates = {10'000, 30'000, 50'000};
            options.stepSeconds = 2;
            options.latencySeconds = 3;
            options.memoryEvents = 100'000;
            options.idleSeconds = 5;
        } else if (const char* v = value("--rates=")) {
            options.rates = ParseList(v);
        } else if (const char* v = value("--step-seconds=")) {
            options.stepSeconds = std::stod(v);
        } else if (const char* v = value("--latency-seconds=")) {
            options.latencySeconds = std::stod(v);
        } else if (const char* v = value("--memory-events=")) {
            options.memoryEvents = std::stoll(v);
        } else if (const char* v = value("--memory-rate=")) {
            options.memoryRate = std::stod(v);
        } else if (const char* v = value("--idle-seconds=")) {
            options.idleSeconds = std::stod(v);
        } else if (const char* v = value("--bursts=")) {
            options.bursts.clear();
            for (double b : ParseList(v)) options.bursts.push_back(static_cast<long long>(b));
        } else if (const char* v = value("--program=")) {
            options.program = v;
        } else {
            Usage();
            return false;
        }
    }
    return true;
}

// --- traffic -------------------------------------------------------------------------------

// The eight reason phrases and none: disconnects name one of them, or nothing.
const char* const kReasons[] = {
    "",
    ", too weak signal",
    ", sending station leaving",
    ", key exchange timeout",
    ", key exchange failed",
    ", request to disconnect",
    ", disabling",
    ", access-list changed",
    ", extensive data loss",
};

const char* const kOtherLines[] = {
    "<30>Dec 22 04:21:07 AP-17 dhcp1 assigned 10.0.0.17 to 02:1A:2B:3C:4D:5E",
    "<29>Dec 22 04:21:07 AP-17 system,info,account user admin logged in from 10.0.0.2 via ssh",
    "<30>Dec 22 04:21:07 AP-17 02:1A:2B:3C:4D:5E@wlan1: reassociating",
    "<28>Dec 22 04:21:07 AP-17 interface,warning ether1 link down",
};

// Each event's sequence number rides in the letter case of its point name: "AP07-abcd...x" with
// letter k in capitals when bit k is set. The tracker compares names with letter case ignored,
// so the program still sees 50 points, while the file keeps each message's own text.
constexpr int kSequenceBits = 24;

std::string PointText(int point, long long sequence) {
    char text[8 + kSequenceBits];
    std::snprintf(text, 8, "AP%02d-", point);
    std::string out = text;
    for (int k = 0; k < kSequenceBits; ++k) {
        const char letter = static_cast<char>('a' + k);
        out.push_back((sequence >> k & 1) ? static_cast<char>(letter - 32) : letter);
    }
    return out;
}

// The sequence number of a line of the file, or -1 for a line that carries none.
long long SequenceOf(std::string_view line) {
    const std::size_t at = line.find("AP");
    if (at == std::string_view::npos || line.size() < at + 5 + kSequenceBits) return -1;
    long long sequence = 0;
    for (int k = 0; k < kSequenceBits; ++k) {
        const char c = line[at + 5 + k];
        if (c >= 'A' && c <= 'Z') sequence |= 1LL << k;
    }
    return sequence;
}

// A site of `clients` clients and `points` access points: clients connect, roam (a disconnect
// from one point and a connect to another), and leave with a reason; every tenth datagram, when
// asked for, is another kind of line.
class Site {
public:
    Site(int clients, int points, bool otherLines)
        : at_(clients, -1), points_(points), other_(otherLines), random_(20261222) {}

    // The next datagram; `sequence` is its event's number, or -1 for another kind of line.
    std::string Next(long long& sequence) {
        if (other_ && ++count_ % 10 == 0) {
            sequence = -1;
            return kOtherLines[random_() % 4];
        }
        sequence = next_++;
        if (roaming_ >= 0) {  // the connect half of a roam
            const int client = std::exchange(roaming_, -1);
            at_[client] = static_cast<int>(random_() % points_);
            return Line(client, at_[client], "connected", "", sequence);
        }
        const int client = static_cast<int>(random_() % at_.size());
        if (at_[client] < 0) {
            at_[client] = static_cast<int>(random_() % points_);
            return Line(client, at_[client], "connected", ", signal strength -63", sequence);
        }
        const int from = std::exchange(at_[client], -1);
        if (random_() % 2 == 0) roaming_ = client;
        return Line(client, from, "disconnected", kReasons[random_() % 9], sequence);
    }

    long long Events() const { return next_; }

private:
    static std::string Line(int client, int point, const char* action, const char* tail,
                            long long sequence) {
        char mac[24];
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02X:%02X", client >> 8 & 0xFF, client & 0xFF);
        return std::string("<30>Dec 22 04:21:07 ") + PointText(point, sequence) + " " + mac +
               "@wlan1: " + action + tail;
    }

    std::vector<int> at_;  // point of each client, -1 when not connected
    int points_;
    bool other_;
    std::mt19937_64 random_;
    long long next_ = 0;
    long long count_ = 0;
    int roaming_ = -1;
};

class Sender {
public:
    Sender() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(514);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            std::perror("sender socket");
            std::exit(2);
        }
    }
    ~Sender() { close(fd_); }
    void Send(const std::string& bytes) const {
        [[maybe_unused]] const auto n = send(fd_, bytes.data(), bytes.size(), 0);
    }

private:
    int fd_ = -1;
};

// --- reading the file ----------------------------------------------------------------------

// Follows "Mikrotik.txt" from another thread with a tight read loop and notes when each
// sequence number arrives, and whether the numbers come in order.
class FileTail {
public:
    FileTail(fs::path file, long long expected)
        : file_(std::move(file)),
          arrival_(static_cast<std::size_t>(expected), Clock::time_point{}) {
        thread_ = std::thread([this] { Run(); });
    }
    ~FileTail() { Stop(); }

    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long long Received() const { return received_.load(); }
    long long OutOfOrder() const { return outOfOrder_; }                         // after Stop
    long long Lines() const { return lines_; }                                   // after Stop
    const std::vector<Clock::time_point>& Arrivals() const { return arrival_; }  // after Stop
    Clock::time_point First() const { return first_; }
    Clock::time_point Last() const { return last_; }

    // Until `expected` events are in, or nothing has come for `quiet`.
    void WaitForAll(long long expected, std::chrono::milliseconds quiet = 1500ms) const {
        long long seen = Received();
        auto since = Clock::now();
        while (seen < expected) {
            std::this_thread::sleep_for(2ms);
            const long long now = Received();
            if (now != seen) {
                seen = now;
                since = Clock::now();
            } else if (Clock::now() - since > quiet) {
                return;
            }
        }
    }

private:
    void Run() {
        int fd = -1;
        std::string pending;
        char buffer[1 << 16];
        long long last = -1;
        while (!stop_.load(std::memory_order_relaxed)) {
            if (fd < 0) {
                fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
            }
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            const auto now = Clock::now();
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                ++lines_;
                const long long sequence =
                    SequenceOf(std::string_view(pending).substr(start, end - start));
                if (sequence < 0 || sequence >= static_cast<long long>(arrival_.size())) continue;
                if (sequence <= last) ++outOfOrder_;
                last = std::max(last, sequence);
                if (arrival_[sequence] == Clock::time_point{}) {
                    arrival_[sequence] = now;
                    if (received_.load(std::memory_order_relaxed) == 0) first_ = now;
                    last_ = now;
                    received_.fetch_add(1, std::memory_order_relaxed);
                }
            }
            pending.erase(0, start);
        }
        if (fd >= 0) close(fd);
    }

    fs::path file_;
    std::vector<Clock::time_point> arrival_;
    std::atomic<long long> received_{0};
    long long outOfOrder_ = 0;
    long long lines_ = 0;
    Clock::time_point first_{}, last_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// --- the program ---------------------------------------------------------------------------

struct TaskTimes {
    double cpuSeconds = 0;   // utime + stime
    long long switches = 0;  // voluntary + involuntary
};

TaskTimes TimesOf(const fs::path& task) {
    TaskTimes times;
    std::ifstream stat(task / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t paren = text.rfind(')');
    if (paren != std::string::npos) {
        std::istringstream fields(text.substr(paren + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        times.cpuSeconds = static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            times.switches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return times;
}

struct ThreadTimes {
    std::string name;
    TaskTimes times;
};

std::vector<ThreadTimes> ThreadsOf(pid_t pid) {
    std::vector<ThreadTimes> threads;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(tasks, error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads.push_back({name + "/" + entry.path().filename().string(), TimesOf(entry.path())});
    }
    std::sort(threads.begin(), threads.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return threads;
}

long long ResidentBytes(pid_t pid) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

struct Program {
    Program(const Options& options, bool defaultBuffer)
        : runner(options.program, dir.Path(),
                 defaultBuffer
                     ? std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "LC_ALL=C",
                                                "LD_PRELOAD=" + options.preload}
                     : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"}) {
        runner.Start();
        if (!runner.WaitUntilListening()) {
            std::fprintf(stderr, "the program did not start listening: %s\n",
                         runner.StandardError().c_str());
            std::exit(2);
        }
        std::this_thread::sleep_for(300ms);  // the window settles
    }
    ~Program() {
        runner.Signal(SIGTERM);
        if (!runner.WaitForExit(60s)) std::fprintf(stderr, "the program did not end\n");
    }
    pid_t Pid() const { return runner.Pid(); }
    fs::path File() const { return runner.EventFile(); }

    testing::TempDir dir;
    testing::ProgramRunner runner;
};

// Sends `events` events from `site`, `rate` datagrams a second (0: back to back).
void SendPaced(Site& site, long long events, double rate, const Sender& sender,
               std::vector<Clock::time_point>* sentAt = nullptr) {
    const auto start = Clock::now();
    const double interval = rate > 0 ? 1e9 / rate : 0;
    for (long long i = 0; site.Events() < events; ++i) {
        if (rate > 0) {
            const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i * interval));
            while (Clock::now() < due) {
            }
        }
        long long sequence;
        const std::string line = site.Next(sequence);
        if (sentAt && sequence >= 0) (*sentAt)[sequence] = Clock::now();
        sender.Send(line);
    }
}

struct RunResult {
    long long events = 0;
    long long received = 0;
    long long outOfOrder = 0;
    double drainNsPerEvent = 0;    // wall time between the first and the last line, per event
    double mainCpuNsPerEvent = 0;  // the main thread's CPU over the run, per event
};

RunResult Run(const Options& options, bool defaultBuffer, long long events, double eventRate,
              bool otherLines) {
    Program program(options, defaultBuffer);
    Site site(5'000, 50, otherLines);
    Sender sender;
    FileTail tail(program.File(), events);
    const fs::path mainTask =
        fs::path("/proc") / std::to_string(program.Pid()) / "task" / std::to_string(program.Pid());
    const TaskTimes before = TimesOf(mainTask);
    SendPaced(site, events, otherLines ? eventRate * 10 / 9 : eventRate, sender);
    tail.WaitForAll(events);
    const TaskTimes after = TimesOf(mainTask);
    tail.Stop();
    RunResult result;
    result.events = events;
    result.received = tail.Received();
    result.outOfOrder = tail.OutOfOrder();
    if (result.received > 1) {
        result.drainNsPerEvent =
            std::chrono::duration<double, std::nano>(tail.Last() - tail.First()).count() /
            static_cast<double>(result.received - 1);
        result.mainCpuNsPerEvent =
            (after.cpuSeconds - before.cpuSeconds) * 1e9 / static_cast<double>(result.received);
    }
    return result;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

int GrantedReceiveBuffer() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int request = 8 * 1024 * 1024, granted = 0;
    socklen_t length = sizeof granted;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    close(fd);
    return granted;
}

int DefaultReceiveBuffer() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    close(fd);
    return size;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    if (const std::string failure = testing::EnterPrivateNetwork("vestrel-bench");
        !failure.empty()) {
        std::fprintf(stderr, "no private network namespace: %s\n", failure.c_str());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("program %s, %u cores\n", options.program.c_str(),
                std::thread::hardware_concurrency());
    std::printf("receive buffer: %d bytes by default, %d granted for the program's 8 MiB request\n",
                DefaultReceiveBuffer(), GrantedReceiveBuffer());

    // The floor, in this process: three rounds each, the median.
    testing::TempDir scratch;
    // While a burst is drained both threads stay awake, so that is the hand-off's floor; the
    // round trip with the main thread woken each time is shown beside it.
    std::vector<double> handOff, wokenHandOff, file;
    for (int round = 0; round < 3; ++round) {
        handOff.push_back(HandOffRoundTripNs(20'000, true));
        wokenHandOff.push_back(HandOffRoundTripNs(20'000, false));
        file.push_back(OpenWriteCloseNs(scratch.Path() / "Mikrotik.txt", 20'000));
    }
    const double floorNs = Median(handOff) + Median(file);
    std::printf(
        "\nfloor: hand-off round trip %.1f us (both threads awake; %.1f us with the main thread"
        " woken) + open/write/close %.1f us = %.1f us (%.0f events/s)\n",
        Median(handOff) / 1e3, Median(wokenHandOff) / 1e3, Median(file) / 1e3, floorNs / 1e3,
        1e9 / floorNs);

    // Idle.
    {
        // The caret of the focused pane blinks for its first ten seconds after the window shows.
        Program program(options, false);
        std::this_thread::sleep_for(11s);
        const auto before = ThreadsOf(program.Pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(options.idleSeconds));
        const auto after = ThreadsOf(program.Pid());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        double cpu = 0;
        long long switches = 0;
        std::printf("\nidle for %.0f s:\n", seconds);
        for (const auto& thread : after) {
            const auto was = std::find_if(before.begin(), before.end(),
                                          [&](const auto& t) { return t.name == thread.name; });
            if (was == before.end()) continue;
            const double c = thread.times.cpuSeconds - was->times.cpuSeconds;
            const long long s = thread.times.switches - was->times.switches;
            cpu += c;
            switches += s;
            std::printf("  thread %-24s %6.1f wakeups/s  %.2f ms CPU/s\n", thread.name.c_str(),
                        s / seconds, c * 1e3 / seconds);
        }
        std::printf(
            "  all threads: %.1f wakeups/s, CPU %.3f%% of one core"
            " (the listener's wait needs 1 wakeup/s): %s\n",
            switches / seconds, cpu * 100 / seconds, Verdict(switches / seconds <= 1.5));
    }

    // Sustained rates.
    std::printf("\nsustained, %.0f s a step, a tenth more datagrams with other lines:\n",
                options.stepSeconds);
    double best = 0;
    for (double rate : options.rates) {
        const auto events = static_cast<long long>(rate * options.stepSeconds);
        const RunResult r = Run(options, false, events, rate, true);
        const bool lossless = r.received == r.events && r.outOfOrder == 0;
        std::printf("  %6.0f events/s: %lld of %lld in the file, %lld out of order%s\n", rate,
                    r.received, r.events, r.outOfOrder, lossless ? "" : "  <- loss");
        if (!lossless) break;
        best = rate;
    }
    std::printf("  highest rate without loss: %.0f events/s (no loss at 30,000: %s)\n", best,
                Verdict(best >= 30'000));

    // Bursts, which is also where the cost per event shows: a back-to-back burst keeps the
    // program busy from its first line to its last.
    std::printf("\nbursts (events that reach the file):\n");
    std::printf("  %-8s %-14s %18s %18s\n", "events", "sent", "enlarged buffer", "default buffer");
    RunResult saturated;
    for (long long burst : options.bursts) {
        for (double rate : {20'000.0, 0.0}) {
            const RunResult enlarged = Run(options, false, burst, rate, false);
            const RunResult plain = Run(options, true, burst, rate, false);
            std::printf("  %-8lld %-14s %11lld%7s %11lld%7s\n", burst,
                        rate > 0 ? "at 20,000/s" : "back to back", enlarged.received,
                        enlarged.outOfOrder ? " (ooo)" : "", plain.received,
                        plain.outOfOrder ? " (ooo)" : "");
            if (rate == 0 && enlarged.received >= saturated.received) saturated = enlarged;
        }
    }
    const double ratio = saturated.drainNsPerEvent / floorNs;
    std::printf(
        "\ncost per event while the program drains a back-to-back burst of %lld: %.1f us"
        " wall (%.0f events/s), main thread CPU %.1f us\n",
        saturated.events, saturated.drainNsPerEvent / 1e3, 1e9 / saturated.drainNsPerEvent,
        saturated.mainCpuNsPerEvent / 1e3);
    std::printf("  = %.2f x the floor (at most 1.5: %s)\n", ratio, Verdict(ratio <= 1.5));

    // Latency.
    {
        Program program(options, false);
        const auto events = static_cast<long long>(1'000 * options.latencySeconds);
        Site site(5'000, 50, false);
        Sender sender;
        FileTail tail(program.File(), events);
        std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(events));
        SendPaced(site, events, 1'000, sender, &sentAt);
        tail.WaitForAll(events);
        tail.Stop();
        std::vector<double> latency;
        for (long long i = 0; i < events; ++i) {
            if (tail.Arrivals()[i] == Clock::time_point{}) continue;
            latency.push_back(
                std::chrono::duration<double, std::micro>(tail.Arrivals()[i] - sentAt[i]).count());
        }
        std::sort(latency.begin(), latency.end());
        const double median = latency[latency.size() / 2];
        const double p99 = latency[latency.size() * 99 / 100];
        std::printf(
            "\nlatency send -> file at 1,000 events/s, %zu events: median %.0f us (< 500:"
            " %s), p99 %.0f us (< 2000: %s), max %.0f us\n",
            latency.size(), median, Verdict(median < 500), p99, Verdict(p99 < 2000),
            latency.back());
    }

    // Resident memory.
    {
        Program program(options, false);
        Site site(5'000, 50, false);
        Sender sender;
        FileTail tail(program.File(), options.memoryEvents);
        const long long before = ResidentBytes(program.Pid());
        SendPaced(site, options.memoryEvents, options.memoryRate, sender);
        tail.WaitForAll(options.memoryEvents);
        tail.Stop();
        std::this_thread::sleep_for(500ms);
        const long long after = ResidentBytes(program.Pid());
        const double perEvent =
            static_cast<double>(after - before) / static_cast<double>(tail.Received());
        std::printf(
            "\nresident memory: %.1f MiB before, %.1f MiB after %lld events (%lld in the"
            " file): %.0f bytes/event (at most 300: %s)\n",
            before / 1048576.0, after / 1048576.0, options.memoryEvents, tail.Received(), perEvent,
            Verdict(perEvent <= 300));
    }
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) { return vestrel::bench::Main(argc, argv); }
