/*
 * Reads local time stamps out of text, settles whether day or month comes first, and converts
 * between calendar fields and a count of seconds. ParseStamp keeps the date's numbers in the order
 * written; ToLocalSeconds gives them meaning under one DateOrder and rejects impossible dates.
 * StampOrder gathers its evidence per separator in forms_, so Observe has to see the file's stamps
 * before OrderOf, Span or Decisions is asked, or a later stamp can change the answer.
 */
#include "report/stamp.h"

#include <algorithm>
#include <cstdio>

#include "monitor/local_stamp.h"

namespace vestrel::report {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads 1 to `maxDigits` digits at `i`; the count read goes to `digits`.
bool ReadNumber(std::string_view s, std::size_t& i, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        // One digit too many fails the read instead of ending it: with a limit of 2, "123" is
        // refused, not read as 12 with a 3 left over.
        if (++digits > maxDigits) return false;
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    return digits > 0;
}

bool SkipSpaces(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && s[i] == ' ') ++i;
    return i > start;
}

enum class Meridiem { None, Am, Pm };

// An AM/PM text at `i` ("AM", "pm", "a.m.", "P"...), letters and full stops only. Another word
// (a designator of a language this reader does not know) is refused: the hour could not be read.
bool ReadMeridiem(std::string_view s, std::size_t& i, Meridiem& meridiem) {
    std::string letters;
    std::size_t k = i;
    while (k < s.size() && (IsLetter(s[k]) || s[k] == '.')) {
        // Setting bit 0x20 makes an ASCII capital small, and full stops drop out, so "A.M."
        // compares as "am".
        if (s[k] != '.') letters.push_back(static_cast<char>(s[k] | 0x20));
        ++k;
    }
    if (letters == "am" || letters == "a") {
        meridiem = Meridiem::Am;
    } else if (letters == "pm" || letters == "p") {
        meridiem = Meridiem::Pm;
    } else {
        return false;
    }
    i = k;
    return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; ToLocalSeconds tests the month before it calls.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, which puts the leap day at its end. 2027-01-04 becomes year
    // 2026: era 5, year 26 of the era, day 309 of the year, day 9805 of the era. 5 * 146097 + 9805
    // - 719468 gives 20822 days, where 719468 is the distance from 0000-03-01 to 1970-01-01.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

// Walks one cursor through the text and writes each field as it is read, so after false `f` may be
// partly filled.
bool ParseStamp(std::string_view s, StampFields& f) {
    std::size_t i = 0;
    int digits = 0;
    // The date.
    if (!ReadNumber(s, i, 4, f.date[0], f.dateDigits[0])) return false;
    if (i >= s.size() || (s[i] != '.' && s[i] != '/' && s[i] != '-')) return false;
    // The optional space is part of the form: "22.12.2026" and "22. 12. 2026" have different
    // separators and are decided apart by StampOrder.
    f.separator = {s[i], '\0'};
    ++i;
    if (i < s.size() && s[i] == ' ') {
        f.separator[1] = ' ';
        ++i;
    }
    if (!ReadNumber(s, i, 2, f.date[1], f.dateDigits[1])) return false;
    if (i >= s.size() || s[i] != f.separator[0]) return false;
    ++i;
    if (f.separator[1] == ' ') {
        if (i >= s.size() || s[i] != ' ') return false;
        ++i;
    }
    // Four digits in front can only be a year, which leaves at most two for the last number.
    // Otherwise the year is last and must have two or four digits, by the checks below.
    const bool yearFirst = f.dateDigits[0] == 4;
    if (!ReadNumber(s, i, yearFirst ? 2 : 4, f.date[2], f.dateDigits[2])) return false;
    if (f.dateDigits[0] == 3) return false;
    if (!yearFirst && (f.dateDigits[2] == 1 || f.dateDigits[2] == 3)) return false;
    // "2026. 12. 22." ends its date with the separator once more.
    if (f.separator[0] == '.' && i < s.size() && s[i] == '.') ++i;
    if (!SkipSpaces(s, i)) return false;

    // The time, with its AM/PM text before or after it.
    Meridiem meridiem = Meridiem::None;
    if (i < s.size() && IsLetter(s[i])) {
        if (!ReadMeridiem(s, i, meridiem) || !SkipSpaces(s, i)) return false;
    }
    if (!ReadNumber(s, i, 2, f.hour, digits)) return false;
    if (i >= s.size() || (s[i] != ':' && s[i] != '.')) return false;
    const char timeSeparator = s[i++];
    if (!ReadNumber(s, i, 2, f.minute, digits) || digits != 2) return false;
    if (i >= s.size() || s[i] != timeSeparator) return false;
    ++i;
    if (!ReadNumber(s, i, 2, f.second, digits) || digits != 2) return false;
    // A text behind the time is looked for only when none stood before it, and needs a space in
    // front: "8:09:06 PM" is read, "8:09:06PM" is not.
    if (meridiem == Meridiem::None && i < s.size()) {
        if (!SkipSpaces(s, i) || !ReadMeridiem(s, i, meridiem)) return false;
    }
    if (i != s.size()) return false;

    if (f.minute > 59 || f.second > 59) return false;
    if (meridiem == Meridiem::None) return f.hour <= 23;
    if (f.hour > 12) return false;
    // Twelve counts as zero before the half day is added: 12 AM gives 0, 12 PM gives 12 and 1 PM
    // gives 13.
    f.hour = f.hour % 12 + (meridiem == Meridiem::Pm ? 12 : 0);
    return true;
}

std::optional<LocalSeconds> ToLocalSeconds(const StampFields& f, DateOrder order) {
    int y = 0;
    int m = 0;
    int d = 0;
    int yearDigits = 0;
    switch (order) {
        case DateOrder::YearFirst:
            y = f.date[0], m = f.date[1], d = f.date[2], yearDigits = f.dateDigits[0];
            break;
        case DateOrder::DayFirst:
            d = f.date[0], m = f.date[1], y = f.date[2], yearDigits = f.dateDigits[2];
            break;
        case DateOrder::MonthFirst:
            m = f.date[0], d = f.date[1], y = f.date[2], yearDigits = f.dateDigits[2];
            break;
    }
    // Two-digit years: 70..99 are the last century, the rest this one.
    if (yearDigits <= 2) y += y >= 70 ? 1900 : 2000;
    // The Buddhist era's years (Thai settings write 2570 for 2027) run 543 ahead. From 2513, its
    // 1970, a year is read as one of them: no clock that writes these files reaches the 26th
    // century, and a Buddhist year below that would be before any such clock's time.
    if (y >= 2513) y -= 543;
    // A wrong order often fails here: 22.12.2026 read month first has month 22. Observe relies on
    // the nullopt to leave such readings out of its bounds.
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    return FromCivil(y, m, d, f.hour, f.minute, f.second);
}

LocalSeconds FromCivil(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

LocalSeconds LocalTimeOf(std::chrono::system_clock::time_point moment) {
    // "20270104-170000"
    const std::string compact = LocalStamp::Compact(moment);
    // Reads `n` digits from position `at`; position 8, the hyphen, is stepped over by the offsets
    // below.
    const auto number = [&](std::size_t at, std::size_t n) {
        int value = 0;
        for (std::size_t i = at; i < at + n && i < compact.size(); ++i) {
            value = value * 10 + (compact[i] - '0');
        }
        return value;
    };
    return FromCivil(number(0, 4), number(4, 2), number(6, 2), number(9, 2), number(11, 2),
                     number(13, 2));
}

CivilTime ToCivil(LocalSeconds t) {
    // Rounds down for times before 1970 too, so `rest` stays within 0 to 86399: t = -1 gives day
    // -1 and rest 86399, which is 23:59:59 on 1969-12-31.
    std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    const std::int64_t rest = t - days * 86400;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int doe = static_cast<int>(days - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as in DaysFromCivil, whose inverse this is. Day 306 of such a year
    // gives mp 10, so month 1 and day 1, and the year goes up by one for January and February.
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    const int y = static_cast<int>(yoe + era * 400) + (m <= 2);
    return {y,
            m,
            d,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

std::string IsoLocal(LocalSeconds t) {
    const CivilTime c = ToCivil(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

void StampOrder::Bounds::Add(LocalSeconds t) {
    // `any` marks the first stamp, since zero is itself a valid time and cannot stand for "none
    // yet".
    if (!any || t < earliest) earliest = t;
    if (!any || t > latest) latest = t;
    any = true;
}

// Adds the form when it is new. The reference points into forms_, so it holds only until another
// form is added.
StampOrder::Form& StampOrder::FormOf(const std::array<char, 2>& separator) {
    for (Form& form : forms_) {
        if (form.separator == separator) return form;
    }
    forms_.push_back(Form{separator});
    return forms_.back();
}

const StampOrder::Form* StampOrder::FindForm(const std::array<char, 2>& separator) const {
    for (const Form& form : forms_) {
        if (form.separator == separator) return &form;
    }
    return nullptr;
}

// The order is not known until the last stamp is seen, so bounds are kept for both readings and
// Span later picks the decided one.
void StampOrder::Observe(const StampFields& f) {
    Form& form = FormOf(f.separator);
    const auto add = [&](DateOrder order) {
        if (const auto t = ToLocalSeconds(f, order)) {
            form.bounds[static_cast<std::size_t>(order)].Add(*t);
        }
    };
    if (f.dateDigits[0] == 4) {
        add(DateOrder::YearFirst);
        return;
    }
    // A number above 31 is no day in either order and so counts as no evidence.
    if (f.date[0] > 12 && f.date[0] <= 31) form.firstAbove12 = true;
    if (f.date[1] > 12 && f.date[1] <= 31) form.secondAbove12 = true;
    add(DateOrder::DayFirst);
    add(DateOrder::MonthFirst);
}

// Evidence for day first wins even when the same form also has a second number above 12; those
// stamps then resolve to nullopt.
DateOrder StampOrder::Decide(const Form& form) {
    if (form.firstAbove12) return DateOrder::DayFirst;
    if (form.secondAbove12) return DateOrder::MonthFirst;
    return form.separator[0] == '/' ? DateOrder::MonthFirst : DateOrder::DayFirst;
}

DateOrder StampOrder::OrderOf(const StampFields& f) const {
    if (f.dateDigits[0] == 4) return DateOrder::YearFirst;
    const Form* form = FindForm(f.separator);
    // A separator that was never observed gets the default order for its character.
    return form ? Decide(*form) : Decide(Form{f.separator});
}

std::optional<std::pair<LocalSeconds, LocalSeconds>> StampOrder::Span() const {
    Bounds all;
    for (const Form& form : forms_) {
        // Year-first dates can share a separator with the others, so both bounds count. The
        // rejected order is left out: 03.04.2026 read as 4 March must not stretch a day-first
        // span.
        for (const DateOrder order : {DateOrder::YearFirst, Decide(form)}) {
            const Bounds& b = form.bounds[static_cast<std::size_t>(order)];
            if (b.any) {
                all.Add(b.earliest);
                all.Add(b.latest);
            }
        }
    }
    if (!all.any) return std::nullopt;
    return std::pair{all.earliest, all.latest};
}

std::vector<std::string> StampOrder::Decisions() const {
    std::vector<std::string> out;
    for (const Form& form : forms_) {
        const auto& dayFirst = form.bounds[static_cast<std::size_t>(DateOrder::DayFirst)];
        const auto& monthFirst = form.bounds[static_cast<std::size_t>(DateOrder::MonthFirst)];
        if (!dayFirst.any && !monthFirst.any) continue;  // year-first dates only
        std::string text = "\"";
        text.push_back(form.separator[0]);
        text += Decide(form) == DateOrder::DayFirst ? "\" dates day first" : "\" dates month first";
        if (!form.firstAbove12 && !form.secondAbove12) text += " (no number above 12 decided it)";
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace vestrel::report
