// A failure told where the user can read it. Standard error is its place; but a console that
// the system made for vestrel-report alone (started from the Start menu's "Vestrel roam report"
// shortcut, or from Explorer) closes as the program ends, before anyone has read it. There, on
// Windows, the line is shown in a message box as well. Never throws.
#pragma once

#include <string>

namespace vestrel::report {

// Shows `line` (one line, in the system's encoding) in a message box "Vestrel roam report" when
// standard error is a console that closes with this program; otherwise does nothing. Returns
// once the user has closed the box.
void ShowFailureWhereSeen(const std::string& line) noexcept;

}  // namespace vestrel::report
