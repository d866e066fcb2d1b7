// The lines of the program's end: where the lines went that the event log file still refused,
// and how many datagrams were still waiting in the sockets when the receiver stopped, read out
// and handled before the program ended. Main thread, at the end; nothing throws beyond
// bad_alloc.
#pragma once

#include <cstddef>
#include <string>

#include "monitor/roaming_tracker.h"

namespace vestrel {

// "Vestrel: Mikrotik.txt refused 3 lines to the end (Disk full); they are in <path>." (no line
// end), the line that says they are lost, or "" when every line reached the file.
std::string LeftoverNotice(const std::string& fileName, const RoamingTracker::Leftover& leftover);

// Says LeftoverNotice where the program's notices go (app/notice.h).
void ReportLeftover(const std::string& fileName, const RoamingTracker::Leftover& leftover);

// "Vestrel: 120 datagrams were waiting in the socket at the end; they were handled before the
// program ended." (no line end), or "" for none.
std::string WaitingAtEndNotice(std::size_t datagrams);

// Says WaitingAtEndNotice where the program's notices go (app/notice.h).
void ReportWaitingAtEnd(std::size_t datagrams);

}  // namespace vestrel
