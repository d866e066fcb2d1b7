// The intake parse without sockets: the time of intake is injected, so header dates are checked
// against a known year.
#include "syslog/syslog_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

using testing::PrintTo;

using namespace std::chrono;
using namespace std::string_literals;

// Runs literal texts and generated bytes through MakeSysLogMessage with a fixed sender and an
// injected time of intake, then compares the returned message field by field. For the tables, a
// case struct holds input and expected fields, one parameterized test checks a row, and the
// instantiations supply the rows. An absent optional in a row stands for a fallback value or, for
// a PID, for a conversion error. The MSG part tests skip the parse and set Text directly, since
// process, PID and content are worked out from it. The tests share no mutable state, so their
// order is free.
constexpr const char* kSender = "10.0.0.7";

// Adds the time of day to the calendar date as durations. Nothing checks the date: a day the month
// lacks rolls on, so February 30, 2023 would give March 2. Expected values must therefore be real
// dates.
TLocalDateTime At(int y, unsigned m, unsigned d, int h, int mi, int s, int ms = 0) {
    return local_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

// The 789 milliseconds tell the two sources of MessageTime apart: a header time has whole seconds,
// so a row that falls back to the time of intake cannot match one by accident.
const TLocalDateTime kNowCommonYear = At(2023, 6, 15, 12, 34, 56, 789);
// Supplies the year for February 29, which a header can name only when the year of intake is a
// leap year.
const TLocalDateTime kNowLeapYear = At(2024, 3, 1, 8, 0, 0, 5);

struct ParseCase {
    const char* name;
    std::string text;
    // Is 13 in the rows whose text has no acceptable PRI part.
    TSyslogPRI pri;
    std::optional<TLocalDateTime> headerTime;  // none: the time of intake
    std::optional<std::string> hostname;       // none: the sender's address
    std::string msgText;
    // Comes last so that rows can leave it out; only Feb29InLeapYear sets it.
    TLocalDateTime now = kNowCommonYear;
};

class IntakeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IntakeParse, GivesFieldsOfItsShape) {
    const ParseCase& c = GetParam();
    const TSysLogMessage message = MakeSysLogMessage(c.text, kSender, c.now);
    EXPECT_EQ(message.RawText, c.text);
    EXPECT_EQ(message.SenderAddress, kSender);
    EXPECT_EQ(message.Pri, c.pri);
    EXPECT_EQ(message.MessageTime, c.headerTime.value_or(c.now));
    // An empty but present hostname is an expectation of its own: HeaderOnly demands "", while a
    // row without a hostname demands the sender's address.
    EXPECT_EQ(message.Hostname, c.hostname.value_or(kSender));
    EXPECT_EQ(message.Msg.Text, c.msgText);
    EXPECT_FALSE(message.Msg.PIDAvailable);
}

// The year comes from kNowCommonYear, since the header text carries none.
const TLocalDateTime kHeaderTime = At(2023, 6, 15, 10, 20, 30);
// Converts to an empty optional of either type, so the same constant fills both the time and the
// hostname column.
const auto kNoHeader = std::nullopt;

// Covers PRI part and header each present or absent, plus the empty text. The word after the
// header becomes the hostname only if a header was found; in PriWithoutHeader the first word stays
// in the message text.
INSTANTIATE_TEST_SUITE_P(
    Shapes, IntakeParse,
    ::testing::Values(
        ParseCase{"PriHeaderHostRest", "<30>Jun 15 10:20:30 ap-hall wireless,info x connected", 30,
                  kHeaderTime, "ap-hall", "wireless,info x connected"},
        ParseCase{"PriWithoutHeader", "<30>wireless,info connected", 30, kNoHeader, kNoHeader,
                  "wireless,info connected"},
        ParseCase{"HeaderWithoutPri", "Jun 15 10:20:30 ap-hall rest", 13, kHeaderTime, "ap-hall",
                  "rest"},
        ParseCase{"NeitherPriNorHeader", "plain text", 13, kNoHeader, kNoHeader, "plain text"},
        ParseCase{"Empty", "", 13, kNoHeader, kNoHeader, ""}),
    testing::CaseName());

// A PRI part is one to four digits in angle brackets at the very start, with a value from 0 to
// 191. Anything else gives 13 and leaves the brackets in the text, so "<192>x" keeps all six
// characters. That is also how "<0013>x" differs from a rejected part: both give 13, but here only
// "x" remains. After a rejected part the header is still sought at the start of the text, where
// "<192>Jun" does not match.
INSTANTIATE_TEST_SUITE_P(
    Pri, IntakeParse,
    ::testing::Values(ParseCase{"Zero", "<0>x", 0, kNoHeader, kNoHeader, "x"},
                      ParseCase{"Largest", "<191>x", 191, kNoHeader, kNoHeader, "x"},
                      ParseCase{"FourDigitsWithLeadingZeros", "<0013>x", 13, kNoHeader, kNoHeader,
                                "x"},
                      ParseCase{"FourDigitsZero", "<0000>x", 0, kNoHeader, kNoHeader, "x"},
                      ParseCase{"OneTooLarge", "<192>x", 13, kNoHeader, kNoHeader, "<192>x"},
                      ParseCase{"TwoHundredFiftySix", "<256>x", 13, kNoHeader, kNoHeader, "<256>x"},
                      ParseCase{"ThreeNines", "<999>x", 13, kNoHeader, kNoHeader, "<999>x"},
                      ParseCase{"EmptyBrackets", "<>x", 13, kNoHeader, kNoHeader, "<>x"},
                      ParseCase{"FiveDigits", "<00013>x", 13, kNoHeader, kNoHeader, "<00013>x"},
                      ParseCase{"MissingClose", "<13", 13, kNoHeader, kNoHeader, "<13"},
                      ParseCase{"OnlyOpen", "<", 13, kNoHeader, kNoHeader, "<"},
                      ParseCase{"LetterAmongDigits", "<1a>x", 13, kNoHeader, kNoHeader, "<1a>x"},
                      ParseCase{"BlankAmongDigits", "<1 3>x", 13, kNoHeader, kNoHeader, "<1 3>x"},
                      ParseCase{"NotAtStart", " <13>x", 13, kNoHeader, kNoHeader, " <13>x"},
                      ParseCase{"StopsAtFirstClose", "<14>>x", 14, kNoHeader, kNoHeader, ">x"},
                      ParseCase{"NothingAfter", "<14>", 14, kNoHeader, kNoHeader, ""},
                      ParseCase{"InvalidThenHeaderSoughtAtStart", "<192>Jun 15 10:20:30 h r", 13,
                                kNoHeader, kNoHeader, "<192>Jun 15 10:20:30 h r"}),
    testing::CaseName());

// The header has fixed positions: month at 0, day at 4, hour at 7, minute at 10, second at 13 and
// a blank at 15, sixteen characters in all. The characters at 3, 6, 9 and 12 may be anything, the
// one at 15 may not. One field out of range rejects the whole header, and the text is kept from
// its start. Numbers are read leniently: "$A" is 10, "x1" is 1, and an hour of "ab" is 0. High
// bytes become question marks in the hostname only. Literals holding NUL need the s suffix, or
// they would end there.
INSTANTIATE_TEST_SUITE_P(
    Header, IntakeParse,
    ::testing::Values(
        ParseCase{"LowerCaseMonth", "jun 15 10:20:30 h rest", 13, kHeaderTime, "h", "rest"},
        ParseCase{"MixedCaseMonth", "<5>jUn 15 10:20:30 h rest", 5, kHeaderTime, "h", "rest"},
        ParseCase{"UnknownMonth", "Jux 15 10:20:30 h rest", 13, kNoHeader, kNoHeader,
                  "Jux 15 10:20:30 h rest"},
        ParseCase{"DayBlankPadded", "Jun  5 10:20:30 h r", 13, At(2023, 6, 5, 10, 20, 30), "h",
                  "r"},
        ParseCase{"DayControlCharacterTrimmed", "Jun \t5 10:20:30 h r", 13,
                  At(2023, 6, 5, 10, 20, 30), "h", "r"},
        ParseCase{"DayHexadecimal", "Jun $A 10:20:30 h r", 13, At(2023, 6, 10, 10, 20, 30), "h",
                  "r"},
        ParseCase{"DayZero", "Jun 00 10:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Jun 00 10:20:30 h r"},
        ParseCase{"DayLetters", "Jun ab 10:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Jun ab 10:20:30 h r"},
        ParseCase{"DayThirtyTwo", "Jan 32 10:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Jan 32 10:20:30 h r"},
        ParseCase{"Day31InJanuary", "Jan 31 10:20:30 h r", 13, At(2023, 1, 31, 10, 20, 30), "h",
                  "r"},
        ParseCase{"Day31InThirtyDayMonth", "Apr 31 10:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Apr 31 10:20:30 h r"},
        ParseCase{"Feb29InCommonYear", "Feb 29 10:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Feb 29 10:20:30 h r"},
        ParseCase{"Feb29InLeapYear", "Feb 29 10:20:30 h r", 13, At(2024, 2, 29, 10, 20, 30), "h",
                  "r", kNowLeapYear},
        ParseCase{"HourLastValid", "Jun 15 23:59:59 h r", 13, At(2023, 6, 15, 23, 59, 59), "h",
                  "r"},
        ParseCase{"HourTwentyFour", "Jun 15 24:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Jun 15 24:20:30 h r"},
        ParseCase{"HourNegative", "Jun 15 -1:20:30 h r", 13, kNoHeader, kNoHeader,
                  "Jun 15 -1:20:30 h r"},
        ParseCase{"HourWithPlusSign", "Jun 15 +5:20:30 h r", 13, At(2023, 6, 15, 5, 20, 30), "h",
                  "r"},
        ParseCase{"HourHexadecimalX", "Jun 15 x1:20:30 h r", 13, At(2023, 6, 15, 1, 20, 30), "h",
                  "r"},
        ParseCase{"HourLettersReadAsZero", "Jun 15 ab:20:30 h r", 13, At(2023, 6, 15, 0, 20, 30),
                  "h", "r"},
        ParseCase{"MinuteBlanksReadAsZero", "Jun 15 10:  :30 h r", 13, At(2023, 6, 15, 10, 0, 30),
                  "h", "r"},
        ParseCase{"MinuteSixty", "Jun 15 10:60:30 h r", 13, kNoHeader, kNoHeader,
                  "Jun 15 10:60:30 h r"},
        ParseCase{"SecondSixty", "Jun 15 10:20:60 h r", 13, kNoHeader, kNoHeader,
                  "Jun 15 10:20:60 h r"},
        ParseCase{"SeparatorsNotExamined", "Jun#15#10#20#30 h r", 13, kHeaderTime, "h", "r"},
        ParseCase{"NoBlankAfterSeconds", "Jun 15 10:20:30xh r", 13, kNoHeader, kNoHeader,
                  "Jun 15 10:20:30xh r"},
        ParseCase{"OneShortOfHeader", "Jun 15 10:20:30", 13, kNoHeader, kNoHeader,
                  "Jun 15 10:20:30"},
        ParseCase{"HeaderOnly", "Jun 15 10:20:30 ", 13, kHeaderTime, "", ""},
        ParseCase{"HostWithoutBlank", "<6>Jun 15 10:20:30 ap-hall", 6, kHeaderTime, "ap-hall", ""},
        ParseCase{"SecondBlankGivesEmptyHost", "Jun 15 10:20:30  rest of it", 13, kHeaderTime, "",
                  "rest of it"},
        ParseCase{"HighBytesInHostShownAsQuestionMarks", "Jun 15 10:20:30 ap\xE9\x80z rest", 13,
                  kHeaderTime, "ap??z", "rest"},
        ParseCase{"NulInHostKept", "Jun 15 10:20:30 a\0b rest"s, 13, kHeaderTime, "a\0b"s, "rest"},
        ParseCase{"HighBytesInMsgKept", "<13>Jun 15 10:20:30 h \xFF\x80\0x"s, 13, kHeaderTime, "h",
                  "\xFF\x80\0x"s}),
    testing::CaseName());

// Varies the case of the names as well. Day 10 exists in each month, so only the month name
// decides whether the header is accepted.
TEST(IntakeParseMonths, AllTwelveNamesGiveTheirMonth) {
    const char* names[] = {"Jan", "FEB", "mar", "Apr", "MAY", "jun",
                           "Jul", "aug", "SEP", "Oct", "nOV", "Dec"};
    // Months count from 1 and the array from 0: m = 2 picks "FEB" and expects February 10,
    // 01:02:03.
    for (unsigned m = 1; m <= 12; ++m) {
        const std::string text = std::string(names[m - 1]) + " 10 01:02:03 h r";
        const TSysLogMessage message = MakeSysLogMessage(text, kSender, kNowCommonYear);
        EXPECT_EQ(message.MessageTime, At(2023, m, 10, 1, 2, 3)) << text;
    }
}

struct PriCodeCase {
    const char* name;
    TSyslogPRI pri;
    TSyslogFacility facility;
    TSyslogSeverity severity;
};

class PriCodes : public ::testing::TestWithParam<PriCodeCase> {};

// Sends the code through the parse as text instead of setting Pri, so the facility and severity
// are those of a message as intake builds it.
TEST_P(PriCodes, SplitIntoFacilityAndSeverityByCode) {
    const TSysLogMessage message =
        MakeSysLogMessage("<" + std::to_string(GetParam().pri) + ">x", kSender, kNowCommonYear);
    EXPECT_EQ(message.Pri, GetParam().pri);
    EXPECT_EQ(message.Facility(), GetParam().facility);
    EXPECT_EQ(message.Severity(), GetParam().severity);
}

// A code is the facility times 8 plus the severity: 75 is 9 * 8 + 3, 132 is 16 * 8 + 4, and the
// largest, 191, is 23 * 8 + 7.
INSTANTIATE_TEST_SUITE_P(
    Codes, PriCodes,
    ::testing::Values(
        PriCodeCase{"Zero", 0, TSyslogFacility::sfKernel, TSyslogSeverity::slEmergency},
        PriCodeCase{"Default", 13, TSyslogFacility::sfUserLevel, TSyslogSeverity::slNotice},
        PriCodeCase{"Uucp", 64, TSyslogFacility::sfUUCP, TSyslogSeverity::slEmergency},
        PriCodeCase{"ClockDaemonOne", 75, TSyslogFacility::sfClockDaemonOne,
                    TSyslogSeverity::slError},
        PriCodeCase{"SecurityTwo", 86, TSyslogFacility::sfSecurityTwo,
                    TSyslogSeverity::slInformational},
        PriCodeCase{"LocalUseZero", 132, TSyslogFacility::sfLocalUseZero,
                    TSyslogSeverity::slWarning},
        PriCodeCase{"Largest", 191, TSyslogFacility::sfLocalUseSeven, TSyslogSeverity::slDebug}),
    testing::CaseName());

struct RawTextCase {
    const char* name;
    std::size_t size;
};

class RawTextLength : public ::testing::TestWithParam<RawTextCase> {};

TEST_P(RawTextLength, IsTheFirst1024BytesUnchanged) {
    std::string datagram(GetParam().size, '\0');
    // Because 7 and 256 have no common factor, each run of 256 bytes holds every byte value once.
    // Byte 0 is NUL, which keeps the start from being read as a PRI part or a month.
    for (std::size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<char>(i * 7 % 256);
    const TSysLogMessage message = MakeSysLogMessage(datagram, kSender, kNowCommonYear);
    // For the 1023-byte row substr simply returns everything, so one expression serves both sides
    // of the limit.
    EXPECT_EQ(message.RawText, datagram.substr(0, 1024));
    EXPECT_EQ(message.Msg.Text, message.RawText);  // starts with NUL: no PRI part, no header
}

INSTANTIATE_TEST_SUITE_P(Sizes, RawTextLength,
                         ::testing::Values(RawTextCase{"OneShort", 1023},
                                           RawTextCase{"Exact", 1024}, RawTextCase{"OneOver", 1025},
                                           RawTextCase{"FullBuffer", 8192}),
                         testing::CaseName());

struct MsgPartCase {
    const char* name;
    std::string text;
    std::string process;
    // A value of -1 means that the text names no PID, which is a normal result and not an error.
    std::optional<int> pid;  // none: reading it is a conversion error
    std::string content;
};

class MsgPart : public ::testing::TestWithParam<MsgPartCase> {};

TEST_P(MsgPart, WorksOutProcessPidAndContentFromText) {
    TSysLogMsgPart part;
    part.Text = GetParam().text;
    EXPECT_EQ(part.Process(), GetParam().process);
    EXPECT_EQ(part.Content(), GetParam().content);
    // Asks whether a number is expected at all, not whether it is nonzero, so -1 and -3 are
    // compared here too.
    if (GetParam().pid) {
        EXPECT_EQ(part.PID(), *GetParam().pid);
    } else {
        EXPECT_THROW(part.PID(), EConvertError);
    }
}

// The text splits at its first colon, and the blank after it stays in the content. With no colon,
// or with one in first place, there is no process and the content is the whole text. Before the
// colon, the first opening bracket ends the process and starts the PID, which runs to the closing
// bracket or, as in "p[42: x", to the colon. Empty brackets give -1, but a blank, a stray letter
// or a number beyond the integer range is an error. "$1F" is read as hexadecimal: 1 * 16 + 15 =
// 31.
INSTANTIATE_TEST_SUITE_P(
    Texts, MsgPart,
    ::testing::Values(
        MsgPartCase{"ProcessWithPid", "dhcp[123]: lease", "dhcp", 123, " lease"},
        MsgPartCase{"ProcessWithoutPid", "wireless,info: x", "wireless,info", -1, " x"},
        MsgPartCase{"ColonFirst", ":x y", "", -1, ":x y"},
        MsgPartCase{"NoColon", "no colon here", "", -1, "no colon here"},
        MsgPartCase{"Empty", "", "", -1, ""}, MsgPartCase{"EmptyBrackets", "p[]: x", "p", -1, " x"},
        MsgPartCase{"UnclosedBracket", "p[42: x", "p", 42, " x"},
        MsgPartCase{"BracketFirst", "[7]: x", "", 7, " x"},
        MsgPartCase{"FirstBracketsCount", "a[1]b[2]: x", "a", 1, " x"},
        MsgPartCase{"NegativePid", "p[-3]: x", "p", -3, " x"},
        MsgPartCase{"HexadecimalPid", "p[$1F]: x", "p", 31, " x"},
        MsgPartCase{"BracketAfterColonIgnored", "p: [5] x", "p", -1, " [5] x"},
        MsgPartCase{"FirstColonSplits", "p[1]: a: b", "p", 1, " a: b"},
        MsgPartCase{"PidWithLetters", "p[12a]: x", "p", std::nullopt, " x"},
        MsgPartCase{"PidBlank", "p[ ]: x", "p", std::nullopt, " x"},
        MsgPartCase{"PidBeyondInteger", "p[99999999999]: x", "p", std::nullopt, " x"}),
    testing::CaseName());

TEST(MsgPartPid, ConversionErrorNamesTheText) {
    TSysLogMsgPart part;
    part.Text = "p[12a]: x";
    try {
        part.PID();
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "no conversion error";
    } catch (const EConvertError& failure) {
        // The message quotes only the text between the brackets, not the whole of Text.
        EXPECT_STREQ(failure.what(), "'12a' is not a valid integer value");
    }
}

// Whatever the bytes, the parse keeps them, stays within its ranges and leaves a MSG part that is
// the end of the raw text.
TEST(IntakeParseAnyBytes, NeverRejectsAndKeepsItsInvariants) {
    // With a fixed seed, and plain remainders in place of library distributions, the same
    // datagrams come up on each run and each platform, so a failing round can be repeated.
    std::mt19937 random(20240229);
    // Leans towards characters the parse reacts to: brackets, digits, blanks, letters of month
    // names, number prefixes and signs, plus high bytes and NUL.
    const std::string alphabet = "<>0123456789 :[]JunFebjanDEC$xX-+\t\x80\xff"s + '\0';
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 39, far below the 1024-byte cut, which is why RawText can be
        // compared with the whole datagram.
        std::string datagram(random() % 40, '\0');
        for (char& c : datagram) c = alphabet[random() % alphabet.size()];
        // Random bytes seldom form a PRI part, so one round in three gets one in front. Values run
        // from 0 to 199, and 192 to 199 must be refused.
        if (round % 3 == 0) datagram.insert(0, "<" + std::to_string(random() % 200) + ">");
        const TSysLogMessage message = MakeSysLogMessage(datagram, kSender, kNowLeapYear);
        ASSERT_EQ(message.RawText, datagram);
        ASSERT_GE(message.Pri, 0);
        ASSERT_LE(message.Pri, 191);
        const std::string& text = message.Msg.Text;
        // Must come before the next check, whose unsigned subtraction would wrap around if the
        // text were longer than the datagram.
        ASSERT_LE(text.size(), datagram.size());
        ASSERT_EQ(datagram.compare(datagram.size() - text.size(), text.size(), text), 0);
        if (message.Hostname != kSender) {
            // Where char is signed, a byte such as 0x80 is negative and would pass as less than
            // 128, hence the cast.
            for (char c : message.Hostname) ASSERT_LT(static_cast<unsigned char>(c), 128);
        }
    }
}

}  // namespace
}  // namespace vestrel
