// What one line of a log says about a client, whatever format the line was in: the first stage's
// output, before the rules. Views into the line that was read, valid until the next line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "report/stamp.h"
#include "report/text.h"

namespace vestrel::report {

// Roamed: RouterOS 7's one line for a move, "MAC@A roamed to MAC@B", from the radio `interface`
// to the radio `target`, both on `host`.
enum class EventKind : unsigned char { Connect, Disconnect, Roamed };

struct Observation {
    // The stamp as written; the format's clock gives its local time once the files' date forms
    // are known, and sets `time`.
    StampFields stamp;
    std::optional<LocalSeconds> time;
    std::string_view host;       // where the line was logged: the point, for Mikrotik.txt
    std::string_view mac;        // the client, bytes as the access point sent them
    std::string_view interface;  // the radio, where the format names it; else empty
    std::string_view target;     // Roamed: the radio it moved to
    std::string_view reason;  // a disconnect's reason as RouterOS wrote it, where the line has it
    EventKind kind = EventKind::Connect;
    std::string_view cause;     // the file's note (its text, without " - " and the full stop)
    std::optional<int> signal;  // in dBm, where the line carries it
    TextEncoding encoding = TextEncoding::Windows1251;  // of the names and the note
    // Lines counted as read and skipped beside this one: the unfinished start of another line
    // glued in front of it.
    int gluedLines = 0;
    // Where a format keeps text the views point into when the line's own bytes will not do (a
    // message that a collector split, joined again).
    std::string buffer;
};

}  // namespace vestrel::report
