// A failure told where the user can read it. Standard error is its place; but a console that
// the system made for vestrel-report alone (started from Explorer) closes as the program ends,
// before anyone has read it, and the window program vestrel-reportw, which the Start menu's
// "Vestrel roam report" shortcut starts, has no console at all. There, on Windows, the line is
// shown in a message box as well; so is the help, which has no standard output to go to.
// Never throws.
#pragma once

#include <string>

namespace vestrel::report {

// Shows `line` (one line, in the system's encoding) in a message box "Vestrel roam report" when
// standard error is a console that closes with this program or leads nowhere (a window program
// started without it); otherwise does nothing. Returns once the user has closed the box.
void ShowFailureWhereSeen(const std::string& line) noexcept;

// Shows `text` (the help, in the system's encoding) in a message box "Vestrel roam report" when
// standard output leads nowhere, and returns true once the box is closed; false, showing
// nothing, when standard output goes somewhere.
bool ShowHelpWhereSeen(const std::string& text) noexcept;

}  // namespace vestrel::report
