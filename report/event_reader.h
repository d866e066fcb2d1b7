// One line of the event log file taken apart: stamp, " ID ", MAC text, " подключился к " or
// " отключился от ", point name, and the reason note " - ....". The fixed words may be Windows-1251
// (as Vestrel writes them) or UTF-8 (after an editor converted the file). Pure functions over
// bytes; nothing throws beyond std::bad_alloc.
#pragma once

#include <cstddef>
#include <string_view>

#include "report/observation.h"
#include "report/stamp.h"
#include "report/text.h"

namespace vestrel::report {

// Views into the line that was read.
struct EventParts {
    StampFields stamp;
    std::string_view mac;    // bytes as the access point sent them
    std::string_view point;  // likewise
    std::string_view cause;  // the note without its leading " - " and its full stop, or empty
    EventKind kind = EventKind::Connect;
    TextEncoding encoding = TextEncoding::Windows1251;
    // Where the event's own line begins: above 0 when the unfinished start of another line (cut
    // off when a write failed and the program or machine ended) stands glued in front of it.
    std::size_t start = 0;
};

// Reads `line` (without its line end); false for a line that is no event line.
bool ReadEventLine(std::string_view line, EventParts& parts);

}  // namespace vestrel::report
