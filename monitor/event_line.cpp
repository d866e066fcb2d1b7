/*
 * Picks the verb first, so an event without a known action throws before any text is built; the
 * pieces are then appended in order.
 */
#include "monitor/event_line.h"

#include <stdexcept>

namespace vestrel {
namespace {

void AppendMasked(std::string& line, std::string_view networkText) {
    for (const char c : networkText) {
        // Without the cast, bytes from 128 up would be negative where char is signed and would be
        // masked as well.
        const auto byte = static_cast<unsigned char>(c);
        line.push_back(byte < 32 || byte == 127 ? '?' : c);
    }
}

}  // namespace

std::string ComposeEventLine(std::string_view stampText, const WirelessEvent& event) {
    std::string_view verb;
    if (event.Action == kActionConnected) {
        verb = kConnectVerb;
    } else if (event.Action == kActionDisconnected) {
        verb = kDisconnectVerb;
    } else {
        throw std::invalid_argument("event line for a text that is not an event");
    }

    std::string line;
    // Masking swaps byte for byte, so this sum is the exact final length.
    line.reserve(stampText.size() + kIdText.size() + event.ClientMac.size() + verb.size() +
                 event.PointName.size() + event.ReasonNote.size());
    line.append(stampText);
    line.append(kIdText);
    AppendMasked(line, event.ClientMac);
    line.append(verb);
    AppendMasked(line, event.PointName);
    line.append(event.ReasonNote);
    return line;
}

}  // namespace vestrel
