// The stamps in front of the event lines: the local date in the writer's short date format and
// the local time in its long time format, as the regional settings gave them when the line was
// written. Read forms: the date as three numbers with ".", "/" or "-" between them (a space may
// follow each, and a "." the last), year first when it has four digits; the time as hour,
// minutes and seconds with ":" or "." between them, 24-hour or 12-hour with an AM/PM text before
// or after it. Where a form leaves day and month order open, the file's own lines decide
// (StampOrder). Nothing here throws beyond std::bad_alloc.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::report {

// Seconds since 1970-01-01 00:00:00 on the local calendar. The stamps carry no zone, so the
// report counts in local time as the file does.
using LocalSeconds = std::int64_t;

// A stamp's numbers as written, before day and month order is known.
struct StampFields {
    std::array<int, 3> date{};        // in the order written
    std::array<int, 3> dateDigits{};  // how many digits each had
    std::array<char, 2> separator{};  // between the date's numbers: '.', '/' or '-', maybe ' '
    int hour = 0;                     // on the 24-hour clock
    int minute = 0;
    int second = 0;
};

// Reads a whole stamp text; false when the text is no stamp of the forms above.
bool ParseStamp(std::string_view text, StampFields& fields);

enum class DateOrder : unsigned char { DayFirst, MonthFirst, YearFirst };

// The date and time of `fields` read in `order`, or nullopt when that gives no calendar date.
std::optional<LocalSeconds> ToLocalSeconds(const StampFields& fields, DateOrder order);

// "2026-12-22T08:09:06".
std::string IsoLocal(LocalSeconds t);

struct CivilTime {
    int year, month, day, hour, minute, second;
};
CivilTime ToCivil(LocalSeconds t);
// The machine's local time at `moment`.
LocalSeconds LocalTimeOf(std::chrono::system_clock::time_point moment);
LocalSeconds FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Decides the day and month order of each date form from the stamps of one file: a first number
// above 12 anywhere in the file means day first, else a second number above 12 means month first,
// else "/" dates are month first and the others day first (as the regional settings that write
// them usually are). Forms are told apart by their separator, so a file written under two
// regional settings (say "22.12.2026" and "12/22/2026") reads right in both halves.
class StampOrder {
public:
    // Pass one: every stamp of the file.
    void Observe(const StampFields& fields);

    DateOrder OrderOf(const StampFields& fields) const;
    std::optional<LocalSeconds> Resolve(const StampFields& fields) const {
        return ToLocalSeconds(fields, OrderOf(fields));
    }

    // The earliest and latest stamp of pass one read in the orders decided, or nullopt when no
    // stamp gave a date.
    std::optional<std::pair<LocalSeconds, LocalSeconds>> Span() const;

    // For the page: how the file's ambiguous dates were read, e.g. "\".\" dates day first".
    std::vector<std::string> Decisions() const;

private:
    struct Bounds {
        LocalSeconds earliest = 0;
        LocalSeconds latest = 0;
        bool any = false;
        void Add(LocalSeconds t);
    };
    struct Form {
        std::array<char, 2> separator{};
        bool firstAbove12 = false;
        bool secondAbove12 = false;
        std::array<Bounds, 3> bounds{};  // by DateOrder
    };
    Form& FormOf(const std::array<char, 2>& separator);
    const Form* FindForm(const std::array<char, 2>& separator) const;
    static DateOrder Decide(const Form& form);

    std::vector<Form> forms_;  // a handful: the separators are few
};

}  // namespace vestrel::report
