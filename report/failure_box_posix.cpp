#include "report/failure_box.h"

namespace vestrel::report {

// A terminal stays open after the program; a launcher without one has no console to lose.
void ShowFailureWhereSeen(const std::string&) noexcept {}

}  // namespace vestrel::report
