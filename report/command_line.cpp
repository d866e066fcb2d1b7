#include "report/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "report/figures.h"
#include "report/html_page.h"
#include "report/json_output.h"
#include "report/report_error.h"
#include "report/text.h"

namespace vestrel::report {
namespace {

// The file's own name follows the last of these: the title needs no more than that, and the
// name's bytes stay as given.
constexpr const char* kPathSeparators = "/\\";

// A year of seconds is more than any roam could take.
constexpr std::int64_t kMostRoamSeconds = 366LL * 86400;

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

void WriteFile(const std::string& path, const std::string& bytes) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    errno = 0;
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    const auto fail = [&] {
        throw ReportError("cannot write " + path + ": " +
                          (errno != 0 ? std::strerror(errno) : "write error"));
    };
    if (!file) fail();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) fail();
    if (std::fclose(file.release()) != 0) fail();
}

}  // namespace

std::string UsageText() {
    return "usage: vestrel-report [--json] [--roam-seconds N] FILE [-o OUT]\n"
           "Reads an event log file written by Vestrel (Mikrotik.txt) and writes a report of it:\n"
           "an HTML page, or with --json its figures, to OUT or to standard output.\n"
           "  --json            the figures as JSON instead of the page\n"
           "  --roam-seconds N  a connect to another point within N seconds of the client's\n"
           "                    previous event is a roam (default 60)\n"
           "  -o OUT            the file to write (replaced if it exists)\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--help" || a == "-h")) {
            c.help = true;
        } else if (!optionsEnded && a == "--json") {
            c.json = true;
        } else if (!optionsEnded && a == "--roam-seconds") {
            c.roamSeconds = ParseSeconds(value());
        } else if (!optionsEnded && a.starts_with("--roam-seconds=")) {
            c.roamSeconds = ParseSeconds(a.substr(std::strlen("--roam-seconds=")));
        } else if (!optionsEnded && a == "-o") {
            c.output = value();
            if (c.output.empty()) throw UsageError("-o needs a file name");
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (c.input.empty()) {
            c.input = a;
        } else {
            throw UsageError("one FILE only, and \"" + a + "\" is a second");
        }
    }
    if (!c.help && c.input.empty()) throw UsageError("FILE is missing");
    return c;
}

int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine c;
    try {
        c = ParseCommandLine(args);
    } catch (const UsageError& e) {
        err << "vestrel-report: " << e.what() << "\n" << UsageText();
        return kExitUsage;
    }
    if (c.help) {
        out << UsageText();
        return kExitOk;
    }
    try {
        ReportOptions options;
        options.roamSeconds = c.roamSeconds;
        const Figures figures = ReadFigures(c.input, options);
        // The name as the command line gave it: UTF-8 here, the ANSI code page (Windows-1251
        // for a Russian user) on Windows.
        std::string title = c.input.substr(c.input.find_last_of(kPathSeparators) + 1);
        if (!IsUtf8(title)) title = DecodeToUtf8(title, TextEncoding::Windows1251);
        const std::string result = c.json ? FiguresJson(figures) : RenderPage(figures, title);
        if (c.output.empty()) {
            out.write(result.data(), static_cast<std::streamsize>(result.size()));
            out.flush();
            if (!out) throw ReportError("cannot write to standard output");
        } else {
            WriteFile(c.output, result);
        }
    } catch (const ReportError& e) {
        err << "vestrel-report: " << e.what() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace vestrel::report
