// The stamps of the event lines in every form the writer produces, the file deciding day and month
// order, and a round trip through the writer's own stamp.
#include "report/stamp.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/local_stamp.h"
#include "tests/support/case_name.h"

namespace vestrel::report {
namespace {

// The stamp read as a file holding it alone would read it.
std::string ReadAlone(const std::string& text) {
    StampFields fields;
    if (!ParseStamp(text, fields)) return "no stamp";
    StampOrder order;
    order.Observe(fields);
    const auto t = order.Resolve(fields);
    return t ? IsoLocal(*t) : "no date";
}

struct StampCase {
    const char* text;
    const char* read;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StampForms : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampForms, ReadAsWritten) { EXPECT_EQ(ReadAlone(GetParam().text), GetParam().read); }

INSTANTIATE_TEST_SUITE_P(
    Writers, StampForms,
    ::testing::Values(
        // The common writers' forms: Russian, Windows in Russian, the C locale, glibc's en_US,
        // ISO.
        StampCase{"22.12.2026 08:09:06", "2026-12-22T08:09:06"},
        StampCase{"22.12.2026 8:09:06", "2026-12-22T08:09:06"},
        StampCase{"12/22/26 08:09:06", "2026-12-22T08:09:06"},
        StampCase{"12/22/2026 08:09:06 AM", "2026-12-22T08:09:06"},
        StampCase{"2026-12-22 08:09:06", "2026-12-22T08:09:06"},
        // The 12-hour clock at its edges, and its texts in other spellings and places.
        StampCase{"12/22/2026 08:09:06 PM", "2026-12-22T20:09:06"},
        StampCase{"12/22/2026 12:09:06 AM", "2026-12-22T00:09:06"},
        StampCase{"12/22/2026 12:09:06 PM", "2026-12-22T12:09:06"},
        StampCase{"3/5/2024 9:07:03 PM", "2024-03-05T21:07:03"},
        StampCase{"12/22/2026 8:09:06 p.m.", "2026-12-22T20:09:06"},
        StampCase{"12/22/2026 8:09:06 a", "2026-12-22T08:09:06"},
        StampCase{"2026-12-22 PM 8:09:06", "2026-12-22T20:09:06"},
        // Other regional settings: British, Chinese, Hungarian, two-digit years, dotted times.
        StampCase{"22/12/2026 08:09:06", "2026-12-22T08:09:06"},
        StampCase{"2026/1/5 8:09:06", "2026-01-05T08:09:06"},
        StampCase{"2026. 12. 22. 8:09:06", "2026-12-22T08:09:06"},
        StampCase{"22.12.26 08:09:06", "2026-12-22T08:09:06"},
        StampCase{"01.01.99 00:00:00", "1999-01-01T00:00:00"},
        StampCase{"22.12.2026 8.09.06", "2026-12-22T08:09:06"},
        StampCase{"29.02.2024 23:59:59", "2024-02-29T23:59:59"},
        // The Buddhist era's years (Thai settings) are read as the Gregorian ones, from its 1970
        // on: 2569 is 2026, and 2567 a leap year as 2024 is; years below stay as written.
        StampCase{"22/12/2569 10:26:41", "2026-12-22T10:26:41"},
        StampCase{"29/02/2567 08:00:00", "2024-02-29T08:00:00"},
        StampCase{"2570-01-03 10:26:41", "2027-01-03T10:26:41"},
        StampCase{"01.01.2513 00:00:00", "1970-01-01T00:00:00"},
        StampCase{"31.12.2512 23:59:59", "2512-12-31T23:59:59"},
        StampCase{"31.12.2399 23:59:59", "2399-12-31T23:59:59"},
        // Not stamps, or no date in any order.
        StampCase{"", "no stamp"}, StampCase{"22.12.2026", "no stamp"},
        StampCase{"22.12.2026 24:00:00", "no stamp"}, StampCase{"22.12.2026 8:60:00", "no stamp"},
        StampCase{"22.12.2026 8:9:06", "no stamp"}, StampCase{"22.12.2026 8:09", "no stamp"},
        StampCase{"22.12.2026 13:09:06 PM", "no stamp"},
        StampCase{"22.12.2026 08:09:06 XM", "no stamp"},
        StampCase{"22.12.2026 08:09:06 junk", "no stamp"},
        StampCase{"22.12.2026  08:09:06 ", "no stamp"},
        StampCase{"22.12/2026 08:09:06", "no stamp"}, StampCase{"123.12.2026 08:09:06", "no stamp"},
        StampCase{"22.12.202 08:09:06", "no stamp"}, StampCase{"2026-12-22T08:09:06", "no stamp"},
        StampCase{"x22.12.2026 08:09:06", "no stamp"}, StampCase{"29.02.2025 08:09:06", "no date"},
        StampCase{"31.04.2026 08:09:06", "no date"}, StampCase{"2026-13-01 08:09:06", "no date"},
        StampCase{"00.12.2026 08:09:06", "no date"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A file's stamps, all read as the file decides.
std::vector<std::string> ReadFile(const std::vector<std::string>& stamps) {
    StampOrder order;
    std::vector<StampFields> all;
    for (const std::string& text : stamps) {
        StampFields fields;
        EXPECT_TRUE(ParseStamp(text, fields)) << text;
        order.Observe(fields);
        all.push_back(fields);
    }
    std::vector<std::string> read;
    for (const StampFields& fields : all) {
        const auto t = order.Resolve(fields);
        read.push_back(t ? IsoLocal(*t).substr(0, 10) : "no date");
    }
    return read;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> stamps;
    std::vector<std::string> read;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DayMonthOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DayMonthOrder, TheFileDecides) { EXPECT_EQ(ReadFile(GetParam().stamps), GetParam().read); }

INSTANTIATE_TEST_SUITE_P(
    Files, DayMonthOrder,
    ::testing::Values(
        OrderCase{"DotsWithADayAbove12",
                  {"01.02.2026 10:00:00", "13.02.2026 10:00:00"},
                  {"2026-02-01", "2026-02-13"}},
        OrderCase{"SlashesWithASecondAbove12",
                  {"01/02/2026 10:00:00", "01/13/2026 10:00:00"},
                  {"2026-01-02", "2026-01-13"}},
        // A British file: the first number above 12 anywhere, however late, means day first.
        OrderCase{"SlashesWithAFirstAbove12",
                  {"01/02/2026 10:00:00", "05/03/2026 10:00:00", "13/03/2026 10:00:00"},
                  {"2026-02-01", "2026-03-05", "2026-03-13"}},
        // Nothing decides: "/" is month first, "." and "-" day first.
        OrderCase{"UndecidedSlashes", {"01/02/2026 10:00:00 AM"}, {"2026-01-02"}},
        OrderCase{"UndecidedDots", {"01.02.2026 10:00:00"}, {"2026-02-01"}},
        OrderCase{"UndecidedDashes", {"01-02-2026 10:00:00"}, {"2026-02-01"}},
        // Both kinds of evidence: day first wins, and the month-first line has no date then.
        OrderCase{"Contradiction",
                  {"13/01/2026 10:00:00", "01/13/2026 10:00:00"},
                  {"2026-01-13", "no date"}},
        // The regional settings changed between runs: each form decides for itself.
        OrderCase{"TwoFormsInOneFile",
                  {"01.02.2026 10:00:00", "13.02.2026 10:00:00", "02/14/2026 9:00:00 AM",
                   "03/01/2026 9:00:00 AM", "2026-03-02 10:00:00"},
                  {"2026-02-01", "2026-02-13", "2026-02-14", "2026-03-01", "2026-03-02"}}),
    ::vestrel::testing::CaseName());

TEST(StampSpan, EarliestAndLatestInTheDecidedOrder) {
    StampOrder order;
    for (const char* text : {"05.03.2026 10:00:00", "01.03.2026 09:00:00", "13.03.2026 08:00:00",
                             "2026-02-28 23:00:00"}) {
        StampFields fields;
        ASSERT_TRUE(ParseStamp(text, fields));
        order.Observe(fields);
    }
    // Read month first, "05.03" would be May the 3rd and the latest.
    const auto span = order.Span();
    ASSERT_TRUE(span);
    EXPECT_EQ(IsoLocal(span->first), "2026-02-28T23:00:00");
    EXPECT_EQ(IsoLocal(span->second), "2026-03-13T08:00:00");
    EXPECT_FALSE(StampOrder().Span());
}

TEST(CivilTime, RoundTripsAcrossCenturiesAndLeapDays) {
    for (const auto& [y, m, d] : std::vector<std::array<int, 3>>{{1970, 1, 1},
                                                                 {1969, 12, 31},
                                                                 {2000, 2, 29},
                                                                 {2024, 2, 29},
                                                                 {2100, 3, 1},
                                                                 {2026, 12, 31}}) {
        const LocalSeconds t = FromCivil(y, m, d, 23, 59, 58);
        const CivilTime c = ToCivil(t);
        EXPECT_EQ((std::array{c.year, c.month, c.day, c.hour, c.minute, c.second}),
                  (std::array{y, m, d, 23, 59, 58}));
    }
    EXPECT_EQ(FromCivil(1970, 1, 2), 86400);
    EXPECT_EQ(IsoLocal(FromCivil(2026, 12, 22, 8, 9, 6)), "2026-12-22T08:09:06");
}

// The writer's own stamp (Vestrel's LocalStamp, with the patterns of this platform) over three
// years of moments, read back with nothing but the file's stamps to go by. TZ=UTC0 makes the
// local time the UTC time.
struct WriterFormat {
    const char* date;
    const char* time;
};

void PrintTo(const WriterFormat& c, std::ostream* os) { *os << c.date << " " << c.time; }

class WriterRoundTrip : public ::testing::TestWithParam<WriterFormat> {};

// Three years of the writer's stamps, every 7 h 13 min 17 s: each hour of the day, AM and PM,
// and every day of the month by turns.
void ExpectRoundTrip(const LocalStamp& stamp) {
    using namespace std::chrono;
    const sys_seconds from = sys_days(year(2025) / 1 / 1);
    std::vector<std::pair<StampFields, LocalSeconds>> written;
    StampOrder order;
    for (sys_seconds t = from; t < from + days(3 * 366); t += seconds(7 * 3600 + 13 * 60 + 17)) {
        const std::string text = stamp.Format(t);
        StampFields fields;
        ASSERT_TRUE(ParseStamp(text, fields)) << text;
        order.Observe(fields);
        written.emplace_back(fields, t.time_since_epoch().count());
    }
    for (const auto& [fields, t] : written) {
        const auto read = order.Resolve(fields);
        ASSERT_TRUE(read);
        ASSERT_EQ(*read, t) << IsoLocal(*read) << " for " << IsoLocal(t);
    }
}

TEST_P(WriterRoundTrip, EveryMomentReadsBack) {
    LocalStamp stamp;
    stamp.SetFormats(GetParam().date, GetParam().time);
    ExpectRoundTrip(stamp);
}

// The formats the user's settings give the writer here (on Windows, the test runs once more in
// an English prefix).
TEST(WriterRoundTripUsersFormats, EveryMomentReadsBack) {
    LocalStamp stamp;
    stamp.ReadUserFormats();
    SCOPED_TRACE(stamp.Format(std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) +
                              std::chrono::hours(20)));
    ExpectRoundTrip(stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, WriterRoundTrip,
#ifdef _WIN32
    // GetDateFormat and GetTimeFormat pictures.
    ::testing::Values(WriterFormat{"dd.MM.yyyy", "H:mm:ss"}, WriterFormat{"M/d/yyyy", "HH:mm:ss"},
                      WriterFormat{"MM/dd/yy", "HH:mm:ss"}, WriterFormat{"yyyy-MM-dd", "HH:mm:ss"},
                      WriterFormat{"d/M/yyyy", "H:mm:ss"}, WriterFormat{"yyyy/M/d", "H:mm:ss"})
#else
    // strftime patterns, as the locales give them (ru_RU, C, en_US, en_GB, sv_SE, hu_HU).
    ::testing::Values(WriterFormat{"%d.%m.%Y", "%T"}, WriterFormat{"%m/%d/%y", "%H:%M:%S"},
                      WriterFormat{"%m/%d/%Y", "%r"}, WriterFormat{"%d/%m/%y", "%T"},
                      WriterFormat{"%Y-%m-%d", "%H:%M:%S"}, WriterFormat{"%Y. %m. %d.", "%H:%M:%S"},
                      WriterFormat{"%m/%d/%Y", "%p %I:%M:%S"})
#endif
);

}  // namespace
}  // namespace vestrel::report
