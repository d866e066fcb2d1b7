// Text for the wide-character API. The program's own Windows-1251 texts (captions, panes) are
// decoded as such, so that Russian reads right whatever the system's ANSI code page; error texts,
// which carry the system's own messages, are decoded as that code page. Pure; throws only
// std::bad_alloc.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "monitor/cp1251.h"

namespace vestrel {

inline std::wstring Wide(std::string_view cp1251Bytes) {
    const std::u16string decoded = cp1251::Decode(cp1251Bytes);
    return std::wstring(decoded.begin(), decoded.end());
}

// Bytes in the system's ANSI code page, such as FormatMessageA's texts.
inline std::wstring SystemText(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), wide);
    return text;
}

}  // namespace vestrel
