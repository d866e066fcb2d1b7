// The eight reason notes an event line can end with, as the report reads them: the note's text in
// UTF-8 without its " - " and its full stop, taken from the monitor's table of RouterOS phrases
// (monitor/reason_phrases.h) in its order. Each has a fixed colour in every report, and four of
// them are trouble: the signal or the link broke, not someone's choice. The colours start from
// Okabe and Ito's colour-blind-safe set, moved until any two of them, the greys included, are at
// least 20 apart (CIE76) under normal vision and simulated protanopia, deuteranopia and
// tritanopia (tests/report/colour_test.cpp checks it); the client's own leaving, a disconnect
// without a note and a note the table does not know are greys of three lightnesses.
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
    std::string_view gloss;    // in English, for the page's legend
    std::string_view glossRu;  // in Russian, where the note alone says too little
    bool trouble;
    std::string_view colour;
};

inline constexpr std::array<CauseLook, kReasonPhrases.size()> kCauseLooks{{
    {"too weak signal", "weak signal", "", true, "#CB5800"},
    {"sending station leaving", "the client left", "", false, "#A6A6A6"},
    {"key exchange timeout", "key exchange timeout", "", true, "#E69F00"},
    {"key exchange failed", "key exchange failed", "", true, "#AD72AC"},
    {"request to disconnect", "the operator", "", false, "#5DBCF2"},
    {"disabling", "the point disabled or reconfigured", "точку выключили или перенастроили", false,
     "#34975B"},
    // RouterOS drops the clients that a changed access list (with its signal ranges) no longer
    // admits; Vestrel's note calls it the signal's configuration.
    {"access-list changed", "the access list changed", "изменён список доступа", false, "#0059A3"},
    {"extensive data loss", "data loss", "", true, "#222222"},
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
    std::string_view glossRu;
    bool trouble;
    std::string_view colour;
};

// The notes in the monitor's order.
const std::vector<KnownCause>& KnownCauses();

// A disconnect without a note; a note the table does not know (an edited file).
inline constexpr std::string_view kNoCauseColour = "#E3E3E3";
inline constexpr std::string_view kOtherCauseColour = "#6C6C6C";

// The row of `text`, or nullptr.
const KnownCause* FindKnownCause(std::string_view text);

// True for a note's text (as in CauseCount) that is trouble.
bool IsTroubleCause(const std::string& cause);

}  // namespace vestrel::report
