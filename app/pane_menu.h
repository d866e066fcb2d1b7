// The panes' context menu texts, shared by every front-end and in the window's language like its
// captions: Windows-1251 bytes, the label with an ampersand before its access key, and the
// shortcut that the menu shows in a column of its own after a tab. Constant data only.
#pragma once

#include <string_view>

namespace vestrel::pane_menu {

struct Item {
    std::string_view label;
    std::string_view shortcut;
};

// "&Копировать", Ctrl+C
inline constexpr Item kCopy{"&\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC", "Ctrl+C"};
// "Выделить &всё", Ctrl+A
inline constexpr Item kSelectAll{"\xC2\xFB\xE4\xE5\xEB\xE8\xF2\xFC &\xE2\xF1\xB8", "Ctrl+A"};

}  // namespace vestrel::pane_menu
