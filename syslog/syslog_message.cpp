/*
 * Turns the bytes of one datagram into message fields and accepts whatever comes: a part that does
 * not parse gets a default instead of an error. MakeSysLogMessage stores the sender and the
 * shortened text before it calls Parse, which needs both. Parse moves one position through the
 * text, past the PRI, the time and the host, and leaves the rest in Msg.Text. Process, PID and
 * Content split that rest on demand, at its first colon.
 */
#include "syslog/syslog_message.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace vestrel {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Leading zeros count as digits, so "<0013>" reads as 13 while "<00013>" is refused.
constexpr std::size_t kMaxPriDigits = 4;
constexpr TSyslogPRI kMaxPri = 191;
constexpr std::size_t kHeaderLength = 16;  // "Mmm dd hh:mm:ss "

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Plain char may be signed; without this, bytes from 128 up would be negative and pass as blanks
// in the test for 32 and below.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char upper = AsciiUpper(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// An optional sign, then decimal digits or '$', 'x' or 'X' with hexadecimal digits; nothing else,
// and within the range of int.
std::optional<int> ReadInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // One above the largest int, which is the magnitude of the smallest. "-2147483648" is
    // accepted, while the same digits without a sign pass the loop and are refused after it. The
    // test after each digit also keeps the 64-bit value from overflowing.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit =
            base == 10 ? (IsDigit(text[i]) ? text[i] - '0' : -1) : HexDigitValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > kLimit) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

// A header number: its characters trimmed of bytes 32 and below, and 0 when the rest is no
// integer, so that "10", " 5", "$A" and "-1" count and a blank or a letter reads as 0.
int ReadHeaderNumber(std::string_view field) {
    while (!field.empty() && Byte(field.front()) <= 32) field.remove_prefix(1);
    while (!field.empty() && Byte(field.back()) <= 32) field.remove_suffix(1);
    // The 0 has different effects in ReadHeaderTime: as a day it is refused, as an hour, minute or
    // second it is valid.
    return ReadInteger(field).value_or(0);
}

// Ignores case and returns 1 to 12. The name must have at least three characters, as
// ReadHeaderTime ensures.
std::optional<unsigned> MonthOf(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        const std::string_view month = kMonths[i];
        if (AsciiUpper(name[0]) == month[0] && AsciiUpper(name[1]) == month[1] &&
            AsciiUpper(name[2]) == month[2]) {
            return static_cast<unsigned>(i + 1);
        }
    }
    return std::nullopt;
}

// The PRI part at the start of `text`: "<" and one to four digits worth at most 191, then ">".
// Returns the position after the '>', or nothing when the part is not valid.
std::optional<std::size_t> ReadPri(std::string_view text, TSyslogPRI& pri) {
    // For "<34>Oct" pri becomes 34 and the result is 4. On failure pri is left untouched, so the
    // default set by Parse stands.
    if (text.empty() || text[0] != '<') return std::nullopt;
    int value = 0;
    std::size_t digits = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') {
            if (digits == 0 || value > kMaxPri) return std::nullopt;
            pri = value;
            return i + 1;
        }
        if (!IsDigit(c) || ++digits > kMaxPriDigits) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return std::nullopt;
}

// "Mmm dd hh:mm:ss " at `start`, the day checked against `year`. The separators between the
// numbers are not looked at.
std::optional<TLocalDateTime> ReadHeaderTime(std::string_view text, std::size_t start,
                                             std::chrono::year year) {
    // start must not exceed the text's size, or the unsigned subtraction wraps; Parse passes 0 or
    // the position after the '>'.
    if (text.size() - start < kHeaderLength) return std::nullopt;
    const std::string_view header = text.substr(start, kHeaderLength);
    const std::optional<unsigned> month = MonthOf(header.substr(0, 3));
    if (!month) return std::nullopt;
    const int day = ReadHeaderNumber(header.substr(4, 2));
    const int hour = ReadHeaderNumber(header.substr(7, 2));
    const int minute = ReadHeaderNumber(header.substr(10, 2));
    const int second = ReadHeaderNumber(header.substr(13, 2));
    if (day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{year, std::chrono::month{*month},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // Refuses days the month lacks, such as 29 February 2023; Parse then takes the intake time.
    if (!date.ok()) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    if (header[15] != ' ') return std::nullopt;
    return std::chrono::local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace

std::string TSysLogMsgPart::Process() const {
    const std::size_t colon = Text.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    const std::string_view before = std::string_view(Text).substr(0, colon);
    return std::string(before.substr(0, before.find('[')));
}

int TSysLogMsgPart::PID() const {
    const std::size_t colon = Text.find(':');
    if (colon == std::string::npos || colon == 0) return -1;
    const std::string_view before = std::string_view(Text).substr(0, colon);
    const std::size_t open = before.find('[');
    if (open == std::string_view::npos) return -1;
    // Without a ']' the count wraps to a huge number and substr cuts it to what is left, so
    // "sshd[12: x" still gives 12.
    const std::string_view inside = before.substr(open + 1, before.find(']', open + 1) - open - 1);
    if (inside.empty()) return -1;
    const std::optional<int> pid = ReadInteger(inside);
    if (!pid) throw EConvertError("'" + std::string(inside) + "' is not a valid integer value");
    return *pid;
}

// A blank after the colon stays: "su: hello" gives " hello".
std::string TSysLogMsgPart::Content() const {
    const std::size_t colon = Text.find(':');
    if (colon == std::string::npos || colon == 0) return Text;
    return Text.substr(colon + 1);
}

void TSysLogMessage::Parse(TLocalDateTime now) {
    const std::string_view text = RawText;
    std::size_t position = 0;

    // Set first, since ReadPri writes only on success and an earlier parse may have left another
    // value.
    Pri = kDefaultPri;
    if (const std::optional<std::size_t> afterPri = ReadPri(text, Pri)) position = *afterPri;

    const std::chrono::year year =
        std::chrono::year_month_day{std::chrono::floor<days>(now)}.year();
    if (const std::optional<TLocalDateTime> time = ReadHeaderTime(text, position, year)) {
        MessageTime = *time;
        // With "<34>Oct 11 22:14:15 host su: x" position is 4, hostStart 20 and blank 24, so
        // Hostname is "host" and position moves to 25, where "su: x" begins. With no blank the
        // host takes the rest and Msg.Text is empty.
        const std::size_t hostStart = position + kHeaderLength;
        const std::size_t blank = text.find(' ', hostStart);
        const std::size_t hostEnd = blank == std::string_view::npos ? text.size() : blank;
        Hostname.assign(text.substr(hostStart, hostEnd - hostStart));
        for (char& c : Hostname) {
            if (Byte(c) >= 128) c = '?';
        }
        position = blank == std::string_view::npos ? text.size() : blank + 1;
    } else {
        // position still stands after any valid PRI, so all the text from there on, a broken
        // header included, becomes the message.
        MessageTime = now;
        Hostname = SenderAddress;
    }

    Msg.Text.assign(text.substr(position));
    Msg.PIDAvailable = false;
}

TSysLogMessage MakeSysLogMessage(std::string_view datagram, std::string_view senderAddress,
                                 TLocalDateTime now) {
    TSysLogMessage message;
    message.SenderAddress.assign(senderAddress);
    message.RawText.assign(datagram.substr(0, TSysLogMessage::kMaxRawText));
    message.Parse(now);
    return message;
}

}  // namespace vestrel
