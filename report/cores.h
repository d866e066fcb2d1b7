// The cores this process may run on: those its affinity allows (taskset, start /affinity), so
// that the report started on one core reads on one thread rather than on one per core of the
// machine.
#pragma once

#include <cstddef>

namespace vestrel::report {

// At least 1.
std::size_t UsableCores();

}  // namespace vestrel::report
