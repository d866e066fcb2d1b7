// Composes the event line that the event log list shows and the event log file receives.
// Pure functions over bytes, callable from any thread. Throws std::invalid_argument only for an
// event without an action, which the tracker never passes.
#pragma once

#include <string>
#include <string_view>

#include "monitor/event_parser.h"

namespace vestrel {

// Windows-1251 bytes of the fixed pieces.
inline constexpr std::string_view kIdText = " ID ";
// " подключился к " (connected to)
inline constexpr std::string_view kConnectVerb =
    " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
// " отключился от " (disconnected from)
inline constexpr std::string_view kDisconnectVerb =
    " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";

// stampText + " ID " + ClientMac + verb + PointName + ReasonNote. ClientMac and PointName come
// from the network, so their control bytes (below 32, and 127) are written as '?': a CR, LF or
// NUL there must not split or cut a line of the log.
std::string ComposeEventLine(std::string_view stampText, const WirelessEvent& event);

}  // namespace vestrel
