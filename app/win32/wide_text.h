// Text for the wide-character API: the program's Windows-1251 bytes decoded, so that Russian
// reads right whatever the system's ANSI code page. Pure; throws only std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "app/cp1251.h"

namespace vestrel {

inline std::wstring Wide(std::string_view cp1251Bytes) {
    const std::u16string decoded = cp1251::Decode(cp1251Bytes);
    return std::wstring(decoded.begin(), decoded.end());
}

}  // namespace vestrel
