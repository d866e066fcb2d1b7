// Text in the system's ANSI code page (paths, the system's own messages, notices) to and from
// the UTF-16 of the wide-character API. Windows only; the one place that both programs and the
// report convert with. Pure; throw only std::bad_alloc. Bytes that the code page cannot map
// come out as the system's default character.
#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// `bytes`, read in the system's ANSI code page, as UTF-16.
std::wstring SystemText(std::string_view bytes);

// `text` in the system's ANSI code page.
std::string SystemBytes(std::wstring_view text);

}  // namespace vestrel
