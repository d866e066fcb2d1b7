#include "report/event_reader.h"

#include <array>
#include <string>

#include "monitor/cp1251.h"
#include "monitor/event_line.h"

namespace vestrel::report {
namespace {

std::string Utf8Of(std::string_view windows1251) {
    std::string out;
    for (const char b : windows1251) AppendUtf8(out, cp1251::Decode(static_cast<unsigned char>(b)));
    return out;
}

struct Verb {
    std::string text;
    EventKind kind;
    TextEncoding encoding;
};

// The writer's own verbs, and the same words in UTF-8.
const std::array<Verb, 4>& Verbs() {
    static const std::array<Verb, 4> verbs{{
        {std::string(kConnectVerb), EventKind::Connect, TextEncoding::Windows1251},
        {std::string(kDisconnectVerb), EventKind::Disconnect, TextEncoding::Windows1251},
        {Utf8Of(kConnectVerb), EventKind::Connect, TextEncoding::Utf8},
        {Utf8Of(kDisconnectVerb), EventKind::Disconnect, TextEncoding::Utf8},
    }};
    return verbs;
}

// A stamp is a few dozen bytes; longer texts in front of " ID " are not tried as one.
constexpr std::size_t kLongestStamp = 64;

// The last verb of the line: a point name has no space, so it cannot hold one, and no reason note
// does, while the MAC text in front may hold anything.
const Verb* FindLastVerb(std::string_view line, std::size_t& at) {
    for (std::size_t i = line.size(); i-- > 0;) {
        if (line[i] != ' ') continue;
        for (const Verb& verb : Verbs()) {
            if (line.substr(i).starts_with(verb.text)) {
                at = i;
                return &verb;
            }
        }
    }
    return nullptr;
}

// The stamp that ends at `end`, begun as early as possible within kLongestStamp bytes; the
// earliest start is the whole stamp even when the fragment in front ends in digits.
bool FindStampEndingAt(std::string_view head, std::size_t end, EventParts& parts) {
    const std::size_t first = end > kLongestStamp ? end - kLongestStamp : 0;
    for (std::size_t start = first; start < end; ++start) {
        if (ParseStamp(head.substr(start, end - start), parts.stamp)) {
            parts.start = start;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadEventLine(std::string_view line, EventParts& parts) {
    std::size_t verbAt = 0;
    const Verb* verb = FindLastVerb(line, verbAt);
    if (verb == nullptr) return false;
    parts.kind = verb->kind;
    parts.encoding = verb->encoding;

    // After the verb: the point name up to the first space, then nothing or " - " and the note.
    std::string_view rest = line.substr(verbAt + verb->text.size());
    const std::size_t space = rest.find(' ');
    parts.point = rest.substr(0, space);
    parts.cause = {};
    if (space != std::string_view::npos) {
        std::string_view note = rest.substr(space);
        if (!note.starts_with(" - ")) return false;
        note.remove_prefix(3);
        if (note.ends_with('.')) note.remove_suffix(1);
        parts.cause = note;
    }

    // Before it: the stamp, " ID " and the MAC text. An unfinished line in front holds a " ID "
    // of its own, so the last one behind a stamp is tried first; then the first, whose stamp may
    // have an unfinished one glued in front of it. Two tries at most, whatever the MAC text holds.
    const std::string_view head = line.substr(0, verbAt);
    const std::size_t first = head.find(kIdText);
    if (first == std::string_view::npos) return false;
    const std::size_t last = head.rfind(kIdText);
    const auto readAt = [&](std::size_t id) {
        if (!FindStampEndingAt(head, id, parts)) return false;
        parts.mac = head.substr(id + kIdText.size());
        return true;
    };
    return (last != first && readAt(last)) || readAt(first);
}

}  // namespace vestrel::report
