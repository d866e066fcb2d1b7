// The main window's fixed layout and texts, shared by every front-end: positions and sizes in
// pixels at 96 dpi (scaled by the front-end in proportion to the font's text height, 13 pixels
// there, or, what comes to the same, to the screen's resolution), texts as Windows-1251 bytes.
// Constant data only.
#pragma once

#include <array>
#include <string_view>

namespace vestrel::layout {

struct Rect {
    int left, top, width, height;
};

// "Просмотр переходов клиентов между точками MikroTik"
inline constexpr std::string_view kCaption =
    "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0 \xEF\xE5\xF0\xE5\xF5\xEE\xE4\xEE\xE2 "
    "\xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 \xEC\xE5\xE6\xE4\xF3 \xF2\xEE\xF7\xEA\xE0\xEC\xE8 MikroTik";

inline constexpr int kClientWidth = 941;
inline constexpr int kClientHeight = 637;
inline constexpr int kFontPixelHeight = 11;  // character height of "MS Sans Serif" 8 pt
inline constexpr int kTextHeight = 13;       // text height of that font, the unit of scaling
inline constexpr std::string_view kFontFamily = "MS Sans Serif";

// Which of the tracker's lists a pane shows.
enum class ListId { EventLog, PointNames, ConnectedClients, KnownClients, ClientPoints };

struct Pane {
    const char* name;
    Rect rect;
    ListId list;
};

// In tab order.
inline constexpr std::array<Pane, 5> kPanes{{
    {"Memo1", {0, 24, 521, 601}, ListId::EventLog},
    {"Memo2", {528, 24, 281, 241}, ListId::PointNames},
    {"Memo3", {528, 288, 121, 337}, ListId::ConnectedClients},
    {"Memo4", {816, 24, 121, 601}, ListId::KnownClients},
    {"Memo5", {656, 288, 153, 337}, ListId::ClientPoints},
}};

struct Label {
    const char* name;
    int left, top, height;  // width follows the text in the window's font
    std::string_view text;
};

inline constexpr std::array<Label, 5> kLabels{{
    // "Лог подключений клиентов к точкам"
    {"Label1", 120, 8, 13,
     "\xCB\xEE\xE3 \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE9 \xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 "
     "\xEA \xF2\xEE\xF7\xEA\xE0\xEC"},
    // "Имена использовавшихся точек"
    {"Label2", 536, 8, 13,
     "\xC8\xEC\xE5\xED\xE0 \xE8\xF1\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xE2\xF8\xE8\xF5\xF1\xFF "
     "\xF2\xEE\xF7\xE5\xEA"},
    // "Подключенные клиенты"
    {"Label3", 528, 272, 13,
     "\xCF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xED\xFB\xE5 \xEA\xEB\xE8\xE5\xED\xF2\xFB"},
    // "MAC-адреса всех подключавшихся"
    {"Label4", 752, 8, 13,
     "MAC-\xE0\xE4\xF0\xE5\xF1\xE0 \xE2\xF1\xE5\xF5 "
     "\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE0\xE2\xF8\xE8\xF5\xF1\xFF"},
    // "Находятся на точках"
    {"Label5", 672, 272, 13,
     "\xCD\xE0\xF5\xEE\xE4\xFF\xF2\xF1\xFF \xED\xE0 \xF2\xEE\xF7\xEA\xE0\xF5"},
}};

// Scales a length given at 96 dpi by the ratio of the font's text height to 13 pixels,
// rounding as integer arithmetic does on the platform's own dialogs (half away from zero).
constexpr int Scale(int length, int textHeight) {
    return (length * textHeight + kTextHeight / 2) / kTextHeight;
}

// Scales a length given at 96 dpi to a screen of `dpi` dots per inch, half up: the text height of
// the window's font grows in the same proportion, and exact multiples (120, 144, 192 dpi) keep the
// layout's proportions to the pixel. At 96 dpi every length stays as given.
constexpr int ScaleToDpi(int length, int dpi) { return (length * dpi + 48) / 96; }

}  // namespace vestrel::layout
