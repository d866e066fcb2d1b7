#include <sched.h>

#include <algorithm>
#include <thread>

#include "report/cores.h"

namespace vestrel::report {

std::size_t UsableCores() {
#ifdef __linux__
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Fails only on a machine with more cores than the set holds: every core is counted then.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vestrel::report
