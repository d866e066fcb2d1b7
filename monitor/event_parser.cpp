#include "monitor/event_parser.h"

#include <array>

#include "monitor/reason_phrases.h"

namespace vestrel {
namespace {

// For each byte, the rows whose phrase begins with it (bit r for row r).
constexpr std::array<unsigned char, 256> MakeFirstBytes() {
    std::array<unsigned char, 256> rows{};
    for (std::size_t r = 0; r < kReasonPhrases.size(); ++r) {
        rows[static_cast<unsigned char>(kReasonPhrases[r].phrase.front())] |=
            static_cast<unsigned char>(1u << r);
    }
    return rows;
}
constexpr std::array<unsigned char, 256> kFirstBytes = MakeFirstBytes();

// The highest row whose phrase occurs anywhere in `w`, found in one pass over it rather than
// one per row; -1 when none does.
int LastReasonIn(std::string_view w) {
    unsigned found = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        unsigned rows = kFirstBytes[static_cast<unsigned char>(w[i])] & ~found;
        while (rows != 0) {
            const int r = __builtin_ctz(rows);
            rows &= rows - 1;
            if (w.substr(i).starts_with(kReasonPhrases[static_cast<std::size_t>(r)].phrase)) {
                found |= 1u << r;
            }
        }
    }
    return found == 0 ? -1 : 31 - __builtin_clz(found);
}

// Removes everything up to and including the first `mark`; W stays as it is without one.
void DropThrough(std::string_view& w, char mark) {
    const auto pos = w.find(mark);
    if (pos != std::string_view::npos) w.remove_prefix(pos + 1);
}

// Moves the text before the first `mark` into `field` and drops it with the mark.
void TakeBefore(std::string_view& w, char mark, std::string& field) {
    const auto pos = w.find(mark);
    if (pos == std::string_view::npos) return;
    field.assign(w.substr(0, pos));
    w.remove_prefix(pos + 1);
}

}  // namespace

bool ParseEventLine(std::string_view text, WirelessEvent& event) {
    // Cleared rather than replaced: a caller that reuses `event` keeps its storage, so that a
    // stream of messages allocates nothing here.
    event.PointName.clear();
    event.ClientMac.clear();
    event.Action.clear();
    event.ReasonNote.clear();
    std::string_view w = text;

    // The colon itself stays in front, so the next step drops it as part of the first word.
    if (const auto colon = w.find(':'); colon != std::string_view::npos) w.remove_prefix(colon);
    DropThrough(w, ' ');
    TakeBefore(w, ' ', event.PointName);
    TakeBefore(w, '@', event.ClientMac);
    DropThrough(w, ' ');

    if (w.starts_with(kActionConnected)) {
        event.Action = kActionConnected;
    } else if (w.starts_with(kActionDisconnected)) {
        event.Action = kActionDisconnected;
    }

    // Runs whatever the action test found; only the text from the action word on is searched.
    if (const int row = LastReasonIn(w); row >= 0) {
        event.ReasonNote = kReasonPhrases[static_cast<std::size_t>(row)].note;
    }

    return !event.Action.empty();
}

}  // namespace vestrel
