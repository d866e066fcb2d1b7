/*
 * Converts between Windows-1251 bytes and UTF-16 through one 256-entry table that is computed at
 * compile time, so it needs no set-up call and never changes. Decoding indexes the table by byte
 * and yields exactly one UTF-16 unit per byte; encoding searches the same table in reverse, so
 * both directions agree.
 */
#include "monitor/cp1251.h"

namespace vestrel::cp1251 {
namespace {

// 0x80..0xBF: the irregular block of the code page (Serbian, Macedonian, Ukrainian and
// Belarusian letters, punctuation and signs).
constexpr char16_t kUpperBlock[64] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',  // 88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',  // 98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',  // A0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',  // A8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',  // B0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',  // B8
};

constexpr std::array<char16_t, 256> MakeTable() {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 0x80; ++b) t[b] = static_cast<char16_t>(b);
    for (int b = 0x80; b < 0xC0; ++b) t[b] = kUpperBlock[b - 0x80];
    // The last 64 bytes run parallel to Unicode: 0xC0 gives U+0410, 0xD1 gives U+0421 and 0xFF
    // gives U+044F.
    for (int b = 0xC0; b < 0x100; ++b) t[b] = static_cast<char16_t>(0x0410 + (b - 0xC0));  // А..я
    return t;
}

constexpr std::array<char16_t, 256> kTable = MakeTable();

}  // namespace

const std::array<char16_t, 256>& Table() { return kTable; }

std::u16string Decode(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast matters: where char is signed, a byte from 0x80 up would otherwise be negative
        // and miss its table entry.
        out[i] = Decode(static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

// Text already in `out` stays; the new characters start at its old length.
void AppendVisible(std::string_view bytes, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[start + i] = Visible(static_cast<unsigned char>(bytes[i]));
    }
}

std::u16string DecodeVisible(std::string_view bytes) {
    std::u16string out;
    AppendVisible(bytes, out);
    return out;
}

// All or nothing: one character without a byte discards the whole result, while empty text gives
// an empty string, not nullopt.
std::optional<std::string> Encode(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The upper half by search: this runs for a stamp's few non-ASCII characters only.
        int byte = 0x80;
        while (byte < 0x100 && kTable[static_cast<std::size_t>(byte)] != c) ++byte;
        // 0x100 means the search ran past the table's end, as for U+00C0; U+0416 stops at 0xC6.
        if (byte == 0x100) return std::nullopt;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

}  // namespace vestrel::cp1251
