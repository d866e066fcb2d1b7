/*
 * Takes apart the lines that log collectors write around an access point's message, and finds out
 * which collector wrote a file. ReadEnvelope picks a reader by format; the readers are built from
 * small Take functions that each cut a prefix off a view and leave the view alone when it does not
 * match. SniffLine scores one line by reading it in one format, and SniffFile adds up those scores
 * to choose. AssignYears stands apart and works out the years of stamps that have none. Host and
 * message are views into the line or into `scratch`, so both must outlive the envelope.
 */
#include "report/collector_formats.h"

#include <array>
#include <cstddef>

#include "report/routeros_message.h"

namespace vestrel::report {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// X counts as a hex digit in either case, so a MAC with masked digits such as "XX:1E" passes as
// well.
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'X' || c == 'x';
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `count` digits at the front of `text`, taken off; -1 when they are not there.
int TakeNumber(std::string_view& text, std::size_t count) {
    // The width is exact: "7:" does not pass for two digits. No sign is read, so -1 cannot be a
    // value, and the callers ask for four digits at most, which an int holds.
    if (text.size() < count) return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool TakeChar(std::string_view& text, char c) {
    // A mismatch takes nothing off, so callers can also use this to try for an optional character.
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// The word up to the next space (or the end), taken off with that space.
std::string_view TakeWord(std::string_view& text) {
    // A space at the very front gives an empty word and is taken off; callers that need a host
    // test for that.
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end == npos ? text.size() : end + 1);
    return word;
}

// "Jan".."Dec" in any case: 1..12, taken off; 0 when none.
int TakeMonthName(std::string_view& text) {
    static constexpr std::array<std::string_view, 12> kMonths{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Just three letters are compared; the caller's test of the next character turns down a longer
    // word such as "March".
    if (text.size() < 3) return 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (Lower(text[0]) == kMonths[m][0] && Lower(text[1]) == kMonths[m][1] &&
            Lower(text[2]) == kMonths[m][2]) {
            text.remove_prefix(3);
            return static_cast<int>(m) + 1;
        }
    }
    return 0;
}

// "hh:mm:ss", taken off.
bool TakeClock(std::string_view& text, CollectorStamp& stamp) {
    // Works on a copy, so `text` moves on success alone. The stamp's fields are written along the
    // way and may hold a -1 after a failure.
    std::string_view rest = text;
    stamp.hour = TakeNumber(rest, 2);
    if (stamp.hour < 0 || stamp.hour > 23 || !TakeChar(rest, ':')) return false;
    stamp.minute = TakeNumber(rest, 2);
    if (stamp.minute < 0 || stamp.minute > 59 || !TakeChar(rest, ':')) return false;
    stamp.second = TakeNumber(rest, 2);
    // 60 is let through for a leap second.
    if (stamp.second < 0 || stamp.second > 60) return false;
    stamp.hasTime = true;
    text = rest;
    return true;
}

// Also turns down the -1 of a failed TakeNumber, so callers need no test of their own. The length
// of the month is not looked at.
bool DayFits(int day) { return day >= 1 && day <= 31; }
bool MonthFits(int month) { return month >= 1 && month <= 12; }

// RFC 3164's "Mar 16 08:02:15 " (a day below 10 after two spaces, or with a leading 0), taken
// off with the space after it.
bool TakeBsdStamp(std::string_view& text, CollectorStamp& stamp) {
    std::string_view rest = text;
    stamp.month = TakeMonthName(rest);
    if (stamp.month == 0 || !TakeChar(rest, ' ')) return false;
    // A second space means a day of one digit: "Mar  6" is read here, "Mar 06" and "Mar 16" below.
    if (TakeChar(rest, ' ')) {
        stamp.day = TakeNumber(rest, 1);
    } else {
        stamp.day = TakeNumber(rest, 2);
    }
    if (!DayFits(stamp.day) || !TakeChar(rest, ' ') || !TakeClock(rest, stamp) ||
        !TakeChar(rest, ' ')) {
        return false;
    }
    text = rest;
    return true;
}

// "2026-03-16" and the separator after it ('T' or ' '), taken off.
bool TakeIsoDate(std::string_view& text, CollectorStamp& stamp, char separator) {
    std::string_view rest = text;
    stamp.year = TakeNumber(rest, 4);
    if (stamp.year < 0 || !TakeChar(rest, '-')) return false;
    stamp.month = TakeNumber(rest, 2);
    if (!MonthFits(stamp.month) || !TakeChar(rest, '-')) return false;
    stamp.day = TakeNumber(rest, 2);
    if (!DayFits(stamp.day) || !TakeChar(rest, separator)) return false;
    text = rest;
    return true;
}

enum class ZoneForm : unsigned char { WithColon, WithoutColon };

// ISO 8601 as rsyslog ("2026-03-16T08:02:15.123456+01:00", "...Z") or journalctl -o short-iso
// ("2026-06-07T10:07:16+0200") writes it, taken off with the space after it.
bool TakeIsoStamp(std::string_view& text, CollectorStamp& stamp, ZoneForm form) {
    std::string_view rest = text;
    if (!TakeIsoDate(rest, stamp, 'T') || !TakeClock(rest, stamp)) return false;
    // A fraction of a second is checked for digits and then dropped, as the stamp is kept to the
    // second.
    if (TakeChar(rest, '.')) {
        std::size_t digits = 0;
        while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
        if (digits == 0) return false;
        rest.remove_prefix(digits);
    }
    if (form == ZoneForm::WithColon && TakeChar(rest, 'Z')) {
        stamp.zoneMinutes = 0;
    } else {
        // The form keeps the two formats apart: "+0200" fails where a colon is wanted, and
        // "+02:00" fails without one, because its minutes would begin with the colon.
        if (rest.empty() || (rest.front() != '+' && rest.front() != '-')) return false;
        const int sign = rest.front() == '-' ? -1 : 1;
        rest.remove_prefix(1);
        const int hours = TakeNumber(rest, 2);
        if (hours < 0 || (form == ZoneForm::WithColon && !TakeChar(rest, ':'))) return false;
        const int minutes = TakeNumber(rest, 2);
        if (minutes < 0) return false;
        // The sign covers hours and minutes together: "-03:30" is -210, not -150.
        stamp.zoneMinutes = sign * (hours * 60 + minutes);
    }
    if (!TakeChar(rest, ' ')) return false;
    text = rest;
    return true;
}

bool IsIpAddress(std::string_view host) {
    if (host.empty()) return false;
    // One colon is enough to treat the host as IPv6, and then just the characters are checked, not
    // the groups; dots are allowed for an IPv4 address at the end.
    if (host.find(':') != npos) {  // IPv6
        for (char c : host) {
            if (!IsHex(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    int parts = 0;
    std::size_t digits = 0;
    for (char c : host) {
        if (IsDigit(c)) {
            if (++digits > 3) return false;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    // Three dots with digits before each and after the last. "10.1.1" and "10.1.1." both fail; the
    // size of a part is limited to three digits and not to 255.
    return parts == 3 && digits > 0;
}

// "<30>", taken off.
bool TakePriority(std::string_view& text) {
    std::string_view rest = text;
    if (!TakeChar(rest, '<')) return false;
    // Stops after three digits, so a fourth one fails the test for '>'.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 3 && IsDigit(rest[digits])) ++digits;
    if (digits == 0) return false;
    rest.remove_prefix(digits);
    if (!TakeChar(rest, '>')) return false;
    text = rest;
    return true;
}

// A datagram after its priority: with bsd-syslog on, its stamp and the access point's identity,
// then the message; with it off, the message (topics first) alone.
void ReadDatagramBody(std::string_view body, Envelope& envelope) {
    CollectorStamp stamp;
    std::string_view rest = body;
    // The stamp decides which of the two forms this is. Without one the host is not touched, so a
    // host the caller read before stays.
    if (TakeBsdStamp(rest, stamp)) {
        envelope.stamp = stamp;
        envelope.host = TakeWord(rest);
        envelope.message = rest;
    } else {
        envelope.message = body;
    }
}

// rsyslog takes the two hex digits and ':' in front of a MAC that begins the message for a tag
// and writes a space after it: "10: 32:1E:5C:D4:40@2G-Hall". Joined again in `scratch`.
void JoinSplitMac(Envelope& envelope, std::string& scratch) {
    const std::string_view m = envelope.message;
    // 19 is the shortest that can match: "10: " is 4 characters, the other five pairs with their
    // colons 14, and the '@' one more.
    if (m.size() < 19 || !IsHex(m[0]) || !IsHex(m[1]) || m[2] != ':' || m[3] != ' ') return;
    const std::string_view rest = m.substr(4);
    const std::string_view joined_tail = rest.substr(0, 14);  // "32:1E:5C:D4:40"
    for (std::size_t i = 0; i < joined_tail.size(); ++i) {
        // Counted from 0, positions 2, 5, 8 and 11 must be colons and the others hex digits.
        if (i % 3 == 2 ? joined_tail[i] != ':' : !IsHex(joined_tail[i])) return;
    }
    if (rest.size() <= 14 || rest[14] != '@') return;
    scratch.assign(m.substr(0, 3));
    scratch.append(rest);
    // The message now points into the caller's buffer, so the next line joined in the same buffer
    // overwrites it. SniffLine also recognises a joined line by this.
    envelope.message = scratch;
}

// "10.1.1.1[548]: " (udp514-journal's identifier and pid), taken off; the identifier returned.
std::optional<std::string_view> TakeJournalIdentifier(std::string_view& text) {
    const std::size_t open = text.find('[');
    const std::size_t space = text.find(' ');
    // The bracket must come before the first space, or a bracket inside an ordinary message would
    // be taken for a pid.
    if (open == npos || open == 0 || (space != npos && space < open)) return std::nullopt;
    std::size_t at = open + 1;
    std::size_t digits = 0;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
    if (digits == 0 || text.substr(at, 3) != "]: ") return std::nullopt;
    const std::string_view identifier = text.substr(0, open);
    text.remove_prefix(at + 3);
    return identifier;
}

// The host word and the message after it; a datagram stored whole (%rawmsg%) inside.
bool ReadHostAndMessage(std::string_view rest, Envelope& envelope) {
    if (rest.empty()) return false;
    std::string_view body = rest;
    // Three shapes are told apart: a datagram at once, a host and then a datagram, or a host and a
    // plain message. For "Hall <30>Mar 16 08:02:15 AP-1 ..." the host is first "Hall" and then
    // "AP-1", as the datagram's own stamp and identity are read after it.
    if (!TakePriority(body)) {
        envelope.host = TakeWord(rest);
        if (envelope.host.empty()) return false;
        body = rest;
        if (!TakePriority(body)) {
            envelope.message = rest;
            return true;
        }
    }
    // The datagram's stamp is the access point's clock, without a year: the collector's stays.
    const CollectorStamp outer = envelope.stamp;
    ReadDatagramBody(body, envelope);
    envelope.stamp = outer;
    return true;
}

// RouterOS's /log print and disk log: "jan/02/2027 08:00:00 ", "jan/02 08:00:00 ",
// "08:00:00 " (today's lines) and RouterOS 7's "2026-02-04 09:57:07 ".
bool TakeRouterosStamp(std::string_view& text, CollectorStamp& stamp) {
    std::string_view rest = text;
    // Once an ISO date has been read no other form can match, so a bad clock after it ends the
    // attempt.
    if (TakeIsoDate(rest, stamp, ' ')) {
        if (!TakeClock(rest, stamp) || !TakeChar(rest, ' ')) return false;
        text = rest;
        return true;
    }
    // A failed attempt leaves marks: on "08:00:00 " the ISO attempt has already set the year to
    // -1, which would otherwise stay in a stamp that has no date.
    stamp = {};
    rest = text;
    if (TakeClock(rest, stamp)) {
        if (!TakeChar(rest, ' ')) return false;
        text = rest;
        return true;
    }
    stamp = {};
    rest = text;
    stamp.month = TakeMonthName(rest);
    if (stamp.month == 0 || !TakeChar(rest, '/')) return false;
    stamp.day = TakeNumber(rest, 2);
    if (!DayFits(stamp.day)) return false;
    // The year is optional; without it the stamp's year keeps its initial value.
    if (TakeChar(rest, '/')) {
        stamp.year = TakeNumber(rest, 4);
        if (stamp.year < 0) return false;
    }
    if (!TakeChar(rest, ' ') || !TakeClock(rest, stamp) || !TakeChar(rest, ' ')) return false;
    text = rest;
    return true;
}

bool ReadKiwi(std::string_view line, Envelope& envelope) {
    std::string_view rest = line;
    // Writes straight into the envelope, even when a later field fails; ReadEnvelope clears it in
    // that case.
    CollectorStamp& stamp = envelope.stamp;
    if (!TakeIsoDate(rest, stamp, '\t') || !TakeClock(rest, stamp) || !TakeChar(rest, '\t')) {
        return false;
    }
    const std::size_t priorityEnd = rest.find('\t');
    // The third field must contain a dot, as in "Daemon.Info", and is then dropped.
    if (priorityEnd == npos || rest.substr(0, priorityEnd).find('.') == npos) return false;
    rest.remove_prefix(priorityEnd + 1);
    const std::size_t hostEnd = rest.find('\t');
    if (hostEnd == npos) return false;
    envelope.host = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd + 1);
    // Kiwi keeps a BSD header the access point sent in front of the message.
    CollectorStamp inner;
    std::string_view body = rest;
    if (TakeBsdStamp(body, inner)) {
        const std::string_view identity = TakeWord(body);
        // The identity replaces the host from Kiwi's own field, while the inner stamp is
        // discarded. Without an identity the header stays part of the message.
        if (!identity.empty()) {
            envelope.host = identity;
            rest = body;
        }
    }
    envelope.message = rest;
    return true;
}

bool ReadEnvelopeOf(CollectorFormat format, std::string_view line, Envelope& envelope) {
    std::string_view rest = line;
    switch (format) {
        // Both formats are read in the same way; telling them apart is left to SniffLine and
        // SniffFile.
        case CollectorFormat::Rsyslog:
        case CollectorFormat::SyslogNg:
            return TakeBsdStamp(rest, envelope.stamp) && ReadHostAndMessage(rest, envelope);
        case CollectorFormat::RsyslogIso:
            return TakeIsoStamp(rest, envelope.stamp, ZoneForm::WithColon) &&
                   ReadHostAndMessage(rest, envelope);
        case CollectorFormat::Journald:
        case CollectorFormat::JournaldIso: {
            const bool stamped = format == CollectorFormat::Journald
                                     ? TakeBsdStamp(rest, envelope.stamp)
                                     : TakeIsoStamp(rest, envelope.stamp, ZoneForm::WithoutColon);
            if (!stamped) return false;
            envelope.host = TakeWord(rest);
            // The identifier is required: a line without "name[pid]: " after the host is not
            // accepted as a journal line.
            const auto identifier = TakeJournalIdentifier(rest);
            if (envelope.host.empty() || !identifier) return false;
            // udp514-journal names each sender by its address: that is the access point.
            if (IsIpAddress(*identifier)) envelope.host = *identifier;
            envelope.message = rest;
            return true;
        }
        case CollectorFormat::Kiwi:
            return ReadKiwi(line, envelope);
        case CollectorFormat::RouterosLog:
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            if (!TakeRouterosStamp(rest, envelope.stamp)) return false;
            envelope.message = rest;
            return true;
        case CollectorFormat::Datagram:
            if (!TakePriority(rest)) return false;
            ReadDatagramBody(rest, envelope);
            return true;
    }
    return false;
}

}  // namespace

std::string_view FormatName(CollectorFormat format) {
    switch (format) {
        case CollectorFormat::Rsyslog:
            return "rsyslog";
        case CollectorFormat::RsyslogIso:
            return "rsyslog-iso";
        case CollectorFormat::SyslogNg:
            return "syslog-ng";
        case CollectorFormat::Journald:
            return "journald";
        case CollectorFormat::JournaldIso:
            return "journald-iso";
        case CollectorFormat::Kiwi:
            return "kiwi";
        case CollectorFormat::RouterosLog:
            return "routeros-log";
        case CollectorFormat::Datagram:
            return "datagram";
    }
    return {};
}

bool ReadEnvelope(CollectorFormat format, std::string_view line, Envelope& envelope,
                  std::string& scratch) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Cleared before reading, as callers may reuse an envelope, and again after a failure, because
    // the readers fill fields before they know that the whole line fits.
    envelope = {};
    if (!ReadEnvelopeOf(format, line, envelope)) {
        envelope = {};
        return false;
    }
    JoinSplitMac(envelope, scratch);
    return true;
}

int SniffLine(CollectorFormat format, std::string_view line) {
    Envelope envelope;
    std::string scratch;
    if (!ReadEnvelope(format, line, envelope, scratch)) return 0;
    // 0 means the line cannot be read in this format, 1 that it can, 2 that its shape also suits
    // this format rather than a similar one, and 3 that the message is a client line as well.
    int score = 1;
    std::string_view rest = envelope.message;
    const bool journalShape = TakeJournalIdentifier(rest).has_value();
    const bool split = envelope.message.data() == scratch.data();
    switch (format) {
        case CollectorFormat::Rsyslog:
            score += !journalShape && (split || !IsIpAddress(envelope.host));
            break;
        case CollectorFormat::SyslogNg:
            score += !journalShape && !split && IsIpAddress(envelope.host);
            break;
        case CollectorFormat::RsyslogIso:
            score += !journalShape;
            break;
        default:
            ++score;
            break;
    }
    // Asked just at 2, so a client line cannot make up for a shape that does not suit the format.
    if (score == 2 && ReadClientLine(envelope.message)) ++score;
    return score;
}

std::optional<CollectorFormat> SniffFile(std::span<const std::string_view> lines) {
    std::array<long, std::size(kCollectorFormats)> sums{};
    // One line that suits rsyslog is enough to set this, by a host that is a name or by a split
    // MAC.
    bool namedHost = false;
    for (const std::string_view line : lines) {
        for (std::size_t f = 0; f < sums.size(); ++f) {
            const int score = SniffLine(kCollectorFormats[f], line);
            sums[f] += score;
            if (kCollectorFormats[f] == CollectorFormat::Rsyslog && score >= 2) namedHost = true;
        }
    }
    std::size_t best = 0;
    for (std::size_t f = 1; f < sums.size(); ++f) {
        // Strictly greater, so on equal sums the format listed first in kCollectorFormats wins.
        if (sums[f] > sums[best]) best = f;
    }
    if (sums[best] == 0) return std::nullopt;
    const CollectorFormat format = kCollectorFormats[best];
    // Between these two the sums do not decide: 90 lines with addresses and one with a named host
    // still make the file rsyslog.
    if (format == CollectorFormat::Rsyslog || format == CollectorFormat::SyslogNg) {
        return namedHost ? CollectorFormat::Rsyslog : CollectorFormat::SyslogNg;
    }
    return format;
}

std::vector<int> AssignYears(CivilDate fileTime, std::span<const MonthDay> stamps) {
    std::vector<int> years(stamps.size());
    if (stamps.empty()) return years;
    // The day of the year, as in a year without 29 February (that day counts as 1 March).
    static constexpr std::array<int, 13> kBefore{0,   0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
    const auto dayOf = [](const MonthDay& d) {
        // Kept within 1 to 12, so the index stays inside the table, whose entry 0 is never used.
        const int month = d.month < 1 ? 1 : (d.month > 12 ? 12 : d.month);
        return kBefore[static_cast<std::size_t>(month)] + d.day;
    };
    const MonthDay& last = stamps.back();
    // The last line cannot be later than the file: with a file time of 2 January 2027, a last line
    // of 30 December (day 364 against 2) belongs to 2026.
    const bool afterFile = dayOf(last) > dayOf({fileTime.month, fileTime.day});
    int year = afterFile ? fileTime.year - 1 : fileTime.year;
    years.back() = year;
    // Walks back from the line before the last, each year building on that of the line after it; a
    // single stamp skips the loop.
    for (std::size_t i = stamps.size() - 1; i-- > 0;) {
        const int step = dayOf(stamps[i]) - dayOf(stamps[i + 1]);
        // One day backwards is taken as lines slightly out of order and keeps the year. From 31
        // December (365) to 1 January (1) the step is 364, so the earlier line gets the year
        // before. In the other direction it is -364 and the year goes up again, while 30 January
        // before 1 December gives -305 and stays in the same year.
        if (step > 1) {
            --year;  // the earlier line's date comes after the later one's: New Year between
        } else if (step < -335) {
            ++year;  // a January line written before a December one: disorder at New Year
        }
        years[i] = year;
    }
    return years;
}

}  // namespace vestrel::report
