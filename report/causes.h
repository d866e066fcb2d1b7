// The eight reason notes an event line can end with, as the report reads them: the note's text in
// UTF-8 without its " - " and its full stop, taken from the monitor's table of RouterOS phrases
// (monitor/reason_phrases.h) in its order. Each has a fixed colour in every report (Okabe-Ito's
// colour-blind-safe set; the client's own leaving, and a disconnect without a note, in quiet
// greys), and four of them are trouble: the signal or the link broke, not someone's choice.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/reason_phrases.h"

namespace vestrel::report {

// What the report adds to a RouterOS phrase, found by the phrase.
struct CauseLook {
    std::string_view phrase;
    std::string_view gloss;  // in English, for the page's legend
    bool trouble;
    std::string_view colour;
};

inline constexpr std::array<CauseLook, kReasonPhrases.size()> kCauseLooks{{
    {"too weak signal", "weak signal", true, "#D55E00"},
    {"sending station leaving", "the client left", false, "#C9CED4"},
    {"key exchange timeout", "key exchange timeout", true, "#E69F00"},
    {"key exchange failed", "key exchange failed", true, "#CC79A7"},
    {"request to disconnect", "the operator", false, "#56B4E9"},
    {"disabling", "point configuration", false, "#009E73"},
    {"access-list changed", "access list", false, "#0072B2"},
    {"extensive data loss", "data loss", true, "#222222"},
}};

// Every phrase of the monitor's table has its look, and no look names a phrase it lacks.
consteval bool EveryPhraseHasItsLook() {
    for (const ReasonPhrase& r : kReasonPhrases) {
        int found = 0;
        for (const CauseLook& look : kCauseLooks) found += look.phrase == r.phrase;
        if (found != 1) return false;
    }
    return true;
}
static_assert(EveryPhraseHasItsLook(), "a RouterOS phrase without its colour and gloss");

struct KnownCause {
    std::string text;  // the note's text in UTF-8
    std::string_view gloss;
    bool trouble;
    std::string_view colour;
};

// The notes in the monitor's order.
const std::vector<KnownCause>& KnownCauses();

// A disconnect without a note; a note the table does not know (an edited file).
inline constexpr std::string_view kNoCauseColour = "#E4E7EB";
inline constexpr std::string_view kOtherCauseColour = "#6E7781";

// The row of `text`, or nullptr.
const KnownCause* FindKnownCause(std::string_view text);

// True for a note's text (as in CauseCount) that is trouble.
bool IsTroubleCause(const std::string& cause);

}  // namespace vestrel::report
