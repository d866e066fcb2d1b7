// The one line that tells how many datagrams were still waiting in the sockets when the receiver
// stopped, read out and handled before the program ended. Main thread, at the end; nothing
// throws beyond bad_alloc.
#pragma once

#include <cstddef>
#include <string>

namespace vestrel {

// "Vestrel: 120 datagrams were waiting in the socket at the end; they were handled before the
// program ended." (no line end), or "" for none.
std::string WaitingAtEndNotice(std::size_t datagrams);

// Says WaitingAtEndNotice where the program's notices go (app/notice.h).
void ReportWaitingAtEnd(std::size_t datagrams);

}  // namespace vestrel
