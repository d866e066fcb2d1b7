// Each file the report is to read opens before anything is read, so that a missing or closed
// file is told in the system's own words and, for a name given without its full path, with the
// folder it was looked for in: the Start menu's shortcut and the desktop entry start the report
// in a folder of their own, which the user does not see. Throws ReportError ("cannot open NAME
// in FOLDER: reason", "cannot open PATH: reason" for a full path).
#pragma once

#include <string>
#include <vector>

namespace vestrel::report {

void CheckInputsOpen(const std::vector<std::string>& inputs);

}  // namespace vestrel::report
