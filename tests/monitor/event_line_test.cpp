/*
 * Checks two pieces that together make a log line: ComposeEventLine, which joins a ready stamp
 * with a wireless event, and LocalStamp, which turns a moment into that stamp's text. The tables
 * run through parameterized fixtures and compare whole byte strings, so a changed space or an
 * altered high byte fails a case. The stamp tests pin the time zone to UTC first, because the
 * expected texts are fixed. The tests built on strftime formats are left out on Windows, while the
 * run of consecutive seconds is built everywhere.
 */
#include "monitor/event_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

#include "monitor/local_stamp.h"
#include "tests/support/case_name.h"
#include "tests/support/file_fixtures.h"

namespace vestrel {
namespace {

using namespace std::string_literals;
using fixtures::At;

// The spaces at both ends belong to the verb and are the only separators around it. With an empty
// MAC and point the line therefore has two spaces after "ID" and ends in a space.
constexpr const char* kConnectVerbBytes = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
constexpr const char* kDisconnectVerbBytes = " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";
constexpr const char* kDataLoss = " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.";

// The event's initializers go point, MAC, action, reason, whereas the expected line puts the MAC
// before the point.
struct LineCase {
    const char* name;
    WirelessEvent event;
    std::string line;
};

// Cases show by name in test listings.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ComposeEventLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ComposeEventLineTest, GivesTheExactBytes) {
    const LineCase& c = GetParam();
    // The one-digit hour shows that the stamp is copied as given, not parsed and written again.
    EXPECT_EQ(ComposeEventLine("05.03.2024 9:07:03", c.event), c.line);
}

// The s suffix makes a std::string, which lets + join the byte constants and keeps the NUL inside
// "A\0B\x7F". In the edge case 0x1F, 0x01 and tab each become '?', while space, 0x7E and 0x80
// stay.
const LineCase kLineCases[] = {
    {"DisconnectWithReason",
     {"AP-Hall", "02:1A:2B:3C:4D:5E", "disconnected", kDataLoss},
     "05.03.2024 9:07:03 ID 02:1A:2B:3C:4D:5E"s + kDisconnectVerbBytes + "AP-Hall" + kDataLoss},
    {"ConnectWithoutReasonEndsWithPoint",
     {"AP-Hall", "02:1A:2B:3C:4D:5E", "connected", ""},
     "05.03.2024 9:07:03 ID 02:1A:2B:3C:4D:5E"s + kConnectVerbBytes + "AP-Hall"},
    {"EmptyPointAndMac", {"", "", "connected", ""}, "05.03.2024 9:07:03 ID "s + kConnectVerbBytes},
    {"HighBytesUnchanged",
     {"\xD2\xEE\xF7\xEA\xE0\x80\xFF", "\xE0\xE1", "disconnected", ""},
     "05.03.2024 9:07:03 ID \xE0\xE1"s + kDisconnectVerbBytes + "\xD2\xEE\xF7\xEA\xE0\x80\xFF"},
    // Network text must not split or cut the line: control bytes become '?'.
    {"LineBreaksInMac",
     {"AP", "02:1A\r\n05.03.2024 9:07:03 ID forged", "connected", ""},
     "05.03.2024 9:07:03 ID 02:1A??05.03.2024 9:07:03 ID forged"s + kConnectVerbBytes + "AP"},
    {"NulAndDeleteInPoint",
     {"A\0B\x7F"s, "m", "connected", ""},
     "05.03.2024 9:07:03 ID m"s + kConnectVerbBytes + "A?B?"},
    {"ControlRangeEdges",
     {"\x1F \x7E", "\x01\t\x80", "connected", ""},
     "05.03.2024 9:07:03 ID ??\x80"s + kConnectVerbBytes + "? \x7E"},
};

INSTANTIATE_TEST_SUITE_P(Events, ComposeEventLineTest, ::testing::ValuesIn(kLineCases),
                         ::vestrel::testing::CaseName());

TEST(ComposeEventLineMask, EveryControlByteAndOnlyThoseAreMasked) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // The empty stamp and empty reason put the MAC right after " ID " and the point in the last
    // 256 bytes.
    const std::string line = ComposeEventLine("", {all, all, "connected", ""});
    const std::string expectedPrefix = " ID ";
    // Masking swaps one byte for one, so the length is 4 + 256 + 15 + 256 = 531. This must hold
    // before the slices below are taken.
    ASSERT_EQ(line.size(),
              expectedPrefix.size() + 256 + std::string(kConnectVerbBytes).size() + 256);
    const std::string mac = line.substr(expectedPrefix.size(), 256);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool control = b < 32 || b == 127;
        EXPECT_EQ(mac[b], control ? '?' : static_cast<char>(b));
        EXPECT_EQ(line[line.size() - 256 + b], control ? '?' : static_cast<char>(b));
    }
}

TEST(ComposeEventLineAction, RefusesAnEventWithoutAction) {
    EXPECT_THROW(ComposeEventLine("x", {"AP", "m", "", ""}), std::invalid_argument);
}

// strftime pictures; the Windows stamp is tested beside the Windows layer.
#ifndef _WIN32
struct StampCase {
    const char* name;
    const char* dateFormat;
    const char* timeFormat;
    std::chrono::system_clock::time_point moment;
    const char* stamp;
};

// Cases show by name in test listings.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class LocalStampTest : public ::testing::TestWithParam<StampCase> {
protected:
    // The locale is process-wide and decides what %p prints, so it is set again before each case.
    void SetUp() override {
        fixtures::UseUtc();
        std::setlocale(LC_ALL, "C");
    }
};

TEST_P(LocalStampTest, WritesDateSpaceTime) {
    const StampCase& c = GetParam();
    LocalStamp stamp;
    stamp.SetFormats(c.dateFormat, c.timeFormat);
    EXPECT_EQ(stamp.Format(c.moment), c.stamp);
}

// Hour 21 becomes 09 PM and hour 0 becomes 12 AM. At 23:59:59.999 on 31 December the stamp stays
// in the old year, since nothing is rounded up.
const StampCase kStampCases[] = {
    {"DayMonthYear24Hour", "%d.%m.%Y", "%H:%M:%S", At(2024, 3, 5, 9, 7, 3), "05.03.2024 09:07:03"},
    {"TwelveHourWithPmAfter", "%m/%d/%Y", "%I:%M:%S %p", At(2024, 3, 5, 21, 7, 3),
     "03/05/2024 09:07:03 PM"},
    {"TwelveHourWithAmBefore", "%Y-%m-%d", "%p %I:%M:%S", At(2024, 3, 5, 0, 0, 59),
     "2024-03-05 AM 12:00:59"},
    {"FractionsAreDropped", "%d.%m.%Y", "%H:%M:%S",
     At(2024, 12, 31, 23, 59, 59) + std::chrono::milliseconds(999), "31.12.2024 23:59:59"},
    {"EmptyFormatsLeaveTheSpace", "", "", At(2024, 3, 5, 9, 7, 3), " "},
};

INSTANTIATE_TEST_SUITE_P(Formats, LocalStampTest, ::testing::ValuesIn(kStampCases),
                         ::vestrel::testing::CaseName());

TEST(LocalStampUserFormats, ReadsTheLocaleAgainWhenAsked) {
    fixtures::UseUtc();
    std::setlocale(LC_ALL, "C");
    LocalStamp stamp;
    // Formats unlike the locale's: if either survived the next call, the year alone or the seconds
    // alone would show.
    stamp.SetFormats("%Y", "%S");
    stamp.ReadUserFormats();
    // The "C" locale's short date and 24-hour time.
    EXPECT_EQ(stamp.Format(At(2024, 3, 5, 9, 7, 3)), "03/05/24 09:07:03");
}

#endif

// One stamp across a stream of events: events within one second share its text, and every other
// second, later or (after a clock change) earlier, gets a text of its own.
TEST(LocalStampSeconds, EachSecondGetsItsOwnText) {
    fixtures::UseUtc();
    LocalStamp stamp;
    stamp.SetFormats(fixtures::kDayMonthYear, fixtures::kHoursMinutesSeconds);
    using std::chrono::milliseconds;
    // Order matters, as one stamp serves all rows. The fifth steps back from 9:07:05.5 to
    // 9:07:04.001, and the last repeats that second a day later, so a text kept by time of day
    // alone would show the wrong date.
    const struct {
        std::chrono::system_clock::time_point moment;
        const char* text;
    } moments[] = {
        {At(2024, 3, 5, 9, 7, 3), "05.03.2024 09:07:03"},
        {At(2024, 3, 5, 9, 7, 3) + milliseconds(999), "05.03.2024 09:07:03"},
        {At(2024, 3, 5, 9, 7, 4), "05.03.2024 09:07:04"},
        {At(2024, 3, 5, 9, 7, 5) + milliseconds(500), "05.03.2024 09:07:05"},
        {At(2024, 3, 5, 9, 7, 4) + milliseconds(1), "05.03.2024 09:07:04"},
        {At(2024, 3, 6, 9, 7, 4), "06.03.2024 09:07:04"},
    };
    for (const auto& m : moments) EXPECT_EQ(stamp.Format(m.moment), m.text);
}

}  // namespace
}  // namespace vestrel
