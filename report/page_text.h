// Numbers and words as the page writes them: counts with thin spaces, durations, times, shares,
// plurals, and texts cut to a width. Pure functions; nothing throws beyond std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/stamp.h"

namespace vestrel::report::page {

// `v` with at most `decimals` decimals, trailing zeros dropped: "2.5", "3", "0".
std::string Fixed(double v, int decimals = 1);
// 12345 as "12 345" with a narrow no-break space, read alike in Russian and English.
std::string Count(std::int64_t n);
// "45 s", "12 min", "3 h 5 min", "2 d 4 h"; in Russian "45 с", "12 мин", "3 ч 5 мин", "2 дн 4 ч".
std::string Duration(std::int64_t seconds, bool russian = false);
// "2026-12-22 08:09:06", or without the seconds.
std::string When(LocalSeconds t, bool seconds = true);
std::size_t CodePoints(std::string_view utf8);
// The first `chars` characters, with "…" when cut.
std::string Shorten(const std::string& utf8, std::size_t chars);
// For a link's fragment: letters, digits and a few marks stay, every other byte is %XX.
std::string UrlComponent(const std::string& utf8);
// "1 event", "2 events".
std::string Plural(std::int64_t n, const char* one, const char* many);
// 0.123 as "12 %", 0.05 as "5 %" with one decimal below a tenth.
std::string Percent(double share);
// `n` of `of` as a share: as Percent, but "<0.1 %" where a count above 0 would read as "0 %".
std::string PercentOf(std::int64_t n, std::int64_t of);

}  // namespace vestrel::report::page
