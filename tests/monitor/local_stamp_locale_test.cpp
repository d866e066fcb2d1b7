// The stamp under real locales: the locale's words converted to Windows-1251, and in numbers
// where the code page lacks them (Japanese, Chinese, Korean); whatever is written, the roam
// report reads back as the same moment.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <optional>
#include <ostream>
#include <string>

#include "monitor/local_stamp.h"
#include "report/stamp.h"
#include "tests/support/case_name.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/unavailable.h"

namespace vestrel {
namespace {

#ifndef _WIN32

using fixtures::At;

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* dateFormat;  // nullptr: the locale's own
    const char* timeFormat;
    std::string stamp;  // Windows-1251 bytes
    bool reportReads;   // a form the report is meant to read
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// 2026-12-25 23:40:47, the moment of every case.
const LocaleCase kCases[] = {
    {"JapaneseOwnFormats", "ja_JP.UTF-8", nullptr, nullptr, "2026-12-25 23:40:47", true},
    {"ChineseOwnFormats", "zh_CN.UTF-8", nullptr, nullptr, "2026-12-25 23:40:47", true},
    {"KoreanOwnFormats", "ko_KR.UTF-8", nullptr, nullptr, "2026-12-25 23:40:47", true},
    {"RussianOwnFormats", "ru_RU.UTF-8", nullptr, nullptr, "25.12.2026 23:40:47", true},
    {"EnglishOwnFormats", "en_US.UTF-8", nullptr, nullptr, "12/25/2026 11:40:47 PM", true},
    // Words the code page has are converted from UTF-8: "25 декабря 2026".
    {"RussianMonthWordConverted", "ru_RU.UTF-8", "%d %B %Y", "%T",
     "25 \xE4\xE5\xEA\xE0\xE1\xF0\xFF 2026 23:40:47", false},
    // Japanese numerals in a day.month.year pattern: its order and separators stay.
    {"JapaneseNumeralsKeepTheirOrder", "ja_JP.UTF-8", "%Od.%Om.%Y", "%OH.%OM.%OS",
     "25.12.2026 23.40.47", true},
    // An order no reader tells apart (the year in the middle) gives year-month-day.
    {"UnreadableOrderGivesYearMonthDay", "ja_JP.UTF-8", "%Od.%Y.%Om", "%T", "2026-12-25 23:40:47",
     true},
    {"JapaneseTwelveHourClock", "ja_JP.UTF-8", "%Y/%m/%d", "%p%I\xE6\x99\x82%M\xE5\x88\x86%S",
     "2026/12/25 23:40:47", true},
    {"KoreanWordsAroundSlashes", "ko_KR.UTF-8", "%Y\xEB\x85\x84/%m/%d", "%H:%M:%S %p",
     "2026-12-25 23:40:47", true},
};

class LocaleStampTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LocaleStampTest, IsWindows1251AndReadsBack) {
    const LocaleCase& c = GetParam();
    fixtures::UseUtc();
    if (std::setlocale(LC_ALL, c.locale) == nullptr) {
        VESTREL_UNAVAILABLE("locale " << c.locale << " is not generated (scripts/setup.sh)");
    }
    LocalStamp stamp;
    stamp.ReadUserFormats();
    if (c.dateFormat != nullptr) stamp.SetFormats(c.dateFormat, c.timeFormat);
    const std::string text = stamp.Format(At(2026, 12, 25, 23, 40, 47));
    EXPECT_EQ(text, c.stamp);
    if (!c.reportReads) return;
    report::StampFields fields;
    ASSERT_TRUE(report::ParseStamp(text, fields)) << text;
    report::StampOrder order;
    order.Observe(fields);
    EXPECT_EQ(order.Resolve(fields), report::FromCivil(2026, 12, 25, 23, 40, 47)) << text;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleStampTest, ::testing::ValuesIn(kCases),
                         ::vestrel::testing::CaseName());

// One stamp across changes of the locale: each stamp converts from the character set of the
// locale in force, not from the one the stamp met first. The picture carries "г." in UTF-8,
// which the "C" locale's ASCII does not define, so a converter kept across a change would write
// the word where numbers belong, or numbers where the word belongs.
TEST(LocaleStampChange, EachStampFollowsTheLocaleInForce) {
    fixtures::UseUtc();
    const struct {
        const char* locale;
        std::string stamp;  // Windows-1251 bytes
    } steps[] = {
        {"ru_RU.UTF-8", "25 \xE4\xE5\xEA\xE0\xE1\xF0\xFF 2026 \xE3. 23:40:47"},
        {"C", "2026-12-25 23:40:48"},
        {"en_US.UTF-8", "25 December 2026 \xE3. 23:40:49"},
        {"C", "2026-12-25 23:40:50"},
        {"ja_JP.UTF-8", "2026-12-25 23:40:51"},
        {"ru_RU.UTF-8", "25 \xE4\xE5\xEA\xE0\xE1\xF0\xFF 2026 \xE3. 23:40:52"},
    };
    LocalStamp stamp;
    stamp.SetFormats("%d %B %Y \xD0\xB3.", "%T");
    // A second apart, so that no step reuses the stamp of the second before.
    auto moment = At(2026, 12, 25, 23, 40, 47);
    for (const auto& step : steps) {
        if (std::setlocale(LC_ALL, step.locale) == nullptr) {
            std::setlocale(LC_ALL, "C");
            VESTREL_UNAVAILABLE("locale " << step.locale << " is not generated (scripts/setup.sh)");
        }
        EXPECT_EQ(stamp.Format(moment), step.stamp) << step.locale;
        moment += std::chrono::seconds(1);
    }
    std::setlocale(LC_ALL, "C");
}

#endif

}  // namespace
}  // namespace vestrel
