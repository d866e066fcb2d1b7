// The eight RouterOS disconnect reasons the event line names, each as the phrase the access point
// writes and the note Vestrel appends to the line for it (Windows-1251 bytes, with its " - " and
// its full stop). The window's parser finds the phrases; the report reads the notes back and
// builds its colours and glosses on these rows, so the two cannot fall out of step.
#pragma once

#include <array>
#include <string_view>

namespace vestrel {

struct ReasonPhrase {
    std::string_view phrase;
    std::string_view note;  // Windows-1251 bytes
};

// The parser tries them in this order; a later match overwrites an earlier one.
inline constexpr std::array<ReasonPhrase, 8> kReasonPhrases{{
    // " - Слабый сигнал." (weak signal)
    {"too weak signal", " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB."},
    // " - Клиент отключился." (the client disconnected)
    {"sending station leaving",
     " - \xCA\xEB\xE8\xE5\xED\xF2 \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF."},
    // " - Таймаут шифрования." (encryption timeout)
    {"key exchange timeout",
     " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    // " - Ошибка шифрования." (encryption error)
    {"key exchange failed",
     " - \xCE\xF8\xE8\xE1\xEA\xE0 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    // " - Отключил оператор." (disconnected by the operator)
    {"request to disconnect",
     " - \xCE\xF2\xEA\xEB\xFE\xF7\xE8\xEB \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0."},
    // " - Настройка точки." (access point configuration)
    {"disabling", " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF2\xEE\xF7\xEA\xE8."},
    // " - Настройка сигнала." (signal configuration)
    {"access-list changed",
     " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF1\xE8\xE3\xED\xE0\xEB\xE0."},
    // " - Потеря данных." (data loss)
    {"extensive data loss", " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5."},
}};

}  // namespace vestrel
