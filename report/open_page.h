// `vestrel-report --open`: where the page goes for the user's browser, and the browser started
// on it. Linux: $XDG_CACHE_HOME/vestrel (else ~/.cache/vestrel, else a folder of the user's own
// in the temporary directory), opened with xdg-open; Windows: %LOCALAPPDATA%\Vestrel (else the
// temporary folder), opened with ShellExecuteW. Throws ReportError.
#pragma once

#include <string>

namespace vestrel::report {

// The file for the page of `input` (its name with "-report.html" for its extension) in the
// user's cache folder, which is made when missing. Paths in the system's encoding (UTF-8 on
// Linux, the ANSI code page on Windows).
std::string PagePathForBrowser(const std::string& input);

// Opens the file at `path` in the user's default browser. The launcher gets the path as one
// argument, through no shell; on Linux the call waits until xdg-open has handed it on, and a
// launcher that cannot be started or reports a failure is a ReportError.
void OpenInBrowser(const std::string& path);

// The page's file name for `input`: its base name with its last extension replaced by
// "-report.html" ("Mikrotik.txt" gives "Mikrotik-report.html"); "report.html" when no name is
// left. Pure.
std::string PageFileName(const std::string& input);

}  // namespace vestrel::report
