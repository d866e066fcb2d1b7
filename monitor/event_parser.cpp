#include "monitor/event_parser.h"

#include <array>

namespace vestrel {
namespace {

struct Reason {
    std::string_view phrase;
    std::string_view note;  // Windows-1251 bytes
};

// Tried in this order; a later match overwrites an earlier one.
constexpr std::array<Reason, 8> kReasons{{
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
    event = WirelessEvent{};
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
    for (const Reason& reason : kReasons) {
        if (w.find(reason.phrase) != std::string_view::npos) event.ReasonNote = reason.note;
    }

    return !event.Action.empty();
}

}  // namespace vestrel
