/*
 * Decodes the log's bytes to UTF-8, folds letter case and escapes text for HTML and JSON.
 * NextCodePoint reads UTF-8 for decoding, checking and folding, and AppendUtf8 writes code points
 * back. The escaping functions copy bytes from 0x80 up unchanged and do no checking, so malformed
 * input has to pass through DecodeToUtf8 before it reaches them.
 */
#include "report/text.h"

#include "monitor/cp1251.h"

namespace vestrel::report {
namespace {

// Tab and line ends count as controls too, so DecodeToUtf8 replaces them.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The next code point of `s` from `i`, or kReplacement for a malformed sequence (one byte
// consumed); overlong forms, surrogates and values above U+10FFFF are malformed.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // Through unsigned char, as a plain char may be negative from 0x80 up. `i` must lie inside
    // `s`.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // `least` is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Cut off by the end of the text. The bytes left are read again one by one, so a final E2 82
    // gives two replacements.
    if (i + length > s.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is given up, so a good character behind it survives: C3 41 gives
            // a replacement and then "A".
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

char32_t FoldCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;  // А..Я
    // These capitals lie 0x50 below their small letters: Ё, 0x0401, becomes 0x0451.
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ..Џ, Ё among them
    if (c == 0x0490) return 0x0491;                   // Ґ
    return c;
}

}  // namespace

// Does not check `c`, which must be a valid code point. U+0416 takes two bytes: 0xC0 | 0x10 is D0
// and 0x80 | 0x16 is 96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding) {
    std::string out;
    // Room for two bytes per input byte, as Cyrillic letters need; a replacement takes three, and
    // the string then grows by itself if it must.
    out.reserve(bytes.size() * 2);
    if (encoding == TextEncoding::Windows1251) {
        for (const char b : bytes) {
            const char32_t c = cp1251::Decode(static_cast<unsigned char>(b));
            AppendUtf8(out, IsControl(c) ? kReplacement : c);
        }
        return out;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const char32_t c = NextCodePoint(bytes, i);
        AppendUtf8(out, IsControl(c) ? kReplacement : c);
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Kept because NextCodePoint moves `i`, and the test below needs the sequence's start.
        const std::size_t at = i;
        // A replacement character is malformed input only where the bytes are not its own.
        if (NextCodePoint(bytes, i) == kReplacement &&
            !bytes.substr(at).starts_with("\xEF\xBF\xBD")) {
            return false;
        }
    }
    return true;
}

// Each malformed byte becomes kReplacement, so texts that differ only in such bytes can fold to
// the same key.
std::string FoldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            const char c = utf8[i++];
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c);
            continue;
        }
        AppendUtf8(out, FoldCodePoint(NextCodePoint(utf8, i)));
    }
    return out;
}

// Going byte by byte is enough: inside a multi-byte UTF-8 sequence every byte is 0x80 or above and
// matches none of the cases. Text that is already escaped gets escaped again, "&amp;" becoming
// "&amp;amp;".
void AppendHtml(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\'':
                out.append("&#39;");
                break;
            default:
                out.push_back(c);
        }
    }
}

std::string Html(std::string_view utf8) {
    std::string out;
    AppendHtml(out, utf8);
    return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b == 0x7F) {
            out.append("\\u00");
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else if (c == '<') {
            // Keeps "</script>" inert should the JSON ever stand inside a page.
            out.append("\\u003c");
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace vestrel::report
