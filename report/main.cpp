// vestrel-report: the history in an event log file written by Vestrel, as a page of pictures or
// as JSON figures (report/command_line.h). On Windows the same program is also built as the
// window program vestrel-reportw, which opens no console (the Start menu's shortcut starts it).
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "report/failure_box.h"
#include "report/input_check.h"
#include "report/language.h"
#include "report/output_file.h"
#include "report/standard_output.h"

int main(int argc, char** argv) {
    vestrel::report::UseBinaryStandardOutput();
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    vestrel::report::StandardError err;
    const vestrel::report::Language language = vestrel::report::UseUserLanguage();
    try {
        std::optional<vestrel::report::CommandLine> command;
        try {
            command = vestrel::report::ParseCommandLine(args);
        } catch (const vestrel::report::UsageError&) {
            // RunReport tells the mistake, with the usage.
        }
        if (command && command->help &&
            vestrel::report::ShowHelpWhereSeen(vestrel::report::UsageText(language))) {
            return vestrel::report::kExitOk;
        }
        if (command && !command->help) vestrel::report::CheckInputsOpen(command->inputs);
        vestrel::report::RunOptions run;
        run.progress = vestrel::report::StandardErrorIsTerminal();
        run.failed = vestrel::report::ShowFailureWhereSeen;
        run.language = language;
        return vestrel::report::RunReport(args, std::cout, err.Stream(), run);
    } catch (const std::exception& e) {
        const std::string line =
            "vestrel-report: " + vestrel::report::SayMessage(language, e.what());
        err.Stream() << line << "\n";
        vestrel::report::ShowFailureWhereSeen(line);
        return vestrel::report::kExitFailed;
    }
}
