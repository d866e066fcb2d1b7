// Text of the report: the event log file's bytes decoded to UTF-8 for the page and the JSON, the
// letter case that decides whether two spellings name one point or client, and the escaping that
// keeps text from the network from becoming markup. Pure functions; nothing throws beyond
// std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

namespace vestrel::report {

// How the fixed words of a line are written: Vestrel writes Windows-1251; a file that an editor
// saved as UTF-8 (often with a byte-order mark) and that Vestrel went on appending to holds both.
enum class TextEncoding : unsigned char { Windows1251, Utf8 };

// Shown in place of a control byte and of bytes that are no valid UTF-8.
inline constexpr char32_t kReplacement = U'\uFFFD';

void AppendUtf8(std::string& out, char32_t c);

// The text of `bytes` as UTF-8: Windows-1251 through the code page's table, UTF-8 checked. Control
// characters (C0, DEL and C1) and malformed sequences become kReplacement, one for each.
std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding);

// True when `bytes` are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// The UTF-8 text with Latin and Cyrillic capitals made small: the window's lists take "AP-Hall"
// and "ap-hall", or two spellings of one MAC, for one entry, and so does the report.
std::string FoldCase(std::string_view utf8);

// Appends `utf8` escaped for HTML text and attribute values (SVG inline in HTML included).
void AppendHtml(std::string& out, std::string_view utf8);
std::string Html(std::string_view utf8);

// Appends `utf8` as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace vestrel::report
