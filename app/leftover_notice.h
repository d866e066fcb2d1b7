// The one line that tells where the lines went that the event log file still refused when the
// program ended. Main thread, at the end; nothing throws beyond bad_alloc.
#pragma once

#include <string>

#include "monitor/roaming_tracker.h"

namespace vestrel {

// "Vestrel: Mikrotik.txt refused 3 lines to the end (Disk full); they are in <path>." (no line
// end), the line that says they are lost, or "" when every line reached the file.
std::string LeftoverNotice(const std::string& fileName, const RoamingTracker::Leftover& leftover);

// Says LeftoverNotice where the program's notices go (app/notice.h).
void ReportLeftover(const std::string& fileName, const RoamingTracker::Leftover& leftover);

}  // namespace vestrel
