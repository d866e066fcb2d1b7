#include <windows.h>

#include <algorithm>
#include <thread>

#include "report/cores.h"

namespace vestrel::report {

std::size_t UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The mask covers the process's group of cores; it fails for none a process can have.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        std::size_t cores = 0;
        for (; process != 0; process &= process - 1) ++cores;
        return cores;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vestrel::report
