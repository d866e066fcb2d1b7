// Text for the wide-character API. The program's own Windows-1251 texts (captions, panes) are
// decoded as such, so that Russian reads right whatever the system's ANSI code page; error texts,
// which carry the system's own messages, are decoded as that code page. Pure; throws only
// std::bad_alloc.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "monitor/cp1251.h"
#include "monitor/system_text_win32.h"  // SystemText, for the system's own texts

namespace vestrel {

inline std::wstring Wide(std::string_view cp1251Bytes) {
    const std::u16string decoded = cp1251::Decode(cp1251Bytes);
    return std::wstring(decoded.begin(), decoded.end());
}

}  // namespace vestrel
