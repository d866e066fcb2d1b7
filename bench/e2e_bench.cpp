// The real program end to end, in a private network namespace, beside the floor: the smallest
// program of the same design (bench/floor.cpp), measured in the same run and the same way.
// Access-point lines go from a sender to 127.0.0.1:514; everything is measured from what
// reaches "Mikrotik.txt", and in what order. Usage: e2e_bench [--quick] [--help].
// Everything it starts it also stops; all traffic stays inside its own namespace.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/private_network.h"
#include "tests/support/process_state.h"
#include "tests/support/program_runner.h"
#include "tests/support/traffic.h"
#include "tests/support/x_display.h"

namespace vestrel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::Datagram;
using testing::PacedSender;
using testing::Site;

// The large site of the measurements away from the desktop: 5,000 clients over 50 points, about a
// hundred clients a point. The scale measurement keeps the 50 points but sets its own client
// counts.
constexpr int kPoints = 50;
constexpr std::uint32_t kSiteClients = 5'000;
// The desktop's trickle: a small site's realistic traffic.
constexpr std::uint32_t kDesktopClients = 200;
// 200 clients over 20 points is about ten clients a point. Both desktop constants also serve the
// stream when it runs on Xvfb, so a profile taken there sees the same traffic as the desktop
// measurement.
constexpr int kDesktopPoints = 20;

// The defaults describe the full run; ParseOptions overwrites single fields, or a group of them
// for --quick. The VESTREL_ macros have to be string literals supplied by the build. Of these
// paths only the program's and the floor's can be changed on the command line. The measurements
// take the options by const reference, and the desktop one copies them to swap in a lever's path.
struct Options {
    std::string program = VESTREL_PROGRAM;
    std::string floor = VESTREL_FLOOR;
    std::string windowless = VESTREL_WINDOWLESS;
    std::string headless = VESTREL_HEADLESS;
    // Earlier builds of the program measured beside it in the desktop measurement: name, path.
    std::vector<std::pair<std::string, std::string>> levers;
    // The library that EnvironmentOf puts into LD_PRELOAD for a launch with stockLimit set, so the
    // measured program itself needs no switch for it.
    std::string stockLimit = VESTREL_STOCK_LIMIT;
    // Used by scale, sustained, bursts, latency, idle and memory. The backlog and the desktop have
    // counts of their own below.
    int repetitions = 3;
    // Counted in datagrams, not events: with one other line in five, 6,000 datagrams make about
    // 4,800 events. The whole batch has to fit into the stopped program's socket buffer, or the
    // repetition is left out.
    long long backlog = 6'000;
    int backlogRepetitions = 5;
    // Counted in events, unlike the backlog itself. Zero skips the warm-up.
    long long backlogWarmUp = 2'000;
    // The first scale with a usable figure becomes the base the later ones are divided by, so the
    // smallest belongs first.
    std::vector<long long> scales = {1'000, 100'000, 1'000'000};
    // Datagrams queued in one repetition, for every scale alike, so that only the number of
    // connected clients differs between the rows.
    long long toggles = 2'000;
    // Keep these ascending: a repetition ends at the first rate that loses or reorders events, and
    // the last whole rate before it counts as the highest.
    std::vector<double> rates = {10'000, 20'000, 30'000, 40'000, 50'000, 60'000};
    double stepSeconds = 5;
    // Events a burst. Each size is run four ways in every repetition, so an added size costs four
    // program starts a repetition.
    std::vector<long long> bursts = {1'000, 5'000, 20'000, 50'000};
    double latencySeconds = 10;
    double desktopSeconds = 10;
    // The first rate is special: only there, and only on the quiet machine, is the window's idle
    // behaviour measured after the traffic.
    std::vector<double> desktopRates = {100, 1'000};
    // Only the exact name "loaded" starts the background work; another name is measured like
    // "quiet" and printed under its own name.
    std::vector<std::string> desktopLoads = {"quiet", "loaded"};
    int desktopRepetitions = 5;
    // Events sent before the desktop figures begin. They are subtracted again from the count of
    // received lines, so a loss here would also show up in the measured part.
    long long desktopWarmUp = 20'000;
    double idleSeconds = 5;
    long long memoryEvents = 1'000'000;
    // Events a second. At the default, a million events take 50 seconds a repetition.
    double memoryRate = 20'000;
    double streamRate = 16'000;
    double streamSeconds = 10;
    // The program stays stopped during this pause and its process id is printed, which leaves time
    // to attach a tool before the drain starts. Zero means no pause and no message.
    double drainDelay = 0;  // seconds between queuing a backlog and letting the program go
    bool streamToFloor = false;
    bool streamOnXvfb = false;
    // Applied only to launches that ask to be pinned, which are those of the queued backlog.
    std::vector<int> cpus;       // the measured program's processors; empty: any
    // Names are compared with the table in Main. "stream" is not in that table and runs only when
    // it is named here.
    std::set<std::string> only;  // the measurements to run; empty: all
};

// Splits at commas and converts each item with std::stod, which throws when an item is not a
// number. An empty item inside the list, as in "1,,2", therefore ends the run, while an empty text
// gives an empty list.
std::vector<double> ParseList(const std::string& text) {
    std::vector<double> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stod(item));
    return values;
}

// Goes through double, so "1e5" is accepted and becomes 100,000, and a fraction is cut off: "2.9"
// gives 2 for an integer type. Whole numbers stay exact up to 2^53.
template <class T>
std::vector<T> ParseListOf(const std::string& text) {
    std::vector<T> values;
    for (double v : ParseList(text)) values.push_back(static_cast<T>(v));
    return values;
}

// Printed for an argument that ParseOptions does not know. --help is such an argument too, so it
// shows this text and ends with exit code 2 as well.
void Usage() {
    std::puts(
        "e2e_bench [--quick] [--repetitions=N] [--only=NAME,...] [--cpus=C1,C2,...]\n"
        "          [--backlog=N] [--backlog-warm-up=N] [--backlog-repetitions=N]\n"
        "          [--scales=N1,...] [--toggles=N] "
        "[--rates=R1,...]\n"
        "          [--step-seconds=S] [--bursts=N1,...] [--latency-seconds=S]\n"
        "          [--desktop-seconds=S] [--desktop-rates=R1,...] [--desktop-warm-up=N]\n"
        "          [--desktop-loads=quiet,loaded] [--desktop-repetitions=N]\n"
        "          [--levers=NAME=PROGRAM,...] (earlier builds measured beside the program)\n"
        "          [--idle-seconds=S]\n"
        "          [--memory-events=N] [--memory-rate=R] [--program=PATH] [--floor=PATH]\n"
        "Measurements (--only): idle, backlog, scale, sustained, bursts, latency, desktop, "
        "memory.\n"
        "Rates are recognised events a second (a tenth more datagrams carry other lines).\n"
        "--cpus pins the programs of the queued backlog, the program and the floor alike (as\n"
        "taskset -c does); the other measurements leave them to the scheduler.\n"
        "--quick: 3 repetitions of shorter runs (scales up to 100,000, rates 10000,30000,50000\n"
        "at 2 s, bursts up to 20,000, latency 3 s, 100,000 memory events).");
}

// Reads the arguments from left to right into `options`, a later one overwriting an earlier one.
// False means that the run must not start. Numbers read with std::stod or std::stoll throw when
// the text is not a number, while the repetition counts go through atoi and are raised to at least
// 1.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the text after `name` when the argument begins with it, otherwise null:
        // "--cpus=2,3" asked for "--cpus=" gives "2,3". The equals sign is part of the name, so
        // "--backlog=" cannot match "--backlog-warm-up=5" and the order of the branches does not
        // matter. The pointer leads into `arg` and is valid only within this turn of the loop.
        const auto value = [&](const char* name) -> const char* {
            const std::size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        // --quick overwrites whatever stood before it: "--rates=5000 --quick" measures the quick
        // rates, "--quick --rates=5000" measures 5,000. The backlog's settings and the general
        // repetition count keep their values.
        if (arg == "--quick") {
            options.scales = {1'000, 100'000};
            options.rates = {10'000, 30'000, 50'000};
            options.stepSeconds = 2;
            options.bursts = {1'000, 5'000, 20'000};
            options.latencySeconds = 3;
            options.desktopSeconds = 5;
            options.desktopRepetitions = 3;
            options.memoryEvents = 100'000;
        } else if (const char* v = value("--repetitions=")) {
            options.repetitions = std::max(1, std::atoi(v));
        } else if (const char* v = value("--only=")) {
            std::stringstream in(v);
            // Adds to the set, so several --only arguments together select the union of their
            // names.
            for (std::string item; std::getline(in, item, ',');) options.only.insert(item);
        } else if (const char* v = value("--cpus=")) {
            options.cpus = ParseListOf<int>(v);
        } else if (const char* v = value("--backlog-repetitions=")) {
            options.backlogRepetitions = std::max(1, std::atoi(v));
        } else if (const char* v = value("--backlog=")) {
            options.backlog = std::stoll(v);
        } else if (const char* v = value("--backlog-warm-up=")) {
            options.backlogWarmUp = std::stoll(v);
        } else if (const char* v = value("--scales=")) {
            options.scales = ParseListOf<long long>(v);
        } else if (const char* v = value("--toggles=")) {
            options.toggles = std::stoll(v);
        } else if (const char* v = value("--rates=")) {
            options.rates = ParseList(v);
        } else if (const char* v = value("--step-seconds=")) {
            options.stepSeconds = std::stod(v);
        } else if (const char* v = value("--bursts=")) {
            options.bursts = ParseListOf<long long>(v);
        } else if (const char* v = value("--latency-seconds=")) {
            options.latencySeconds = std::stod(v);
        } else if (const char* v = value("--desktop-seconds=")) {
            options.desktopSeconds = std::stod(v);
        } else if (const char* v = value("--desktop-rates=")) {
            options.desktopRates = ParseList(v);
        } else if (const char* v = value("--desktop-loads=")) {
            // The default loads go first; otherwise the names given would be measured in addition
            // to them.
            options.desktopLoads.clear();
            std::stringstream in(v);
            for (std::string item; std::getline(in, item, ',');)
                options.desktopLoads.push_back(item);
        } else if (const char* v = value("--levers=")) {
            std::stringstream in(v);
            for (std::string item; std::getline(in, item, ',');) {
                // Splits at the first equals sign, so the path may contain more of them but the
                // name may not. An item without one stops the parsing without the usage text.
                const std::size_t eq = item.find('=');
                if (eq == std::string::npos) return false;
                options.levers.emplace_back(item.substr(0, eq), item.substr(eq + 1));
            }
        } else if (const char* v = value("--desktop-repetitions=")) {
            options.desktopRepetitions = std::max(1, std::atoi(v));
        } else if (const char* v = value("--desktop-warm-up=")) {
            options.desktopWarmUp = std::stoll(v);
        } else if (const char* v = value("--idle-seconds=")) {
            options.idleSeconds = std::stod(v);
        } else if (const char* v = value("--memory-events=")) {
            options.memoryEvents = std::stoll(v);
        } else if (const char* v = value("--memory-rate=")) {
            options.memoryRate = std::stod(v);
        } else if (const char* v = value("--stream-rate=")) {
            options.streamRate = std::stod(v);
        } else if (const char* v = value("--stream-seconds=")) {
            options.streamSeconds = std::stod(v);
        } else if (arg == "--stream-to-floor") {
            options.streamToFloor = true;
        } else if (arg == "--stream-on-xvfb") {
            options.streamOnXvfb = true;
        } else if (const char* v = value("--drain-delay=")) {
            options.drainDelay = std::stod(v);
        } else if (const char* v = value("--program=")) {
            options.program = v;
        } else if (const char* v = value("--floor=")) {
            options.floor = v;
        } else {
            Usage();
            return false;
        }
    }
    return true;
}

// --- figures -------------------------------------------------------------------------------

struct Spread {
    // Stays all zero for a measurement without a single usable value.
    double min = 0, median = 0, max = 0;
};

// Takes its own copy because it sorts. With an even number of values the median is the upper of
// the two middle ones, not their mean: 1, 2, 3, 4 gives index 2, so 3.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// "min / median / max" with `scale` applied and `format` for each.
std::string Show(const Spread& s, double scale = 1, const char* format = "%.1f") {
    char text[128];
    // `format` is pasted in three times and then used as a printf format, so it must hold exactly
    // one conversion for a double. For example, 1000, 2500 and 4000 ns with scale 1e-3 and "%.2f"
    // give "1.00 / 2.50 / 4.00".
    const std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(text, sizeof text, f.c_str(), s.min * scale, s.median * scale, s.max * scale);
    return text;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// --- the programs --------------------------------------------------------------------------

struct Launch {
    // The callers fill this struct by position, as in {floor, false, {}, true} for a pinned
    // backlog launch. A field inserted in the middle would silently shift their values, so new
    // ones belong at the end.
    bool floor = false;       // the floor program instead of Vestrel
    bool stockLimit = false;  // the stock receive buffer limit, no CAP_NET_ADMIN
    std::string display;      // an X server for the window; empty: Qt's offscreen platform
    bool pinned = false;      // on the processors of --cpus
    bool windowless = false;  // the windowless program (bench/windowless.cpp) instead of Vestrel
    bool headless = false;    // Vestrel without its window (bench/headless.cpp)
};

// When more than one flag is set, windowless wins over headless and headless over the floor. The
// result refers into `options`, so it must not outlive them.
const std::string& PathOf(const Options& options, const Launch& launch) {
    if (launch.windowless) return options.windowless;
    if (launch.headless) return options.headless;
    return launch.floor ? options.floor : options.program;
}

std::vector<std::string> EnvironmentOf(const Options& options, const Launch& launch) {
    std::vector<std::string> env;
    // The floor gets neither the locale nor the Qt settings. The other programs do, the windowless
    // one included.
    if (!launch.floor) {
        env.push_back("LC_ALL=C");
        if (launch.display.empty()) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            env.push_back("QT_QPA_PLATFORM=xcb");
            env.push_back("DISPLAY=" + launch.display);
        }
    }
    // Outside the branch above on purpose: the program and the floor have to run under the same
    // limit for the burst columns to be comparable.
    if (launch.stockLimit) env.push_back("LD_PRELOAD=" + options.stockLimit);
    return env;
}

// A fresh program (or floor) in a temporary directory of its own, listening when constructed,
// ended with SIGTERM when destroyed.
class Program {
public:
    // Start and listening are both complete when the constructor returns, so a caller may send at
    // once without losing its first lines. A program that does not come up ends the whole
    // benchmark with code 2, after its own error output has been printed.
    Program(const Options& options, const Launch& launch = {})
        : runner_(PathOf(options, launch), dir_.Path(), EnvironmentOf(options, launch)) {
        // The processors are handed to the runner before Start, so the process is launched with
        // the choice already made.
        if (launch.pinned && !options.cpus.empty()) runner_.PinTo(options.cpus);
        runner_.Start();
        if (!runner_.WaitUntilListening()) {
            std::fprintf(stderr, "%s did not start listening: %s\n",
                         launch.floor ? "the floor" : "the program",
                         runner_.StandardError().c_str());
            std::exit(2);
        }
        if (!launch.floor) std::this_thread::sleep_for(300ms);  // the window settles
    }
    // A SIGTERM to a stopped process stays pending until it is continued, so a measurement that
    // sends SIGSTOP must send SIGCONT before this runs, or the wait lasts its full 60 seconds.
    ~Program() {
        runner_.Signal(SIGTERM);
        if (!runner_.WaitForExit(60s)) std::fprintf(stderr, "a program did not end\n");
    }
    // One object stands for one process; a copy would signal and wait for the same process a
    // second time.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return runner_.Pid(); }
    fs::path File() const { return runner_.EventFile(); }
    std::string StandardError() const { return runner_.StandardError(); }
    void Signal(int signal) const { runner_.Signal(signal); }

private:
    // Declared before the runner because the runner's constructor takes its path. It is also
    // destroyed after the runner, so the directory outlasts the process working in it.
    testing::TempDir dir_;
    testing::ProgramRunner runner_;
};

// --- reading the file ----------------------------------------------------------------------

// Follows "Mikrotik.txt" from a thread of its own and notes when each event's number first
// arrives, and whether the numbers come in order. `tight`: reads again at once when nothing was
// there (for latency); otherwise it naps 50 us, which leaves the processor to the program.
class FileTail {
public:
    // `expected` fixes how many event numbers can be recorded, from 0 to expected - 1; larger ones
    // are ignored. The count must therefore include the warm-up. Where only the number of
    // datagrams is known, it serves as an upper bound.
    FileTail(fs::path file, long long expected, bool tight = false)
        : file_(std::move(file)),
          arrival_(static_cast<std::size_t>(expected), Clock::time_point{}),
          tight_(tight) {
        // Started in the constructor's body, when all members exist, including the atomics
        // declared further down that Run uses.
        thread_ = std::thread([this] { Run(); });
    }
    ~FileTail() { Stop(); }

    void Stop() {
        stop_.store(true);
        // joinable() is false after the first join, so the destructor may call this again after an
        // explicit Stop.
        if (thread_.joinable()) thread_.join();
    }
    // The acquire here pairs with the release in Run: whoever sees a count also sees the arrival
    // times written before it. Each number counts once, however often its line appears.
    long long Received() const { return received_.load(std::memory_order_acquire); }
    long long OutOfOrder() const { return outOfOrder_.load(); }
    // Valid for a number once Received() has counted it.
    Clock::time_point Arrival(long long sequence) const {
        // There is no bounds check: the number must lie below the `expected` given to the
        // constructor. A default time point means that the event has not arrived.
        return arrival_[static_cast<std::size_t>(sequence)];
    }

    // Until `expected` events are in, or nothing has come for `quiet`.
    void WaitForAll(long long expected, std::chrono::milliseconds quiet = 1500ms) const {
        // Returns nothing either way, so callers compare Received() with what they sent. The quiet
        // period restarts with each new event, which lets a slow but steady program take as long
        // as it needs. Bursts, where losses are expected, pass a shorter period so that they do
        // not wait long for lines that will not come.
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
        // Holds the beginning of a line whose end has not been read yet. A read can stop anywhere,
        // even between the two bytes of the line ending.
        std::string pending;
        std::vector<char> buffer(1 << 16);
        long long last = -1;
        while (!stop_.load(std::memory_order_relaxed)) {
            // Tried again on each pass until it succeeds, since the file may not exist yet when
            // the tail starts.
            if (fd < 0) fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd < 0 ? 0 : ::read(fd, buffer.data(), buffer.size());
            // A read at the end of the file returns 0 and is simply repeated, which is how lines
            // appended later are found without reopening the file.
            if (n <= 0) {
                if (!tight_) std::this_thread::sleep_for(50us);
                continue;
            }
            // Taken once for the whole read, so lines that arrive in the same chunk share one
            // time. A drain's first and last line are told apart only if they come in different
            // reads.
            const auto now = Clock::now();
            pending.append(buffer.data(), static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                const long long sequence =
                    testing::SequenceOf(std::string_view(pending).substr(start, end - start));
                // Lines that carry no event number, or one beyond the expected range, are stepped
                // over. `continue` still runs the loop's increment, so the search moves on past
                // the line.
                if (sequence < 0 || sequence >= static_cast<long long>(arrival_.size())) continue;
                // Compared with the highest number so far, not with the previous line: 5, 3, 4, 6
                // counts two, for 3 and for 4. A repeated number counts here as well, though not
                // as received.
                if (sequence <= last) outOfOrder_.fetch_add(1);
                last = std::max(last, sequence);
                if (arrival_[static_cast<std::size_t>(sequence)] == Clock::time_point{}) {
                    // The time is stored before the counter goes up with release order. The other
                    // way round, a reader could see the count and still find an empty time.
                    arrival_[static_cast<std::size_t>(sequence)] = now;
                    received_.fetch_add(1, std::memory_order_release);
                }
            }
            // Removes the finished lines in one step after the loop; erasing line by line would
            // move the rest of the buffer each time.
            pending.erase(0, start);
        }
        if (fd >= 0) ::close(fd);
    }

    fs::path file_;
    // Indexed by event number, written only by the tail's thread, and never resized after
    // construction, so readers can index it while the tail is running.
    std::vector<Clock::time_point> arrival_;
    bool tight_;
    std::atomic<long long> received_{0};
    std::atomic<long long> outOfOrder_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// --- sending -------------------------------------------------------------------------------

using Generator = std::function<Datagram(long long& sequence)>;

// Sends datagrams from `next` until it has made `events` events in all, `rate` datagrams a
// second (0: back to back). `sentAt` receives each event's moment of sending.
void SendPaced(const Generator& next, const Site& site, long long events, double rate,
               PacedSender& sender, std::vector<Clock::time_point>* sentAt = nullptr) {
    const auto start = Clock::now();
    // In nanoseconds: a rate of 10,000 gives 100,000 ns between datagrams.
    const double interval = rate > 0 ? 1e9 / rate : 0;
    // `i` counts datagrams while the end is decided by events, so lines of other kinds use up
    // slots in the schedule without bringing the end nearer.
    for (long long i = 0; site.Events() < events; ++i) {
        if (rate > 0) {
            // Each moment is computed from the start and not from the previous datagram, so a
            // delay does not add up. At 10,000 a second, datagram 5 is due at 500 us; a sender
            // that falls behind sends without waiting until it has caught up.
            const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i * interval));
            // Spins instead of sleeping, because a sleep can overshoot by more than the interval
            // at these rates. It occupies a processor, which is why the desktop measurement has a
            // sender of its own.
            while (Clock::now() < due) {
            }
        }
        long long sequence;
        const Datagram datagram = next(sequence);
        // Taken directly before the send, so the latency excludes the making of the datagram but
        // includes the send call. The vector must have room for every event number; other lines
        // have a negative one.
        if (sentAt && sequence >= 0) (*sentAt)[static_cast<std::size_t>(sequence)] = Clock::now();
        sender.SendNow(datagram.bytes);
    }
}

// --- the queued backlog --------------------------------------------------------------------

struct Drain {
    long long events = 0;    // sent
    long long received = 0;  // in the file
    double nsPerEvent = 0;   // from the first line to the last, per event
    // CPU time of the thread whose id equals the process id, divided by the events received. Both
    // CPU figures stay zero when fewer than two events arrived.
    double mainCpuNsPerEvent = 0;
    double processCpuNsPerEvent = 0;
    bool queuedWhole = true;  // the socket took every datagram while the program was stopped
};

// Stops the program, queues `datagrams` datagrams from `next` in its socket, lets it go on and
// times its drain from the first line to the last.
Drain MeasureDrain(const Options& options, const Program& program, const FileTail& tail,
                   const Site& site, const Generator& next, long long datagrams) {
    // The signal only requests the stop. Queuing must wait until each thread has really stopped,
    // or the program would already take some of the datagrams and the measured backlog would be
    // shorter.
    program.Signal(SIGSTOP);
    while (!testing::AllThreadsStopped(program.Pid())) std::this_thread::sleep_for(1ms);
    // The counter keeps growing over the socket's life, so only its change during the queuing
    // tells whether this backlog fitted.
    const std::uint64_t dropsBefore = testing::ReadSocketState().drops;
    // Event numbers continue from the warm-up and earlier drains, so this backlog owns the range
    // from `first` up to, but not including, `end`.
    const long long first = site.Events();
    {
        PacedSender sender;
        for (long long i = 0; i < datagrams; ++i) {
            long long sequence;
            sender.SendNow(next(sequence).bytes);
        }
    }
    // The difference counts events only, while `datagrams` also includes the other lines.
    const long long end = site.Events();
    Drain drain;
    drain.events = end - first;
    // Read while the program is still stopped, so a change can only come from the queuing above.
    drain.queuedWhole = testing::ReadSocketState().drops == dropsBefore;
    const pid_t pid = program.Pid();
    if (options.drainDelay > 0) {
        std::printf("  (process %d drains in %.0f s)\n", pid, options.drainDelay);
        std::this_thread::sleep_for(std::chrono::duration<double>(options.drainDelay));
    }
    // Read before SIGCONT and again after the last line. The CPU figures therefore also hold what
    // the program does in the waiting time after its last line, unlike the time per event.
    const testing::TaskTimes mainBefore = testing::ReadTaskTimes(pid, pid);
    const testing::TaskTimes processBefore = testing::ReadProcessTimes(pid);
    const long long receivedBefore = tail.Received();
    program.Signal(SIGCONT);
    // When everything arrives this returns within milliseconds of the last line. After a loss it
    // gives up a second after the last new event.
    tail.WaitForAll(receivedBefore + drain.events, 1000ms);
    const testing::TaskTimes mainAfter = testing::ReadTaskTimes(pid, pid);
    const testing::TaskTimes processAfter = testing::ReadProcessTimes(pid);

    // Start values at opposite ends, so that the first arrival found replaces both.
    Clock::time_point firstLine = Clock::time_point::max(), lastLine{};
    for (long long s = first; s < end; ++s) {
        const Clock::time_point at = tail.Arrival(s);
        if (at == Clock::time_point{}) continue;
        ++drain.received;
        firstLine = std::min(firstLine, at);
        lastLine = std::max(lastLine, at);
    }
    if (drain.received > 1) {
        const double n = static_cast<double>(drain.received);
        // n lines have n - 1 gaps between them: 4,800 lines over 9.598 ms make 9,598,000 / 4,799 =
        // 2,000 ns. CPU time is divided by n instead, because the work on the first event is
        // included in it.
        drain.nsPerEvent =
            std::chrono::duration<double, std::nano>(lastLine - firstLine).count() / (n - 1);
        drain.mainCpuNsPerEvent = (mainAfter.cpuSeconds - mainBefore.cpuSeconds) * 1e9 / n;
        drain.processCpuNsPerEvent = (processAfter.cpuSeconds - processBefore.cpuSeconds) * 1e9 / n;
    }
    return drain;
}

// A fresh program and a fresh site each time: the same backlog of a day's traffic, 80 % events.
// Both first take the same warm-up of a day's traffic, paced so that nothing is lost, as a
// program that has run for a while has.
Drain BacklogOnce(const Options& options, bool floor) {
    // The fields are floor, stockLimit, display and pinned: both programs run offscreen, with the
    // raised buffer, on the same processors.
    Program program(options, Launch{floor, false, {}, true});
    Site site(kSiteClients, kPoints);
    // An upper bound, since the backlog is counted in datagrams and a fifth of them carry no
    // event.
    FileTail tail(program.File(), options.backlogWarmUp + options.backlog);
    const auto next = [&](long long& sequence) { return site.Next(sequence, 5); };
    if (options.backlogWarmUp > 0) {
        PacedSender sender;
        while (site.Events() < options.backlogWarmUp) {
            long long sequence;
            // A failed send ends the warm-up early. The wait below uses the number of events
            // really made, not the number planned.
            if (!sender.Send(next(sequence).bytes)) break;
        }
        // First the socket has to be emptied, then the file has to catch up. Lines left from the
        // warm-up would otherwise be drained and charged together with the backlog.
        sender.WaitUntilTaken();
        tail.WaitForAll(site.Events());
    }
    return MeasureDrain(options, program, tail, site, next, options.backlog);
}

void MeasureBacklog(const Options& options) {
    std::printf(
        "\nqueued backlog: %lld datagrams (80 %% events) queued while the receiver is stopped,"
        " after %lld events of warm-up; time from the first line to the last; the program and"
        " the floor alternate:\n",
        options.backlog, options.backlogWarmUp);
    std::vector<double> program, floor, mainCpu, processCpu, floorCpu, ratios;
    // Program and floor run directly after one another in each repetition, so a slow spell of the
    // machine is likely to touch both halves of a pair.
    for (int rep = 0; rep < options.backlogRepetitions; ++rep) {
        const Drain p = BacklogOnce(options, false);
        const Drain f = BacklogOnce(options, true);
        std::printf(
            "  #%d  program %.2f us/event (%lld of %lld%s; main thread CPU %.2f us, process %.2f"
            " us)   floor %.2f us/event (%lld of %lld%s; CPU %.2f us)\n",
            rep + 1, p.nsPerEvent / 1e3, p.received, p.events, p.queuedWhole ? "" : ", dropped",
            p.mainCpuNsPerEvent / 1e3, p.processCpuNsPerEvent / 1e3, f.nsPerEvent / 1e3, f.received,
            f.events, f.queuedWhole ? "" : ", dropped", f.processCpuNsPerEvent / 1e3);
        // A figure from a run that lost events would flatter the drain.
        if (p.received != p.events || f.received != f.events || !p.queuedWhole || !f.queuedWhole) {
            std::printf("      (repetition left out: events lost)\n");
            continue;
        }
        program.push_back(p.nsPerEvent);
        floor.push_back(f.nsPerEvent);
        mainCpu.push_back(p.mainCpuNsPerEvent);
        processCpu.push_back(p.processCpuNsPerEvent);
        floorCpu.push_back(f.processCpuNsPerEvent);
        // The quotient within one pair. The vectors grow together, so an index means the same
        // repetition in each.
        ratios.push_back(p.nsPerEvent / f.nsPerEvent);
    }
    if (program.empty()) {
        std::printf("  no repetition without loss: MISSED\n");
        return;
    }
    // `fs` is the floor's spread here and hides the namespace alias of the same name for the rest
    // of the function.
    const Spread ps = SpreadOf(program), fs = SpreadOf(floor), rs = SpreadOf(ratios);
    // Nanoseconds become microseconds through the scale 1e-3, and the rate is the reciprocal: a
    // median of 2,500 ns shows as 2.50 us and 400,000 events/s.
    std::printf("  program us/event (min / median / max): %s   (%.0f events/s at the median)\n",
                Show(ps, 1e-3, "%.2f").c_str(), 1e9 / ps.median);
    std::printf("  floor   us/event (min / median / max): %s   (%.0f events/s at the median)\n",
                Show(fs, 1e-3, "%.2f").c_str(), 1e9 / fs.median);
    std::printf("  program CPU us/event: main thread %s, process %s; floor process %s\n",
                Show(SpreadOf(mainCpu), 1e-3, "%.2f").c_str(),
                Show(SpreadOf(processCpu), 1e-3, "%.2f").c_str(),
                Show(SpreadOf(floorCpu), 1e-3, "%.2f").c_str());
    // The quotient of the medians decides the verdict; it can differ from the median of the pairs.
    // With programs 3, 4, 5 and floors 2, 2, 4 the medians give 4 / 2 = 2, while the pairs 1.5, 2
    // and 1.25 have the median 1.5.
    const double ratio = ps.median / fs.median;
    std::printf("  program / floor: %.2f at the medians, %s pair by pair (at most 1.5: %s)\n",
                ratio, Show(rs, 1, "%.2f").c_str(), Verdict(ratio <= 1.5));
}

// --- scale ---------------------------------------------------------------------------------

// `clients` clients connected, then queued bursts of roams: each a random client leaving
// (deleted from the middle of the connected lists) and coming back (appended).
void MeasureScale(const Options& options) {
    std::printf(
        "\nscale: %lld queued roams (half of them deletes in the middle of the connected"
        " lists) with N clients connected; us/event min / median / max:\n",
        options.toggles);
    std::vector<std::pair<long long, double>> medians;
    for (long long clients : options.scales) {
        // One program serves all repetitions of a scale, because connecting a million clients
        // again for each would take far longer than the drains. A client that roams comes back, so
        // the lists keep their size.
        Program program(options);
        Site site(static_cast<std::uint32_t>(clients), kPoints);
        // Room for the connections plus all repetitions; the event numbers run on from one drain
        // to the next.
        const long long total = clients + options.toggles * options.repetitions;
        FileTail tail(program.File(), total);
        const auto populateStart = Clock::now();
        {
            PacedSender sender;
            for (long long i = 0; i < clients; ++i) {
                long long sequence;
                // Sent with Send rather than SendNow, as in the other warm-ups: here every
                // connection should arrive, and the time taken is only reported, not judged.
                if (!sender.Send(site.ConnectNext(sequence).bytes)) break;
            }
            sender.WaitUntilTaken(120s);
        }
        // The drains may begin only when the connections are in the file; MeasureDrain counts what
        // arrives from then on.
        tail.WaitForAll(clients);
        const double populateSeconds =
            std::chrono::duration<double>(Clock::now() - populateStart).count();
        std::vector<double> perEvent;
        std::string lost;
        for (int rep = 0; rep < options.repetitions; ++rep) {
            const Drain d = MeasureDrain(
                options, program, tail, site,
                [&](long long& sequence) { return site.Roam(sequence); }, options.toggles);
            // A repetition that lost events or overflowed the socket is named at the end of the
            // row and adds no time, as it had less work to do.
            if (d.received != d.events || !d.queuedWhole) {
                lost += " #" + std::to_string(rep + 1) + " lost " +
                        std::to_string(d.events - d.received);
                continue;
            }
            perEvent.push_back(d.nsPerEvent);
        }
        const Spread s = SpreadOf(perEvent);
        std::printf("  %9lld clients: %s us/event (connected in %.1f s)%s\n", clients,
                    Show(s, 1e-3, "%.2f").c_str(), populateSeconds,
                    lost.empty() ? "" : (" left out:" + lost).c_str());
        // A scale without a usable repetition is dropped here, so that its zero median cannot
        // become the base or a flattering ratio.
        if (!perEvent.empty()) medians.emplace_back(clients, s.median);
    }
    if (medians.size() >= 2) {
        const double base = medians.front().second;
        for (std::size_t i = 1; i < medians.size(); ++i) {
            const double ratio = medians[i].second / base;
            // The limit is looser for a million clients: three times the base, against twice below
            // that. With medians of 2.0 us at 1,000 clients and 3.6 us at 100,000 the ratio is
            // 1.80 and the goal is met.
            const double goal = medians[i].first >= 1'000'000 ? 3 : 2;
            std::printf("  %lld / %lld clients: %.2f (at most %.0f: %s)\n", medians[i].first,
                        medians.front().first, ratio, goal, Verdict(ratio <= goal));
        }
    }
}

// --- sustained rates -----------------------------------------------------------------------

struct Run {
    long long events = 0;
    long long received = 0;
    // How many lines came with a number not above the highest before them. The sustained
    // measurement treats one such line like a loss.
    long long outOfOrder = 0;
};

// A fresh program and `events` events of a day's traffic at `eventRate`; `otherEvery` > 0 mixes
// another kind of line into every so many datagrams.
Run RunTraffic(const Options& options, const Launch& launch, long long events, double eventRate,
               int otherEvery, std::chrono::milliseconds quiet = 1500ms) {
    Program program(options, launch);
    Site site(kSiteClients, kPoints);
    PacedSender sender;
    // Declared after the program, so it is destroyed first: its thread has ended before the
    // program is stopped and the directory goes away.
    FileTail tail(program.File(), events);
    // Raises the datagram rate so that the events alone reach `eventRate`. With one other line in
    // ten, 30,000 events need 30,000 * 10 / 9 = 33,333 datagrams a second. An `otherEvery` of 1
    // would divide by zero; callers pass 0 or 10.
    const double datagramRate =
        otherEvery > 0 ? eventRate * otherEvery / (otherEvery - 1) : eventRate;
    SendPaced([&](long long& sequence) { return site.Next(sequence, otherEvery); }, site, events,
              datagramRate, sender);
    tail.WaitForAll(events, quiet);
    // `received` can be smaller than `events`: the wait also ends when nothing more comes, and the
    // caller decides what a loss means.
    return Run{events, tail.Received(), tail.OutOfOrder()};
}

void MeasureSustained(const Options& options) {
    std::printf("\nsustained, %.0f s a step, a tenth more datagrams with other lines:\n",
                options.stepSeconds);
    std::vector<double> best;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        // Stays 0 when even the first rate is not whole, and that zero enters the spread like
        // another result.
        double highest = 0;
        std::string steps;
        for (double rate : options.rates) {
            // The step is defined by its number of events, so 30,000 a second for 5 seconds is
            // 150,000 events, each step with a fresh program.
            const auto events = static_cast<long long>(rate * options.stepSeconds);
            const Run r = RunTraffic(options, {}, events, rate, 10);
            const bool whole = r.received == r.events && r.outOfOrder == 0;
            char step[96];
            std::snprintf(
                step, sizeof step, " %.0f:%s", rate,
                whole ? "whole" : ("lost " + std::to_string(r.events - r.received)).c_str());
            steps += step;
            // Higher rates are not tried after a failure; a later success would make the highest
            // rate without loss ambiguous.
            if (!whole) break;
            highest = rate;
        }
        std::printf("  #%d%s\n", rep + 1, steps.c_str());
        best.push_back(highest);
    }
    // The median repetition is judged, so with three repetitions a single bad one does not miss
    // the goal by itself.
    const Spread s = SpreadOf(best);
    std::printf("  highest rate without loss, events/s: %s (at least 30,000: %s)\n",
                Show(s, 1, "%.0f").c_str(), Verdict(s.median >= 30'000));
}

// --- bursts --------------------------------------------------------------------------------

void MeasureBursts(const Options& options) {
    std::printf(
        "\nbursts sent back to back, events that reach the file (min / median / max of %d);"
        " stock limit: net.core.rmem_max 212,992 and no CAP_NET_ADMIN, raised: 8 MiB granted:\n",
        options.repetitions);
    std::printf("  %-8s %-24s %-24s %-24s %-24s\n", "events", "program, stock", "floor, stock",
                "program, raised", "floor, raised");
    for (long long burst : options.bursts) {
        // The order of the two inner loops fills these columns and has to match the heading: stock
        // before raised, and within each the program before the floor.
        std::vector<double> kept[4];
        for (int rep = 0; rep < options.repetitions; ++rep) {
            int column = 0;
            for (bool stock : {true, false}) {
                for (bool floor : {false, true}) {
                    // Rate 0 sends back to back and `otherEvery` 0 adds no other lines, so the
                    // burst consists of events only. Losses are the result here, not a reason to
                    // leave the run out.
                    const Run r = RunTraffic(options, Launch{floor, stock, {}}, burst, 0, 0, 600ms);
                    kept[column++].push_back(static_cast<double>(r.received));
                }
            }
        }
        std::printf("  %-8lld", burst);
        for (const auto& k : kept) std::printf(" %-24s", Show(SpreadOf(k), 1, "%.0f").c_str());
        std::printf("\n");
    }
}

// --- latency -------------------------------------------------------------------------------

void MeasureLatency(const Options& options) {
    std::printf("\nlatency send -> file at 1,000 events/s, %.0f s a run, us:\n",
                options.latencySeconds);
    std::vector<double> medians, p99s;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        Program program(options);
        const auto events = static_cast<long long>(1'000 * options.latencySeconds);
        Site site(kSiteClients, kPoints);
        PacedSender sender;
        // The tight tail spins at the end of the file. The usual nap of 50 us would be added to a
        // latency that is itself measured in microseconds.
        FileTail tail(program.File(), events, true);
        // Indexed by event number like the tail's arrival times, so both ends of an event are
        // found under the same index.
        std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(events));
        SendPaced([&](long long& sequence) { return site.Next(sequence); }, site, events, 1'000,
                  sender, &sentAt);
        tail.WaitForAll(events);
        std::vector<double> latency;
        for (long long i = 0; i < events && i < tail.Received(); ++i) {
            const Clock::time_point at = tail.Arrival(i);
            if (at == Clock::time_point{}) continue;
            // Sending and arrival are read from the same steady clock in the same process, so the
            // difference needs no correction. It includes the time until the tail has seen the
            // line.
            latency.push_back(
                std::chrono::duration<double, std::micro>(at - sentAt[static_cast<std::size_t>(i)])
                    .count());
        }
        if (latency.empty()) continue;
        std::sort(latency.begin(), latency.end());
        medians.push_back(latency[latency.size() / 2]);
        // The value at 99 % of the sorted list: of 10,000 latencies that is index 9,900, which
        // leaves 99 larger positions above it.
        p99s.push_back(latency[latency.size() * 99 / 100]);
        std::printf("  #%d  %zu events: median %.0f, p99 %.0f, max %.0f\n", rep + 1, latency.size(),
                    medians.back(), p99s.back(), latency.back());
    }
    const Spread m = SpreadOf(medians), p = SpreadOf(p99s);
    std::printf("  median %s (< 500: %s), p99 %s (< 2000: %s)\n", Show(m, 1, "%.0f").c_str(),
                Verdict(m.median < 500), Show(p, 1, "%.0f").c_str(), Verdict(p.median < 2000));
}

// --- idle and the desktop ------------------------------------------------------------------

struct Idle {
    double wakeupsPerSecond = 0;
    // CPU seconds per second of waiting, so 0.01 is one percent. Several busy threads together can
    // exceed 1.
    double cpuShare = 0;  // of one core
    std::string threads;
};

// The program's threads over `seconds` while nothing arrives.
Idle MeasureIdleOf(pid_t pid, double seconds) {
    const auto before = testing::ReadThreadTimes(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = testing::ReadThreadTimes(pid);
    // The sleep may last longer than asked, so the figures are divided by the time that really
    // passed.
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    Idle idle;
    double cpu = 0;
    long long switches = 0;
    for (const testing::ThreadTimes& thread : after) {
        // Threads are matched by name between the two readings. One that appeared during the wait
        // has no earlier reading to subtract and is left out.
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const auto& t) { return t.name == thread.name; });
        if (was == before.end()) continue;
        const long long s = thread.times.switches - was->times.switches;
        cpu += thread.times.cpuSeconds - was->times.cpuSeconds;
        switches += s;
        // Only threads that woke are listed by name, which shows at once who is responsible for
        // the wake-ups.
        if (s > 0) {
            char text[96];
            std::snprintf(text, sizeof text, " %s %.1f/s", thread.name.c_str(), s / took);
            idle.threads += text;
        }
    }
    idle.wakeupsPerSecond = static_cast<double>(switches) / took;
    idle.cpuShare = cpu / took;
    return idle;
}

void MeasureIdle(const Options& options) {
    std::printf("\nidle (offscreen), %.0f s after the caret has stopped blinking:\n",
                options.idleSeconds);
    std::vector<double> wakeups, cpu;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        Program program(options);
        // The caret of the focused pane blinks for its first ten seconds after the window shows.
        std::this_thread::sleep_for(11s);
        // The eleven seconds before this come on top of the constructor's own wait, so the
        // blinking caret is not counted as idle work.
        const Idle idle = MeasureIdleOf(program.Pid(), options.idleSeconds);
        std::printf("  #%d  %.1f wakeups/s:%s\n", rep + 1, idle.wakeupsPerSecond,
                    idle.threads.c_str());
        wakeups.push_back(idle.wakeupsPerSecond);
        cpu.push_back(idle.cpuShare);
    }
    const Spread w = SpreadOf(wakeups);
    // The limit of 1.5 leaves half a wake-up a second above the one the listener needs. It applies
    // to the median of all repetitions.
    std::printf(
        "  wakeups/s of all threads %s, CPU %s %% of a core (the listener's wait needs 1/s:"
        " %s)\n",
        Show(w).c_str(), Show(SpreadOf(cpu), 100, "%.3f").c_str(), Verdict(w.median <= 1.5));
}

// --- the desktop at a trickle, beside the windowless program ------------------------------

// Every thread of a process, sampled every 50 ms from /proc/<pid>/task: CPU time from
// schedstat (nanoseconds, unlike stat's 10 ms ticks) and voluntary context switches (each one
// a sleep, so a wake-up to come). A thread that ends between two samples keeps what the last one
// saw of it; Qt's pooled threads live 30 s past their last work, so they are all seen, and
// counted apart.
class ThreadSampler {
public:
    explicit ThreadSampler(pid_t pid) : pid_(pid) {
        // Sampled once before the thread starts, so the threads alive at construction are recorded
        // even if one ends within the first 50 ms.
        Sample();
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                std::this_thread::sleep_for(50ms);
                Sample();
            }
        });
    }
    ~ThreadSampler() {
        // The thread looks at the flag once a turn, so the join can take a sleep of 50 ms and one
        // sample.
        stop_.store(true);
        thread_.join();
    }

    struct Totals {
        double cpuSeconds = 0;
        long long wakeups = 0;
        // By thread id: "comm" and voluntary switches.
        std::map<long, std::pair<std::string, long long>> wakeupsByThread;
        std::map<long, double> cpuSecondsByThread;
    };
    // All threads' totals as last sampled (sampled once more now).
    Totals Now() {
        // Must come before the lock: Sample takes the same mutex, which is not recursive. The
        // mutex keeps the totals consistent while the background thread goes on sampling.
        Sample();
        const std::lock_guard lock(mutex_);
        Totals totals;
        // Threads that have ended are still in the map, so the totals do not fall when one exits
        // and the difference of two calls keeps its work.
        for (const auto& [tid, t] : threads_) {
            totals.cpuSeconds += static_cast<double>(t.runNs) / 1e9;
            totals.wakeups += t.voluntary;
            totals.wakeupsByThread[tid] = {t.name, t.voluntary};
            totals.cpuSecondsByThread[tid] = static_cast<double>(t.runNs) / 1e9;
        }
        return totals;
    }
    // How many of Qt's pooled threads have been seen since the sampler started.
    int PooledThreadsSeen() {
        const std::lock_guard lock(mutex_);
        int n = 0;
        // The name has 15 characters, the most the kernel keeps for a thread, so it can be
        // compared whole.
        for (const auto& [tid, t] : threads_) n += t.name == "Thread (pooled)";
        return n;
    }

private:
    struct Thread {
        std::string name;
        long long runNs = 0;
        long long voluntary = 0;
    };

    void Sample() {
        // Each entry of this directory is named after a thread id, which is parsed back below and
        // used as the key.
        const fs::path tasks = fs::path("/proc") / std::to_string(pid_) / "task";
        std::error_code error;
        // With the error code, a process that has already gone gives an empty loop here instead of
        // an exception when the directory is opened.
        for (const auto& entry : fs::directory_iterator(tasks, error)) {
            Thread t;
            std::ifstream comm(entry.path() / "comm");
            std::getline(comm, t.name);
            std::ifstream schedstat(entry.path() / "schedstat");
            // The first number in schedstat is the time spent on a processor in nanoseconds.
            // Without it the entry is skipped before the map is touched, so the last good sample
            // of the thread stays.
            if (!(schedstat >> t.runNs)) continue;  // ended meanwhile
            std::ifstream status(entry.path() / "status");
            for (std::string line; std::getline(status, line);) {
                // The match has to be at the start of the line, since
                // "nonvoluntary_ctxt_switches:" contains the same text.
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                    t.voluntary = std::stoll(line.substr(line.find(':') + 1));
                }
            }
            const long tid = std::stol(entry.path().filename().string());
            // Held only for the update, not for the slow reading of /proc.
            const std::lock_guard lock(mutex_);
            threads_[tid] = t;
        }
    }

    pid_t pid_;
    std::mutex mutex_;
    std::map<long, Thread> threads_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Other work on every processor but one, for the loaded measurements: stress-ng, as long as
// the object lives.
class Load {
public:
    explicit Load(bool on) {
        if (!on) return;
        // Leaves one processor free: eight give seven workers. A machine with a single processor
        // still gets one worker, so it is loaded too.
        const unsigned others = std::max(1u, std::thread::hardware_concurrency() - 1);
        pid_ = fork();
        if (pid_ == 0) {
            const std::string workers = std::to_string(others);
            execlp("stress-ng", "stress-ng", "--cpu", workers.c_str(), "--quiet", nullptr);
            // Reached only when stress-ng could not be started. _exit ends the child without
            // running the parent's exit handlers or flushing its copied output buffers.
            _exit(127);
        }
        std::this_thread::sleep_for(1s);  // its workers are up
    }
    ~Load() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the child, so that it does not remain as a zombie and its work is over before
        // the next load level is measured.
        waitpid(pid_, &status, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

struct Trickle {
    long long events = 0;
    long long received = 0;
    // The CPU and wake-up figures are differences over the measured part, divided by the events
    // that arrived in it; the warm-up is not included.
    double cpuNsPerEvent = 0;
    double wakeupsPerEvent = 0;
    double serverNsPerEvent = 0;  // the X server's, for the window
    double mainNsPerEvent = 0;    // the main thread's own
    int pooledThreads = 0;        // Qt's pooled threads seen from the start to the end
    std::string wakeupsByThread;
    // Negative means not measured, because zero is a possible result; IdleNote and the summary
    // both test for it.
    double idleWakeupsPerSecond = -1;  // afterwards, when measured
};

// ", then idle N/s" for a figure measured (not negative).
std::string IdleNote(double wakeupsPerSecond) {
    if (wakeupsPerSecond < 0) return "";
    char text[64];
    std::snprintf(text, sizeof text, ", then idle %.2f wake-ups/s", wakeupsPerSecond);
    return text;
}

// Sends `events` events from `site` at `rate` a second, sleeping between them (a spinning
// sender would take a processor from the loaded measurement's program).
void SendTrickle(Site& site, long long events, double rate, PacedSender& sender) {
    const auto start = Clock::now();
    const double interval = 1e9 / rate;
    for (long long i = 0; site.Events() < events; ++i) {
        // Each moment is counted from the start, as in SendPaced, so a late wake-up does not shift
        // the ones after it. At 100 events a second they are 10 ms apart.
        std::this_thread::sleep_until(
            start + std::chrono::nanoseconds(static_cast<long long>(i * interval)));
        long long sequence;
        sender.SendNow(site.Next(sequence).bytes);
    }
}

// The programs of the desktop measurement.
enum class Desktop {
    Window,      // Vestrel with its window on a fresh Xvfb
    Headless,    // Vestrel without its window: the same receiver, hand-off and tracker
    Windowless,  // what a user would write without a window: one thread
};

// One fresh program: a day's warm-up, a rest, then `rate` events a second for --desktop-seconds.
Trickle TrickleOnce(const Options& options, Desktop kind, double rate, bool idleAfter) {
    const bool window = kind == Desktop::Window;
    // Declared first and so destroyed last: the program with its window ends before the X server
    // it is connected to.
    std::optional<testing::XDisplay> x;
    if (window) {
        x.emplace(1280, 1024);
        if (!x->Started()) {
            std::printf("  Xvfb could not start: not measured\n");
            std::exit(2);
        }
    }
    Launch launch;
    if (window) launch.display = x->Name();
    launch.windowless = kind == Desktop::Windowless;
    launch.headless = kind == Desktop::Headless;
    Program program(options, launch);
    // Runs through the warm-up as well, so that short-lived pooled threads from that time are
    // counted too. It is destroyed before the program is ended.
    ThreadSampler sampler(program.Pid());
    const auto events = static_cast<long long>(rate * options.desktopSeconds);
    Site site(kDesktopClients, kDesktopPoints);
    PacedSender sender;
    // Covers the warm-up and the measured events, because the numbering does not start again
    // between them.
    FileTail tail(program.File(), options.desktopWarmUp + events);
    // A program that has been up for a while: its lists hold a day's worth of lines.
    for (long long i = 0; i < options.desktopWarmUp; ++i) {
        long long sequence;
        if (!sender.Send(site.Next(sequence).bytes)) break;
    }
    sender.WaitUntilTaken();
    tail.WaitForAll(options.desktopWarmUp);
    // The caret stops blinking ten seconds after the window shows; the last frames are in.
    std::this_thread::sleep_for(window ? 11s : 1s);
    const ThreadSampler::Totals before = sampler.Now();
    const testing::TaskTimes serverBefore =
        x ? testing::ReadProcessTimes(x->ServerPid()) : testing::TaskTimes{};
    // The target includes the warm-up: the site counts its events from the beginning, so passing
    // `events` alone would send too few or none.
    SendTrickle(site, options.desktopWarmUp + events, rate, sender);
    tail.WaitForAll(options.desktopWarmUp + events);
    // Waits after the last line in the file, because the window may still be drawing it, and that
    // CPU time belongs to the event.
    std::this_thread::sleep_for(300ms);  // the last frame
    const ThreadSampler::Totals after = sampler.Now();
    const testing::TaskTimes serverAfter =
        x ? testing::ReadProcessTimes(x->ServerPid()) : testing::TaskTimes{};

    Trickle t;
    t.events = events;
    t.received = tail.Received() - options.desktopWarmUp;
    // At least 1, so that a run in which nothing arrived gives finite numbers. The caller leaves
    // such a run out anyway.
    const double n = static_cast<double>(std::max<long long>(1, t.received));
    t.cpuNsPerEvent = (after.cpuSeconds - before.cpuSeconds) * 1e9 / n;
    t.wakeupsPerEvent = static_cast<double>(after.wakeups - before.wakeups) / n;
    // Without an X server both readings are empty and the difference is 0.
    t.serverNsPerEvent = (serverAfter.cpuSeconds - serverBefore.cpuSeconds) * 1e9 / n;
    // On Linux the main thread's id equals the process id, so the process id serves as the key.
    if (const auto main = after.cpuSecondsByThread.find(program.Pid());
        main != after.cpuSecondsByThread.end()) {
        const auto was = before.cpuSecondsByThread.find(program.Pid());
        const double earlier = was == before.cpuSecondsByThread.end() ? 0 : was->second;
        t.mainNsPerEvent = (main->second - earlier) * 1e9 / n;
    }
    for (const auto& [tid, thread] : after.wakeupsByThread) {
        const auto& [name, wakeups] = thread;
        const auto was = before.wakeupsByThread.find(tid);
        // A thread that was not there at the first reading began at zero, so all its wake-ups fall
        // into the measured time.
        const long long earlier = was == before.wakeupsByThread.end() ? 0 : was->second.second;
        if (wakeups - earlier <= 0) continue;
        char text[96];
        std::snprintf(text, sizeof text, " %s %.2f", name.c_str(),
                      static_cast<double>(wakeups - earlier) / n);
        t.wakeupsByThread += text;
    }
    if (idleAfter) {
        std::this_thread::sleep_for(1s);
        // Uses the same program after its traffic, so it shows whether the window comes to rest
        // again with full lists, where the idle measurement looks at an empty one.
        t.idleWakeupsPerSecond = MeasureIdleOf(program.Pid(), options.idleSeconds).wakeupsPerSecond;
    }
    // Read last, so that threads started during the idle measurement are counted as well.
    t.pooledThreads = sampler.PooledThreadsSeen();
    return t;
}

// The window on Xvfb against the windowless program, alternating, fresh programs each time, at
// each rate, on a quiet machine and with every other processor busy: CPU an event of all
// threads, wake-ups an event, and their ratios.
void MeasureDesktop(const Options& options) {
    std::printf(
        "\ndesktop: Vestrel's window on Xvfb beside the windowless program and Vestrel without its"
        " window, alternating;"
        " %u clients over %d points, %lld events of warm-up, then each rate for %.0f s;"
        " CPU of all threads (schedstat), wake-ups = voluntary context switches of all threads:\n",
        kDesktopClients, kDesktopPoints, options.desktopWarmUp, options.desktopSeconds);
    for (const std::string& loadName : options.desktopLoads) {
        const bool loaded = loadName == "loaded";
        // Lives for one turn of the outer loop: the background work runs through all rates of this
        // load and ends before the next one begins.
        const Load load(loaded);
        for (const double rate : options.desktopRates) {
            std::printf("  %s, %.0f events/s (load average %.2f):\n", loadName.c_str(), rate,
                        testing::LoadAverage());
            // [0] the window, [1] the windowless program, [2] Vestrel without its window.
            std::vector<double> cpu[3], wakeups[3], ratios, ownRatios, server, idle, mainCpu;
            // One inner vector for each lever, at the same index as in options.levers.
            std::vector<std::vector<double>> leverCpu(options.levers.size()),
                leverWakeups(options.levers.size()), leverRatios(options.levers.size()),
                leverMain(options.levers.size());
            int pooled = 0;
            bool whole = true;
            for (int rep = 0; rep < options.desktopRepetitions; ++rep) {
                // The idle part lengthens the run, so it is done for one rate only, and not under
                // load.
                const bool idleAfter = !loaded && rate == options.desktopRates.front();
                const Trickle w = TrickleOnce(options, Desktop::Window, rate, idleAfter);
                const Trickle b = TrickleOnce(options, Desktop::Windowless, rate, false);
                const Trickle h = TrickleOnce(options, Desktop::Headless, rate, false);
                for (std::size_t l = 0; l < options.levers.size(); ++l) {
                    // Only the program path changes in the copy. The earlier build gets the same
                    // display size, traffic and warm-up as the current one.
                    Options earlier = options;
                    earlier.program = options.levers[l].second;
                    const Trickle e = TrickleOnce(earlier, Desktop::Window, rate, false);
                    std::printf(
                        "        %s %lld of %lld: %.0f us/event (main thread %.0f), %.2f"
                        " wake-ups/event (%s), pooled threads %d\n",
                        options.levers[l].first.c_str(), e.received, e.events,
                        e.cpuNsPerEvent / 1e3, e.mainNsPerEvent / 1e3, e.wakeupsPerEvent,
                        e.wakeupsByThread.c_str() + 1, e.pooledThreads);
                    // A lever is compared with the windowless run of the same repetition, so both
                    // must be complete. A loss in the current window or headless run does not
                    // discard it.
                    if (e.received != e.events || b.received != b.events) continue;
                    leverCpu[l].push_back(e.cpuNsPerEvent);
                    leverMain[l].push_back(e.mainNsPerEvent);
                    leverWakeups[l].push_back(e.wakeupsPerEvent);
                    leverRatios[l].push_back(e.cpuNsPerEvent / b.cpuNsPerEvent);
                }
                std::printf(
                    "    #%d  window %lld of %lld: %.0f us/event (main thread %.0f), %.2f"
                    " wake-ups/event (%s), X server %.0f us/event, pooled threads %d%s\n"
                    "        windowless %lld of %lld: %.0f us/event, %.2f wake-ups/event (%s)\n"
                    "        headless %lld of %lld: %.0f us/event (main thread %.0f), %.2f"
                    " wake-ups/event (%s)\n",
                    rep + 1, w.received, w.events, w.cpuNsPerEvent / 1e3, w.mainNsPerEvent / 1e3,
                    w.wakeupsPerEvent, w.wakeupsByThread.c_str() + 1, w.serverNsPerEvent / 1e3,
                    w.pooledThreads, IdleNote(w.idleWakeupsPerSecond).c_str(), b.received, b.events,
                    b.cpuNsPerEvent / 1e3, b.wakeupsPerEvent, b.wakeupsByThread.c_str() + 1,
                    h.received, h.events, h.cpuNsPerEvent / 1e3, h.mainNsPerEvent / 1e3,
                    h.wakeupsPerEvent, h.wakeupsByThread.c_str() + 1);
                // Taken before the check for losses: a pooled thread counts even in a repetition
                // whose times are not used.
                pooled = std::max(pooled, w.pooledThreads);
                // A figure from a run that lost events would flatter the program.
                if (w.received != w.events || b.received != b.events || h.received != h.events) {
                    std::printf("        (repetition left out: events lost)\n");
                    whole = false;
                    continue;
                }
                cpu[0].push_back(w.cpuNsPerEvent);
                cpu[1].push_back(b.cpuNsPerEvent);
                mainCpu.push_back(w.mainNsPerEvent);
                wakeups[0].push_back(w.wakeupsPerEvent);
                wakeups[1].push_back(b.wakeupsPerEvent);
                cpu[2].push_back(h.cpuNsPerEvent);
                wakeups[2].push_back(h.wakeupsPerEvent);
                // Both ratios divide the same window run: by the windowless program for the goal,
                // and by the headless one to show what the window adds.
                ratios.push_back(w.cpuNsPerEvent / b.cpuNsPerEvent);
                ownRatios.push_back(w.cpuNsPerEvent / h.cpuNsPerEvent);
                server.push_back(w.serverNsPerEvent);
                if (w.idleWakeupsPerSecond >= 0) idle.push_back(w.idleWakeupsPerSecond);
            }
            if (ratios.empty()) {
                std::printf("    no repetition without loss: MISSED\n");
                // Goes on with the next rate. Without a figure, the medians below would be zero
                // and the ratios would divide by them.
                continue;
            }
            const Spread wc = SpreadOf(cpu[0]), bc = SpreadOf(cpu[1]), hc = SpreadOf(cpu[2]);
            const double ratio = wc.median / bc.median;
            // At the default rates: quiet at 100 a second allows 1.5, loaded 2.0 at 100 and 1.5 at
            // 1,000. A goal of 0 stands for quiet at 1,000, where the ratio is printed without a
            // verdict.
            const double goal = loaded ? (rate >= 1'000 ? 1.5 : 2.0) : (rate >= 1'000 ? 0 : 1.5);
            std::printf(
                "    window     us/event %s (main thread %s), wake-ups/event %s; X server %s"
                " us/event\n",
                Show(wc, 1e-3, "%.0f").c_str(), Show(SpreadOf(mainCpu), 1e-3, "%.0f").c_str(),
                Show(SpreadOf(wakeups[0]), 1, "%.2f").c_str(),
                Show(SpreadOf(server), 1e-3, "%.0f").c_str());
            std::printf("    windowless us/event %s, wake-ups/event %s\n",
                        Show(bc, 1e-3, "%.0f").c_str(),
                        Show(SpreadOf(wakeups[1]), 1, "%.2f").c_str());
            std::printf(
                "    headless   us/event %s, wake-ups/event %s; / windowless %.2f at the"
                " medians (what the design's second thread costs)\n",
                Show(hc, 1e-3, "%.0f").c_str(), Show(SpreadOf(wakeups[2]), 1, "%.2f").c_str(),
                hc.median / bc.median);
            for (std::size_t l = 0; l < options.levers.size(); ++l) {
                // A lever without one complete repetition is left out of the summary.
                if (leverCpu[l].empty()) continue;
                const Spread lc = SpreadOf(leverCpu[l]);
                std::printf(
                    "    %s us/event %s (main thread %s), wake-ups/event %s; / windowless %.2f at"
                    " the medians, %s pair by pair\n",
                    options.levers[l].first.c_str(), Show(lc, 1e-3, "%.0f").c_str(),
                    Show(SpreadOf(leverMain[l]), 1e-3, "%.0f").c_str(),
                    Show(SpreadOf(leverWakeups[l]), 1, "%.2f").c_str(), lc.median / bc.median,
                    Show(SpreadOf(leverRatios[l]), 1, "%.2f").c_str());
            }
            std::printf("    window / windowless: %.2f at the medians, %s pair by pair", ratio,
                        Show(SpreadOf(ratios), 1, "%.2f").c_str());
            if (goal > 0) std::printf(" (at most %.1f: %s)", goal, Verdict(ratio <= goal));
            std::printf(
                "\n    window / headless: %.2f at the medians, %s pair by pair (what the window"
                " itself costs)\n",
                wc.median / hc.median, Show(SpreadOf(ownRatios), 1, "%.2f").c_str());
            // Judged only at a trickle. At higher rates several events can share a wake-up, so the
            // figure would say little about a single event.
            if (rate <= 100) {
                const double w = SpreadOf(wakeups[0]).median;
                std::printf("    window wake-ups/event at the median %.2f (at most 3: %s)\n", w,
                            Verdict(w <= 3));
            }
            std::printf("    Qt's pooled threads seen in the window's program: %d (none: %s)%s\n",
                        pooled, Verdict(pooled == 0), whole ? "" : "; events were lost");
            if (!idle.empty()) {
                const Spread i = SpreadOf(idle);
                // Printed only where idle values were collected, which is for the first rate
                // without load.
                std::printf("    idle afterwards, wake-ups/s %s (the listener's 1/s: %s)\n",
                            Show(i).c_str(), Verdict(i.median <= 1.5));
            }
        }
        if (loaded && !load.Running()) std::printf("  (stress-ng did not start)\n");
    }
}

// --- memory --------------------------------------------------------------------------------

void MeasureMemory(const Options& options) {
    std::printf("\nresident memory after %lld events at %.0f/s:\n", options.memoryEvents,
                options.memoryRate);
    std::vector<double> perEvent;
    bool whole = true;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        Program program(options);
        Site site(kSiteClients, kPoints);
        PacedSender sender;
        FileTail tail(program.File(), options.memoryEvents);
        // Read after the program has started and settled, so its own base size is not charged to
        // the events.
        const std::size_t before = testing::ReadProcessState(program.Pid()).residentBytes;
        SendPaced([&](long long& sequence) { return site.Next(sequence); }, site,
                  options.memoryEvents, options.memoryRate, sender);
        tail.WaitForAll(options.memoryEvents);
        // Gives the program time to finish what follows the last line in the file before its
        // memory is read.
        std::this_thread::sleep_for(500ms);
        const std::size_t after = testing::ReadProcessState(program.Pid()).residentBytes;
        const long long received = tail.Received();
        // Both sides become double before the subtraction, because the unsigned difference would
        // wrap if the memory had shrunk. Growth of 200 MiB over a million events is 209,715,200 /
        // 1,000,000, about 210 bytes an event.
        const double bytes = (static_cast<double>(after) - static_cast<double>(before)) /
                             static_cast<double>(std::max<long long>(1, received));
        std::printf("  #%d  %.1f -> %.1f MiB, %lld of %lld events in the file: %.0f bytes/event\n",
                    rep + 1, before / 1048576.0, after / 1048576.0, received, options.memoryEvents,
                    bytes);
        // The figure only counts when every event reached the file: lost events would make it
        // look smaller than it is.
        if (received != options.memoryEvents) {
            whole = false;
            continue;
        }
        perEvent.push_back(bytes);
    }
    const Spread s = SpreadOf(perEvent);
    // Stricter than most verdicts here: the largest repetition counts, not the median, and one
    // repetition with missing events is enough to miss the goal.
    const bool met = whole && !perEvent.empty() && s.max <= 300;
    std::printf("  bytes/event %s (at most 300, every event in the file: %s%s)\n",
                Show(s, 1, "%.0f").c_str(), Verdict(met), whole ? "" : "; events were missing");
}

// --- a stream for a profiler --------------------------------------------------------------

// Not part of the run: a day's traffic at --stream-rate for --stream-seconds, with the program's
// process id printed first, for a profiler to attach to (perf record -p).
void Stream(const Options& options) {
    // Must outlive the program below, hence the optional declared before it.
    std::optional<testing::XDisplay> x;
    if (options.streamOnXvfb) x.emplace(1280, 1024);
    Program program(options,
                    Launch{options.streamToFloor, false, x && x->Started() ? x->Name() : ""});
    // The id comes before the warm-up and the rest, which leaves at least a second to attach
    // before the measured traffic begins.
    std::printf("\nstream: program %d, %.0f events/s for %.0f s\n", program.Pid(),
                options.streamRate, options.streamSeconds);
    const auto events = static_cast<long long>(options.streamRate * options.streamSeconds);
    // On the desktop, as the desktop measurement: its small site, and a window that has been up
    // for a while.
    Site site =
        options.streamOnXvfb ? Site(kDesktopClients, kDesktopPoints) : Site(kSiteClients, kPoints);
    PacedSender sender;
    // Without Xvfb there is no warm-up; the loop and the waits after it then finish at once.
    const long long warmUp = options.streamOnXvfb ? options.desktopWarmUp : 0;
    FileTail tail(program.File(), warmUp + events);
    for (long long i = 0; i < warmUp; ++i) {
        long long sequence;
        if (!sender.Send(site.Next(sequence).bytes)) break;
    }
    sender.WaitUntilTaken();
    tail.WaitForAll(warmUp);
    // After a warm-up the wait outlasts the blinking caret, so that it does not show up in the
    // profile.
    std::this_thread::sleep_for(warmUp > 0 ? 11s : 1s);
    std::printf("  streaming now\n");
    // Read after the rest, so the CPU figure covers the stream alone.
    const testing::TaskTimes before = testing::ReadProcessTimes(program.Pid());
    SendPaced([&](long long& sequence) { return site.Next(sequence, 10); }, site, warmUp + events,
              options.streamRate * 10 / 9, sender);
    tail.WaitForAll(warmUp + events);
    const testing::TaskTimes after = testing::ReadProcessTimes(program.Pid());
    // CPU seconds over the planned length of the stream: 5 seconds of CPU in a stream of 10 show
    // as 0.50.
    std::printf("  %lld of %lld events; the process used %.2f CPUs\n", tail.Received() - warmUp,
                events, (after.cpuSeconds - before.cpuSeconds) / options.streamSeconds);
}

// --- the run -------------------------------------------------------------------------------

int Main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    // Comes before the first program, display or socket, because child processes inherit the
    // namespace and a socket stays in the one it was created in. Without it the run stops, rather
    // than sending to the port of the real system.
    if (const std::string failure = testing::EnterPrivateNetwork("vestrel-bench");
        !failure.empty()) {
        std::fprintf(stderr, "no private network namespace: %s\n", failure.c_str());
        return 2;
    }
    // Has to come before the first output to stdout. It makes each finished line appear at once
    // even when the output goes to a file or a pipe, where a long run would otherwise stay silent.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("program %s\nfloor %s\n%u cores, load average %.2f, %d repetitions",
                options.program.c_str(), options.floor.c_str(), std::thread::hardware_concurrency(),
                testing::LoadAverage(), options.repetitions);
    if (!options.cpus.empty()) {
        std::printf(", the backlog's programs pinned to processors");
        for (int cpu : options.cpus) std::printf(" %d", cpu);
    }
    std::printf("\n");

    // The names are those accepted by --only, and the order here is the order of the run, whatever
    // order the command line uses.
    const std::pair<const char*, void (*)(const Options&)> measurements[] = {
        {"backlog", MeasureBacklog}, {"scale", MeasureScale},     {"sustained", MeasureSustained},
        {"bursts", MeasureBursts},   {"latency", MeasureLatency}, {"desktop", MeasureDesktop},
        {"idle", MeasureIdle},       {"memory", MeasureMemory},
    };
    for (const auto& [name, measure] : measurements) {
        if (!options.only.empty() && !options.only.count(name)) continue;
        measure(options);
        // Printed after each measurement so that a disturbed figure can be told from a slow
        // program.
        std::printf("  (load average %.2f)\n", testing::LoadAverage());
    }
    // Naming only "stream" makes the set non-empty, so the loop above skips the regular
    // measurements and just the stream runs.
    if (options.only.count("stream")) Stream(options);
    // A missed goal does not change the exit code; the verdicts are only in the text.
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) { return vestrel::bench::Main(argc, argv); }
