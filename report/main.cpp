// vestrel-report: the history in an event log file written by Vestrel, as a page of pictures or
// as JSON figures (report/command_line.h).
#include <iostream>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "report/failure_box.h"
#include "report/output_file.h"
#include "report/standard_output.h"

int main(int argc, char** argv) {
    vestrel::report::UseBinaryStandardOutput();
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        vestrel::report::RunOptions run;
        run.progress = vestrel::report::StandardErrorIsTerminal();
        run.failed = vestrel::report::ShowFailureWhereSeen;
        return vestrel::report::RunReport(args, std::cout, std::cerr, run);
    } catch (const std::exception& e) {
        const std::string line = std::string("vestrel-report: ") + e.what();
        std::cerr << line << "\n";
        vestrel::report::ShowFailureWhereSeen(line);
        return vestrel::report::kExitFailed;
    }
}
