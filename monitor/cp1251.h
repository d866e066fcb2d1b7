// Windows-1251 decoding for display and copying: a fixed 256-entry table from byte to UTF-16;
// and encoding for the texts the program writes into the file (the stamp).
// Owns no state; callable from any thread. Nothing throws except std::bad_alloc from the string
// helpers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vestrel::cp1251 {

// Shown, and copied, in place of a C0 control or DEL: the mark the event log file writes for them
// (event_line.h), so that a point or client in any pane reads as it does in the log pane and the
// file. Keeping one character per byte keeps columns equal to byte offsets.
inline constexpr char16_t kControlMark = u'?';
// Shown, and copied, in place of the code page's one unassigned byte, which the file keeps as it
// came.
inline constexpr char16_t kPlaceholder = u'\uFFFD';

// The code page's character for every byte. C0 controls and DEL map to themselves; 0x98, which the
// code page leaves unassigned, maps to U+0098 as Windows' own conversion does.
const std::array<char16_t, 256>& Table();

inline char16_t Decode(unsigned char byte) { return Table()[byte]; }

// True for the bytes that are painted and copied as something else than their character: they
// would break, hide or fake a line.
constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == 0x98; }

// The character a pane paints and copies for `byte`.
inline char16_t Visible(unsigned char byte) {
    if (byte == 0x98) return kPlaceholder;
    return IsControl(byte) ? kControlMark : Decode(byte);
}

// The code page's characters of `bytes`, control bytes included, for texts that are no pane
// lines (captions, messages).
std::u16string Decode(std::string_view bytes);

// Appends the visible characters of `bytes` to `out`, one per byte.
void AppendVisible(std::string_view bytes, std::u16string& out);
std::u16string DecodeVisible(std::string_view bytes);

// The code page's bytes for `text`, or nullopt when it holds a character the code page lacks
// (a surrogate among them: nothing outside the Basic Multilingual Plane is in it).
std::optional<std::string> Encode(std::u16string_view text);

}  // namespace vestrel::cp1251
