/*
 * Converts through the Windows API in two calls: the first, given no buffer, only measures, and
 * the second fills a string of exactly that size.
 */
#include "monitor/system_text_win32.h"

#include <windows.h>

#include <climits>

namespace vestrel {
namespace {

// The calls take int lengths; a longer text is cut to what they can take.
int Length(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

std::wstring SystemText(std::string_view bytes) {
    // The API reports a zero length as an error, so empty input is answered here.
    if (bytes.empty()) return {};
    const int length = Length(bytes.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    // A failed measurement returns 0, which leaves the text empty and skips the second call.
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), size);
    return text;
}

std::string SystemBytes(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = Length(text.size());
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    }
    return bytes;
}

}  // namespace vestrel
