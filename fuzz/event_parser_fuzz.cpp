// ParseEventLine on any bytes: the flag tells exactly whether Action is one of the two words, the
// note is one of the eight (and its phrase is in the text), and the point, the client and the
// action are pieces of the text in that order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "monitor/event_parser.h"

namespace {

struct Reason {
    std::string_view phrase;
    std::string_view note;
};

// Written out here again on purpose: the oracle must not share the table it checks.
constexpr std::array<Reason, 8> kReasons{{
    {"too weak signal", " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB."},
    {"sending station leaving",
     " - \xCA\xEB\xE8\xE5\xED\xF2 \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF."},
    {"key exchange timeout",
     " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    {"key exchange failed",
     " - \xCE\xF8\xE8\xE1\xEA\xE0 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    {"request to disconnect",
     " - \xCE\xF2\xEA\xEB\xFE\xF7\xE8\xEB \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0."},
    {"disabling", " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF2\xEE\xF7\xEA\xE8."},
    {"access-list changed",
     " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF1\xE8\xE3\xED\xE0\xEB\xE0."},
    {"extensive data loss", " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5."},
}};

constexpr std::size_t kNotFound = std::string_view::npos;

// Position just after `piece` at or after `from`, or kNotFound.
std::size_t After(std::string_view text, std::string_view piece, std::size_t from) {
    if (from == kNotFound || from > text.size()) return kNotFound;
    const std::size_t at = text.find(piece, from);
    return at == kNotFound ? kNotFound : at + piece.size();
}

void CheckEvent(std::string_view text, const vestrel::WirelessEvent& e, bool recognised) {
    const bool isAction = e.Action == "connected" || e.Action == "disconnected";
    FUZZ_CHECK(recognised == isAction);
    FUZZ_CHECK(isAction || e.Action.empty());

    if (!e.ReasonNote.empty()) {
        bool known = false;
        for (const Reason& r : kReasons) {
            if (e.ReasonNote == r.note) {
                known = true;
                FUZZ_CHECK(text.find(r.phrase) != kNotFound);
            }
        }
        FUZZ_CHECK(known);
    }

    // The point ends at a space, the client at an "@", and each is cut after the one before;
    // leftmost matching finds such an order whenever one exists.
    FUZZ_CHECK(e.PointName.find(' ') == std::string::npos);
    FUZZ_CHECK(e.ClientMac.find('@') == std::string::npos);
    std::size_t at = 0;
    if (!e.PointName.empty()) {
        at = After(text, e.PointName + ' ', at);
        FUZZ_CHECK(at != kNotFound);
    }
    if (!e.ClientMac.empty()) {
        at = After(text, e.ClientMac + '@', at);
        FUZZ_CHECK(at != kNotFound);
    }
    if (recognised) FUZZ_CHECK(After(text, e.Action, at) != kNotFound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Left-overs of an earlier call must not survive into this one.
    vestrel::WirelessEvent event{"stale point", "stale@client", "connected",
                                 " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5."};
    const bool recognised = vestrel::ParseEventLine(text, event);
    CheckEvent(text, event, recognised);

    vestrel::WirelessEvent fresh;
    FUZZ_CHECK(vestrel::ParseEventLine(text, fresh) == recognised);
    FUZZ_CHECK(fresh.PointName == event.PointName && fresh.ClientMac == event.ClientMac &&
               fresh.Action == event.Action && fresh.ReasonNote == event.ReasonNote);
    return 0;
}
