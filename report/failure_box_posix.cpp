#include "report/failure_box.h"

namespace vestrel::report {

// A terminal stays open after the program; a launcher without one has no console to lose.
void ShowFailureWhereSeen(const std::string&) noexcept {}

// Standard output is always somewhere: a terminal, a file, or a launcher's log.
bool ShowHelpWhereSeen(const std::string&) noexcept { return false; }

}  // namespace vestrel::report
