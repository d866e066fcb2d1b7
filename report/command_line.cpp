/*
 * Runs the report command from its arguments to its exit code. ParseCommandLine turns the
 * arguments into a CommandLine and refuses combinations that cannot work together; RunReport then
 * checks that no output is an input, sets up the callbacks for event rows and progress, and has
 * ReadFigures read the inputs once. The page or JSON, the metrics and the findings are all made
 * from that one Figures value, in this order. UsageError and ReportError carry failures up to
 * RunReport, which words them in the user's language and maps them to different exit codes.
 */
#include "report/command_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "report/figures.h"
#include "report/html_page.h"
#include "report/json_output.h"
#include "report/metrics_output.h"
#include "report/open_page.h"
#include "report/output_file.h"
#include "report/report_error.h"
#include "report/routeros_message.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// The file's own name follows the last of these: the title needs no more than that, and the
// name's bytes stay as given.
constexpr const char* kPathSeparators = "/\\";

// Events of the devices' days that the page's search holds at most (a few megabytes of page).
constexpr std::size_t kDeviceEvents = 500'000;

// As FILE, standard input; as OUT, standard output.
constexpr const char* kStandardStream = "-";

// A year of seconds is more than any roam could take.
constexpr std::int64_t kMostRoamSeconds = 366LL * 86400;

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "60s" is caught by `at != end`, and " 60" or "+60" fail at once. A number too large for 64 bits
// comes back as an error and gets the same message.
std::int64_t ParseSeconds(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < 0 ||
        value > kMostRoamSeconds) {
        throw UsageError("--roam-seconds takes a whole number of seconds from 0 to " +
                         std::to_string(kMostRoamSeconds) + ", not \"" + text + "\"");
    }
    return value;
}

// Takes the text apart at its commas and looks each part up in kCheckNames. The result keeps the
// order in which the names were first given, and one unknown part refuses the whole list. An empty
// part, as after the comma in "sticky,", is looked up like any other.
std::vector<Check> ParseChecks(const std::string& text) {
    std::vector<Check> checks;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string name =
            text.substr(from, comma == std::string::npos ? comma : comma - from);
        const CheckName* known = nullptr;
        for (const CheckName& c : kCheckNames) {
            if (c.name == name) known = &c;
        }
        if (!known) {
            // The names offered come from the table itself, so a check added there appears in this
            // message without a change here.
            std::string names;
            for (const CheckName& c : kCheckNames) {
                names += (names.empty() ? "" : ", ") + std::string(c.name);
            }
            throw UsageError("--fail-on takes " + names + " (several with commas), not \"" + text +
                             "\"");
        }
        // A name given twice counts once: "sticky,outage,sticky" gives two checks.
        if (std::find(checks.begin(), checks.end(), known->check) == checks.end()) {
            checks.push_back(known->check);
        }
        if (comma == std::string::npos) return checks;
        from = comma + 1;
    }
}

// The weakest signal RouterOS reports and the strongest.
constexpr int kWeakestDbm = -150;

// Works as ParseSeconds does, with a sign allowed: "-75" passes, "-75dBm" stops at the "d" and is
// refused. Both limits, -150 and 0, are accepted.
int ParseDbm(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < kWeakestDbm || value > 0) {
        throw UsageError("--weak-dbm takes a whole number of dBm from " +
                         std::to_string(kWeakestDbm) + " to 0, not \"" + text + "\"");
    }
    return value;
}

// The rules of a --points file; ReportError when it cannot be read or a line is no rule.
std::vector<PointRule> ReadPointRules(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened has left `in` failed since its constructor. An empty file
    // sets the failure on `text` instead, so it passes here and goes on as empty text.
    if (!in) throw ReportError("cannot read --points " + path);
    // Parsing stops being tolerant here: one line that is no rule refuses the whole file, and the
    // error names that line's number and text.
    PointsFile file = ReadPointsFile(text.str());
    if (file.error) {
        throw ReportError("--points " + path + " line " + std::to_string(file.error->line) +
                          ": \"" + file.error->text +
                          "\" is no \"interface or host = point name\"");
    }
    // The move is needed because `rules` is a member of a local, which a plain return would copy.
    return std::move(file.rules);
}

// One line on a terminal, rewritten in place, and wiped when the reading is done.
class ProgressLine {
public:
    // `after` is in seconds, counted from construction, so the object should be made just before
    // the work it reports on.
    ProgressLine(std::ostream& err, double after, Language language)
        : err_(err), after_(after), language_(language), start_(std::chrono::steady_clock::now()) {}
    // A copy would share the stream and wipe the same terminal line a second time from its own
    // destructor.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // Meant to be called as often as the reader likes: it drops the calls that come too early or
    // too soon after the last one drawn.
    void Show(std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        // Work that ends within the first `after_` seconds never draws anything, so Clear then has
        // nothing to wipe.
        if (std::chrono::duration<double>(now - start_).count() < after_) return;
        // At most five redraws a second. `shown_` lets the first one through, since `last_` holds
        // no real time before it.
        if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        // A total of 0 shows 0 % rather than dividing by it, and a count beyond the total is held
        // at 100. With 50 of 200 done this is 25.
        const int percent =
            total > 0 ? static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100)) : 0;
        const std::string text =
            "vestrel-report: " + Fill(Say(language_, "reading, {0} %"), {std::to_string(percent)});
        // The widest text so far, in bytes, is kept so that Clear writes enough blanks to cover
        // whatever was drawn.
        width_ = std::max(width_, text.size());
        err_ << '\r' << text << std::flush;
        shown_ = true;
    }

    // Does nothing when no line is on the terminal, so it can be called again, and the
    // destructor's call leaves other output alone.
    void Clear() {
        if (!shown_) return;
        err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
        shown_ = false;
    }

private:
    std::ostream& err_;
    double after_;
    Language language_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
    std::size_t width_ = 0;
    bool shown_ = false;
};

// The page's heading: the files' own names (after the last of these), as given.
std::string Title(const std::vector<std::string>& inputs) {
    // Names at most three files and counts the rest: five inputs give "a, b, c and 2 more".
    std::string title;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (i == 3) {
            title += " and " + std::to_string(inputs.size() - 3) + " more";
            break;
        }
        if (i > 0) title += ", ";
        const std::string& path = inputs[i];
        // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole
        // path is the name.
        std::string name = path.substr(path.find_last_of(kPathSeparators) + 1);
        // UTF-8 here, the ANSI code page (Windows-1251 for a Russian user) on Windows.
        if (!IsUtf8(name)) name = DecodeToUtf8(name, TextEncoding::Windows1251);
        title += name;
    }
    return title;
}

// The help in Russian; the options stay as typed.
constexpr std::string_view kUsageRu =
    "использование: vestrel-report [--json] [--roam-seconds N] [--weak-dbm N] [--points FILE]\n"
    "                              [FEEDS] FILE... [-o OUT]\n"
    "               vestrel-report --open [OPTIONS] [FILE...] [-o OUT]\n"
    "Читает журналы событий Vestrel (Mikrotik.txt, файлы после ротации, и .gz тоже) и\n"
    "собственные строки точек доступа, как их хранят сборщики журналов, как одну историю и\n"
    "пишет отчёт о ней: HTML-страницу или, с --json, её показатели, в OUT или на стандартный\n"
    "вывод.\n"
    "  --json            показатели в JSON вместо страницы\n"
    "  --roam-seconds N  подключение \u2014 переход, когда клиент на другой точке или был\n"
    "                    отключён от неё не более чем за N секунд до этого; переход\n"
    "                    обратно в пределах N \u2014 пинг-понг (по умолчанию 60)\n"
    "  --weak-dbm N      подключение или \"connection lost\" с сигналом ниже N дБм \u2014\n"
    "                    слабые (по умолчанию -75)\n"
    "  --points FILE     строки \"интерфейс или хост = имя точки\" (* \u2014 любой текст),\n"
    "                    называющие точки доступа там, где имена радио их не называют\n"
    "  -o OUT            файл для записи (заменяется, если есть; никогда не один из FILE);\n"
    "                    в устройство или FIFO пишется, файл ссылки заменяется; - \u2014\n"
    "                    стандартный вывод\n"
    "  --open            страница в папку кэша пользователя (или в OUT) и в браузер по\n"
    "                    умолчанию; FILE тогда Mikrotik.txt, если не назван\n"
    "FEEDS, из того же чтения (страница тогда пишется только с -o, --json или --open;\n"
    "\"-\" \u2014 стандартный вывод):\n"
    "  --events ROWS     каждое событие с тем, что из него вывели правила: CSV или строки\n"
    "                    JSON, когда ROWS оканчивается на .ndjson\n"
    "  --prometheus METRICS  показатели в текстовом формате Prometheus\n"
    "  --fail-on WHAT    flagged, sticky, outage, devices (несколько через запятую): по\n"
    "                    строке на каждую находку и код выхода 3, иначе \"VESTREL OK\" и 0\n"
    "FILE - \u2014 стандартный ввод; каналы читаются один раз. Повреждённый или пустой FILE\n"
    "называется на стандартной ошибке, а отчёт строится из остального.\n"
    "Коды выхода: 0 \u2014 готово (и с повреждённым или пустым FILE, и совсем без событий),\n"
    "1 \u2014 файл не читается или вывод не пишется, 2 \u2014 ошибка в командной строке,\n"
    "3 \u2014 --fail-on что-то нашёл.\n";

}  // namespace

bool EventRowsAsJson(const std::string& path) {
    constexpr std::string_view kSuffix = ".ndjson";
    // The size test comes first because the subtraction would wrap on a shorter path; "-" fails
    // it, so rows on standard output are CSV. Folding the case lets "ROWS.NDJSON" count too.
    return path.size() >= kSuffix.size() &&
           FoldCase(path.substr(path.size() - kSuffix.size())) == kSuffix;
}

std::string UsageText(Language language) {
    // The Russian and the English text are separate, and both spell out the defaults and the exit
    // codes, so a change to an option has to be made in both.
    if (language == Language::Russian) return SystemWords(kUsageRu);
    return "usage: vestrel-report [--json] [--roam-seconds N] [--weak-dbm N] [--points FILE]\n"
           "                      [FEEDS] FILE... [-o OUT]\n"
           "       vestrel-report --open [OPTIONS] [FILE...] [-o OUT]\n"
           "Reads event log files written by Vestrel (Mikrotik.txt, rotated ones, .gz too), and\n"
           "the access points' own lines as collectors keep them, as one history and writes a\n"
           "report of it: an HTML page, or with --json its figures, to OUT or to standard output.\n"
           "  --json            the figures as JSON instead of the page\n"
           "  --roam-seconds N  a connect is a roam when the client is at another point, or\n"
           "                    was disconnected from one at most N seconds before; a roam\n"
           "                    back within N is a ping-pong (default 60)\n"
           "  --weak-dbm N      an arrival or a \"connection lost\" with a signal below N dBm\n"
           "                    is weak (default -75)\n"
           "  --points FILE     lines \"interface or host = point name\" (* any text) naming the\n"
           "                    access points where the radios' names do not\n"
           "  -o OUT            the file to write (replaced if it exists; never one of the "
           "FILEs);\n"
           "                    a device or FIFO is written to, a link's file replaced; - is\n"
           "                    standard output\n"
           "  --open            the page into the user's cache folder (or OUT) and the default\n"
           "                    browser; FILE is then Mikrotik.txt unless named\n"
           "FEEDS, from the same reading (then the page is written only with -o, --json or\n"
           "--open; \"-\" is standard output):\n"
           "  --events ROWS     every event with what the rules made of it: CSV, or JSON lines\n"
           "                    when ROWS ends in .ndjson\n"
           "  --prometheus METRICS  the figures in Prometheus' text format\n"
           "  --fail-on WHAT    flagged, sticky, outage, devices (several with commas): a\n"
           "                    line for each found and exit code 3, else \"VESTREL OK\" and 0\n"
           "FILE - is standard input; pipes are read once. A damaged or empty FILE is named on\n"
           "standard error and the report made of the rest.\n"
           "Exit codes: 0 done (also with a damaged or empty FILE, or no events at all), 1 a\n"
           "file unreadable or the output unwritable, 2 a wrong command line, 3 --fail-on found\n"
           "something.\n";
}

// Works in two passes: the loop takes the arguments in order, then the checks after it look at the
// whole, so the order of options does not matter to them. An option given again replaces its
// earlier value, except --fail-on, which gathers. Throws UsageError at the first thing wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it again. It is taken whatever it looks like: in "--points --json", "--json" is
        // the file's name.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // From here on every argument is an input, which is how a file whose name begins with "-"
        // can be given.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--help" || a == "-h" || a == "/?")) {
            c.help = true;
        } else if (!optionsEnded && a == "--json") {
            c.json = true;
        } else if (!optionsEnded && a == "--open") {
            c.open = true;
        } else if (!optionsEnded && a == "--roam-seconds") {
            c.roamSeconds = ParseSeconds(value());
        } else if (!optionsEnded && a.starts_with("--roam-seconds=")) {
            c.roamSeconds = ParseSeconds(a.substr(std::strlen("--roam-seconds=")));
        } else if (!optionsEnded && (a == "--events" || a.starts_with("--events="))) {
            c.events = a == "--events" ? value() : a.substr(std::strlen("--events="));
            // Catches "--events=" as well as an empty separate argument. An empty name must not
            // get through, since later code reads it as "no rows wanted".
            if (c.events.empty()) throw UsageError("--events needs a file name");
        } else if (!optionsEnded && (a == "--prometheus" || a.starts_with("--prometheus="))) {
            c.prometheus = a == "--prometheus" ? value() : a.substr(std::strlen("--prometheus="));
            if (c.prometheus.empty()) throw UsageError("--prometheus needs a file name");
        } else if (!optionsEnded && (a == "--fail-on" || a.starts_with("--fail-on="))) {
            for (const Check check :
                 ParseChecks(a == "--fail-on" ? value() : a.substr(std::strlen("--fail-on=")))) {
                // ParseChecks removes repeats within one list; this removes them across several
                // --fail-on options.
                if (std::find(c.failOn.begin(), c.failOn.end(), check) == c.failOn.end()) {
                    c.failOn.push_back(check);
                }
            }
        } else if (!optionsEnded && a == "--weak-dbm") {
            c.weakDbm = ParseDbm(value());
        } else if (!optionsEnded && a.starts_with("--weak-dbm=")) {
            c.weakDbm = ParseDbm(a.substr(std::strlen("--weak-dbm=")));
        } else if (!optionsEnded && a == "--points") {
            c.pointsFile = value();
            if (c.pointsFile.empty()) throw UsageError("--points needs a file name");
        } else if (!optionsEnded && a.starts_with("--points=")) {
            c.pointsFile = a.substr(std::strlen("--points="));
            if (c.pointsFile.empty()) throw UsageError("--points needs a file name");
        } else if (!optionsEnded && a == "-o") {
            c.output = value();
            if (c.output.empty()) throw UsageError("-o needs a file name");
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here: the size test sends it on to the inputs, where it
            // means standard input.
            throw UsageError("unknown option " + a);
        } else {
            c.inputs.push_back(a);
        }
    }
    if (c.open && c.output == kStandardStream) {
        throw UsageError("--open needs a file for the page, not -o -");
    }
    if (c.open && c.json) throw UsageError("--open shows the page; --json has no page");
    // Has to come before the test for a missing FILE, which would otherwise refuse a bare --open.
    if (c.open && c.inputs.empty()) c.inputs.push_back("Mikrotik.txt");
    // Help excuses only the missing FILE; the other checks apply with it too.
    if (!c.help && c.inputs.empty()) throw UsageError("FILE is missing");
    // The page's place is null when no page is to be written, so its name then clashes with
    // nothing. Names that are empty or "-" are passed over as well; sharing standard output is
    // judged by the count below.
    const std::string* files[] = {c.Page() ? &c.output : nullptr, &c.events, &c.prometheus};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        for (std::size_t k = i + 1; k < std::size(files); ++k) {
            if (files[i] && files[k] && !files[i]->empty() && *files[i] != "-" &&
                *files[i] == *files[k]) {
                throw UsageError("two outputs name one file, " + *files[i]);
            }
        }
    }
    // Each term is 0 or 1, so the sum is the number of writers on standard output. "--events -
    // --fail-on sticky" makes at least 2 and is refused, because rows and findings would be mixed.
    // With --open an empty output does not count, as RunReport picks a file for it.
    const int toStandardOutput = (c.Page() && !c.open && (c.output.empty() || c.output == "-")) +
                                 (c.events == "-") + (c.prometheus == "-") + !c.failOn.empty();
    if (toStandardOutput > 1) {
        throw UsageError(
            "standard output takes one of the page (or --json), --events -, --prometheus - and "
            "--fail-on's lines; name files for the others (-o OUT)");
    }
    return c;
}

// Returns kExitUsage for a wrong command line, kExitFailed for a ReportError, kExitFound when
// --fail-on finds something and kExitOk otherwise. Error lines go to `err`, and the main one also
// to `run.failed` where that is set, without its newline. Exceptions that neither handler matches
// pass on to the caller.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const RunOptions& run) {
    CommandLine c;
    try {
        c = ParseCommandLine(args);
    } catch (const UsageError& e) {
        const std::string line = "vestrel-report: " + SayMessage(run.language, e.what());
        err << line << "\n" << UsageText(run.language);
        if (run.failed) run.failed(line);
        return kExitUsage;
    }
    if (c.help) {
        out << UsageText(run.language);
        return kExitOk;
    }
    try {
        // The path is settled before the check below, so a page path chosen here is compared with
        // the inputs as well. front() is there to take: ParseCommandLine has put in a default FILE
        // for --open.
        if (c.open && c.output.empty()) c.output = PagePathForBrowser(c.inputs.front());
        // The history is never overwritten by its report or a feed, whatever name or link
        // names it.
        const std::pair<const char*, const std::string*> written[] = {
            {"-o", c.Page() ? &c.output : nullptr},
            {"--events", &c.events},
            {"--prometheus", &c.prometheus}};
        // This loop must stay ahead of the first thing that opens an output, the event rows below,
        // so that a clash ends the run with the inputs untouched.
        for (const auto& [option, path] : written) {
            if (!path || path->empty() || *path == "-") continue;
            if (const auto target = IdentifyFile(*path)) {
                for (const std::string& input : c.inputs) {
                    // Compares what IdentifyFile says of the two paths and not their spelling.
                    if (IdentifyFile(input) == target) {
                        // The wording is chosen by which member `path` points at, not by its text.
                        throw ReportError(std::string(option) + " " + *path + " is the input " +
                                          input + "; choose another file for the " +
                                          (path == &c.output ? "report" : "feed"));
                    }
                }
            }
        }
        const auto toStandardOutput = [&](std::string_view bytes) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Without the flush, bytes could still sit in the buffer when `out` is tested, and a
            // full disk or closed pipe would go unreported. As it is, the failure becomes a
            // ReportError and its exit code.
            out.flush();
            if (!out) throw ReportError("cannot write to standard output");
        };
        ReportOptions options;
        options.roamSeconds = c.roamSeconds;
        // Only the HTML page asks for the devices' events; JSON and runs with feeds alone leave
        // the option at its default.
        if (c.Page() && !c.json) options.deviceEvents = kDeviceEvents;
        // Declared out here because the callback set below holds a reference to it and is used
        // later, during ReadFigures.
        std::optional<StreamedOutputFile> rows;
        if (!c.events.empty()) {
            options.eventRowsJson = EventRowsAsJson(c.events);
            if (c.events == "-") {
                options.eventRows = toStandardOutput;
            } else {
                rows.emplace(c.events);
                options.eventRows = [&](std::string_view bytes) { rows->Write(bytes); };
            }
        }
        options.weakDbm = c.weakDbm;
        // Read ahead of the inputs, so a bad rule is reported before a long reading and not after
        // it.
        if (!c.pointsFile.empty()) options.pointRules = ReadPointRules(c.pointsFile);
        std::optional<ProgressLine> progress;
        if (run.progress) {
            // The waiting time starts here. Since `progress` lives inside the try block, an
            // exception wipes the line before the handler prints its message.
            progress.emplace(err, run.progressAfter, run.language);
            options.progress = [&](std::uint64_t done, std::uint64_t total) {
                progress->Show(done, total);
            };
        }
        // The callbacks travel in `options`, so rows, rules and progress must all be set by now.
        // The inputs are read only here, and everything below works from `figures`.
        const Figures figures = ReadFigures(c.inputs, options);
        // Wipes the progress line before the notes are written to the same stream, which would
        // otherwise run on from it.
        progress.reset();
        // Damaged or empty inputs: said, and the report still made of the rest.
        for (const std::string& note : figures.inputNotes) {
            err << "vestrel-report: " << SayMessage(run.language, note) << "\n";
        }
        // Reached only when the whole reading succeeded; a ReportError on the way skips it.
        if (rows) rows->Finish();
        if (c.Page()) {
            // The whole result is built in memory before its output is touched, so an exception
            // while making it leaves an earlier report as it was.
            const std::string result =
                c.json ? FiguresJson(figures) : RenderPage(figures, Title(c.inputs), run.language);
            if (c.output.empty() || c.output == kStandardStream) {
                toStandardOutput(result);
            } else {
                WriteOutputFile(c.output, result);
                // The browser comes after the write, so it finds the finished page. With --open
                // the file branch is certain: "-" was refused and an empty name filled in above.
                if (c.open) OpenInBrowser(c.output);
            }
        }
        if (!c.prometheus.empty()) {
            const std::string metrics = FiguresMetrics(figures);
            if (c.prometheus == "-") {
                toStandardOutput(metrics);
            } else {
                WriteOutputFile(c.prometheus, metrics);
            }
        }
        if (!c.failOn.empty()) {
            // The findings come last, so the page and the metrics are already written when the run
            // ends with kExitFound.
            const std::vector<std::string> findings = Findings(figures, c.failOn);
            std::string lines;
            for (const std::string& line : findings) lines += line + "\n";
            // One line per finding, or the single OK line, so standard output is not left empty.
            // If this write fails, the run ends with kExitFailed even though something was found.
            toStandardOutput(findings.empty() ? "VESTREL OK\n" : lines);
            if (!findings.empty()) return kExitFound;
        }
    } catch (const ReportError& e) {
        const std::string line = "vestrel-report: " + SayMessage(run.language, e.what());
        err << line << "\n";
        if (run.failed) run.failed(line);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace vestrel::report
