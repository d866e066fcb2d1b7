/*
 * Joins the monitor's reason phrases with their looks into one table, built on first use, and
 * looks notes up in it by exact UTF-8 text. A text that the table lacks counts as no trouble.
 */
#include "report/causes.h"

#include "report/text.h"

namespace vestrel::report {
namespace {

// " - Слабый сигнал." as "Слабый сигнал".
std::string NoteText(std::string_view note) {
    // Each end is cut only if present, so a note without them passes whole.
    if (note.starts_with(" - ")) note.remove_prefix(3);
    if (note.ends_with('.')) note.remove_suffix(1);
    return DecodeToUtf8(note, TextEncoding::Windows1251);
}

const CauseLook& LookOf(std::string_view phrase) {
    for (const CauseLook& look : kCauseLooks) {
        if (look.phrase == phrase) return look;
    }
    return kCauseLooks.front();  // not reached: EveryPhraseHasItsLook holds
}

}  // namespace

// The vector never changes once built, so pointers from FindKnownCause stay valid. Rows follow
// kReasonPhrases, whatever the order of kCauseLooks.
const std::vector<KnownCause>& KnownCauses() {
    static const std::vector<KnownCause> causes = [] {
        std::vector<KnownCause> rows;
        for (const ReasonPhrase& r : kReasonPhrases) {
            const CauseLook& look = LookOf(r.phrase);
            rows.push_back({NoteText(r.note), look.gloss, look.glossRu, look.trouble, look.colour});
        }
        return rows;
    }();
    return causes;
}

const KnownCause* FindKnownCause(std::string_view text) {
    for (const KnownCause& c : KnownCauses()) {
        if (c.text == text) return &c;
    }
    return nullptr;
}

bool IsTroubleCause(const std::string& cause) {
    const KnownCause* known = FindKnownCause(cause);
    return known != nullptr && known->trouble;
}

}  // namespace vestrel::report
