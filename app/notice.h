// One line for the administrator, outside the window: a notice about something the window cannot
// show (a sender in the wrong format, lines the file could not take). Any thread; never throws.
//
// Where the line goes:
//   Linux:   standard error, as one write ending in "\n", never waited for: a line that standard
//            error cannot take at once (a paused terminal, a pipe nobody reads) is dropped.
//   Windows: a window program has no console, so the line goes to standard error only when that
//            was redirected, never waited for (a writer thread writes it; a line that finds 64
//            waiting is dropped and counted), and always (1) to the Windows Application event
//            log as a warning from the source "Vestrel" (Event Viewer, Windows Logs,
//            Application), and (2) with the local date and time in front to
//            %LOCALAPPDATA%\Vestrel\notices.txt.
// A notice that cannot be given anywhere is dropped: there is nowhere left to say so.
#pragma once

#include <string_view>

namespace vestrel {

// Gives `line` to the administrator. `line` is one line without its line end, in ASCII or the
// system's code page; it should begin with "Vestrel: " so that it stands out among others.
void Notice(std::string_view line) noexcept;

}  // namespace vestrel
