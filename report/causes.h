// The eight reason notes an event line can end with (the writer's table, in its order), as the
// report reads them: the note's text in UTF-8 without its " - " and its full stop. Each has a
// fixed colour in every report (Okabe-Ito's colour-blind-safe set; the client's own leaving, and
// a disconnect without a note, in quiet greys), and four of them are trouble: the signal or the
// link broke, not someone's choice.
#pragma once

#include <array>
#include <string_view>

namespace vestrel::report {

struct KnownCause {
    std::string_view text;
    std::string_view gloss;  // in English, for the page's legend
    bool trouble;
    std::string_view colour;
};

inline constexpr std::array<KnownCause, 8> kKnownCauses{{
    {"Слабый сигнал", "weak signal", true, "#D55E00"},
    {"Клиент отключился", "the client left", false, "#C9CED4"},
    {"Таймаут шифрования", "key exchange timeout", true, "#E69F00"},
    {"Ошибка шифрования", "key exchange failed", true, "#CC79A7"},
    {"Отключил оператор", "the operator", false, "#56B4E9"},
    {"Настройка точки", "point configuration", false, "#009E73"},
    {"Настройка сигнала", "access list", false, "#0072B2"},
    {"Потеря данных", "data loss", true, "#222222"},
}};

// A disconnect without a note; a note the table does not know (an edited file).
inline constexpr std::string_view kNoCauseColour = "#E4E7EB";
inline constexpr std::string_view kOtherCauseColour = "#6E7781";

// The row of `text`, or nullptr.
inline const KnownCause* FindKnownCause(std::string_view text) {
    for (const KnownCause& c : kKnownCauses) {
        if (c.text == text) return &c;
    }
    return nullptr;
}

}  // namespace vestrel::report
