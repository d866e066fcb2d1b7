// Recognises an access point's client registration line in the raw text of one syslog message.
// Pure function over bytes: no state, callable from any thread, never throws (beyond bad_alloc).
// Every search is byte for byte, case sensitive, and finds the first occurrence.
#pragma once

#include <string>
#include <string_view>

namespace vestrel {

inline constexpr std::string_view kActionConnected = "connected";
inline constexpr std::string_view kActionDisconnected = "disconnected";

// The result of reading one message text. All four fields are empty unless a step sets them.
struct WirelessEvent {
    std::string PointName;   // access point name, bytes as received
    std::string ClientMac;   // client text before "@", not validated, letter case kept
    std::string Action;      // "connected", "disconnected" or empty
    std::string ReasonNote;  // Windows-1251 suffix of the event line, or empty
};

// Fills `event` from `text` (every field reset first) and returns true when Action is
// "connected" or "disconnected".
bool ParseEventLine(std::string_view text, WirelessEvent& event);

}  // namespace vestrel
