/*
 * Turns numbers, times and UTF-8 texts into the short strings that the page shows. Shares pass
 * through a chain: PercentOf compares the finished text of Percent, which scales the share and
 * leaves the rounding to Fixed. Plural likewise builds on Count. The functions share no state and
 * escape nothing for HTML, so a result such as "<0.1 %" has to be escaped by the caller.
 */
#include "report/page_text.h"

#include <algorithm>
#include <cstdio>

namespace vestrel::report::page {

std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    // Zeros are dropped only behind a decimal point; without this test "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // -0.04 prints as "-0.0" and is cut to "-0", which would show a sign on nothing.
    return s == "-0" ? "0" : s;
}

// 12345 as "12 345" with a narrow no-break space, read alike in Russian and English.
std::string Count(std::int64_t n) {
    // Grouped without its sign, which would otherwise count as a digit.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A gap goes where the digits left are a multiple of three: in "12345" before index 2,
        // with 3 left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append("\u202F");
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

// Shows at most two units and drops the rest without rounding: 93784 seconds are 1563 minutes, 26
// hours, so "1 d 2 h".
std::string Duration(std::int64_t seconds, bool russian) {
    const char* const s = russian ? " \u0441" : " s";
    const char* const min = russian ? " \u043C\u0438\u043D" : " min";
    const char* const h = russian ? " \u0447" : " h";
    const char* const d = russian ? " \u0434\u043D" : " d";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + std::to_string(...).
    std::string out;
    if (seconds < 60) return out.append(std::to_string(seconds)).append(s);
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) return out.append(std::to_string(minutes)).append(min);
    const std::int64_t hours = minutes / 60;
    if (hours < 24) {
        out.append(std::to_string(hours)).append(h);
        // A second unit of zero is left out: 7200 seconds read "2 h".
        if (minutes % 60) out.append(" ").append(std::to_string(minutes % 60)).append(min);
        return out;
    }
    out.append(std::to_string(hours / 24)).append(d);
    if (hours % 24) out.append(" ").append(std::to_string(hours % 24)).append(h);
    return out;
}

// "2026-12-22 08:09:06", or without the seconds.
std::string When(LocalSeconds t, bool seconds) {
    std::string iso = IsoLocal(t);
    // Relies on the date taking the first ten characters; the first 16 then end with the minutes.
    iso[10] = ' ';
    return seconds ? iso : iso.substr(0, 16);
}

// Counts the bytes that don't continue a UTF-8 character (10xxxxxx), so a two-byte letter counts
// once.
std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `chars` characters, with "…" when cut.
std::string Shorten(const std::string& utf8, std::size_t chars) {
    if (CodePoints(utf8) <= chars) return utf8;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        // Stops at the first byte of character number `chars`, never inside one, and the "…" takes
        // that place: "Abcdef" cut to 4 is "Abc…". `chars` must be at least 1.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && kept++ == chars - 1) break;
    }
    return utf8.substr(0, i) + "\u2026";
}

// For a link's fragment: letters, digits and a few marks stay, every other byte is %XX.
std::string UrlComponent(const std::string& utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        // Unsigned, because a negative char would give a wrong index into kHex after the shift.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
            c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// "1 event", "2 events".
std::string Plural(std::int64_t n, const char* one, const char* many) {
    return Count(n) + " " + (n == 1 ? one : many);
}

// The one decimal depends on the share before rounding: 0.0996 becomes "10.0" and then "10".
std::string Percent(double share) { return Fixed(100 * share, share < 0.1 ? 1 : 0) + "\u202F%"; }

}  // namespace vestrel::report::page

namespace vestrel::report::page {

std::string PercentOf(std::int64_t n, std::int64_t of) {
    // Nothing out of nothing reads as 0 % and is not divided.
    if (of <= 0) return Percent(0);
    const std::string shown = Percent(static_cast<double>(n) / static_cast<double>(of));
    // Compares the shown texts, so it follows Percent's own rounding: 1 of 5000 is 0.02 %, would
    // read as 0 % and becomes "<0.1 %".
    return n > 0 && shown == Percent(0) ? "<0.1\u202F%" : shown;
}

}  // namespace vestrel::report::page
