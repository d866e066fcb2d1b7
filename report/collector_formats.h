// The envelopes that collectors put around RouterOS's lines when they store them: each format's
// stamp, host and message, so that a file of raw lines reads whichever collector kept it. A sniff
// scores a line for a format (to tell a file's format by its lines) and a reader splits one line.
// Pure functions over 8-bit bytes; nothing throws beyond std::bad_alloc.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::report {

enum class CollectorFormat : unsigned char {
    Rsyslog,      // "Mar 16 08:02:15 Router msg": RSYSLOG_TraditionalFileFormat
    RsyslogIso,   // "2026-03-16T08:02:15.123456+01:00 Router msg": RSYSLOG_FileFormat
    SyslogNg,     // "Mar 16 08:02:15 10.1.1.1 msg": syslog-ng's default file template
    Journald,     // "Jun 07 10:07:16 server 10.1.1.1[548]: msg": journalctl's short form
    JournaldIso,  // "2026-06-07T10:07:16+0200 server 10.1.1.1[548]: msg": journalctl -o short-iso
    Kiwi,         // "2026-03-16\t08:02:15\tLocal7.Info\t10.1.1.2\tmsg": Kiwi Syslog Server
    RouterosLog,  // "jan/02/2027 08:00:00 msg", "08:00:00 msg", "2026-02-04 09:57:07 msg"
    Datagram,     // "<30>Mar 16 08:02:15 Router msg", "<30>wireless,info msg"
};

inline constexpr CollectorFormat kCollectorFormats[] = {
    CollectorFormat::Rsyslog,     CollectorFormat::RsyslogIso,  CollectorFormat::SyslogNg,
    CollectorFormat::Journald,    CollectorFormat::JournaldIso, CollectorFormat::Kiwi,
    CollectorFormat::RouterosLog, CollectorFormat::Datagram,
};

// The format's name in the report's sources[].format: "rsyslog", "rsyslog-iso", "syslog-ng",
// "journald", "journald-iso", "kiwi", "routeros-log", "datagram".
std::string_view FormatName(CollectorFormat format);

// A stamp as the envelope writes it. A field not written is 0 (year), or absent.
struct CollectorStamp {
    int year = 0;   // 0: year-less ("Mar 16", "jan/02"), see AssignYears
    int month = 0;  // 1..12; 0 with day 0: a time without a date ("08:00:00")
    int day = 0;
    int hour = 0, minute = 0, second = 0;
    bool hasTime = false;            // false: no stamp at all (a datagram with bsd-syslog off)
    std::optional<int> zoneMinutes;  // east of UTC, where the stamp carries its zone
};

struct Envelope {
    CollectorStamp stamp;
    std::string_view host;     // the sender as the collector names it; empty where it has none
    std::string_view message;  // RouterOS's text, topics and logging prefix left in it
};

// Splits `line` as `format` writes it; false when the line is not of that format. The message
// views `line`, or `scratch` where a collector split a MAC that began the message (rsyslog takes
// "10:" of "10:32:1E:5C:D4:40@..." for a tag and writes "10: 32:1E:..."): joined again there.
// The host a datagram carried inside an envelope (a file of %rawmsg%) is the access point's.
bool ReadEnvelope(CollectorFormat format, std::string_view line, Envelope& envelope,
                  std::string& scratch);

// How well `line` fits `format`: 0 not at all, 1 its envelope reads, 2 it reads and its host fits
// what that collector writes there (syslog-ng and journald's udp514 name senders by address),
// 3 as 2 and its message is a RouterOS client line. The file's format is the one whose lines
// score highest in sum; rsyslog and syslog-ng share a shape and are told apart by their hosts and
// by rsyslog's split MAC.
int SniffLine(CollectorFormat format, std::string_view line);

// The format of a file from its first lines: the one whose lines score highest in sum (ties to
// the earlier in kCollectorFormats); nullopt when no line reads in any. A file of the shape that
// rsyslog and syslog-ng share is syslog-ng's only when every host in it is an address and no MAC
// was split: syslog-ng by default names every sender by its address, rsyslog by the name that
// the access point's header carries.
std::optional<CollectorFormat> SniffFile(std::span<const std::string_view> lines);

// The month and day of a year-less stamp.
struct MonthDay {
    int month = 0;
    int day = 0;
};

struct CivilDate {
    int year = 0, month = 0, day = 0;
};

// Years for a file's year-less stamps in file order, from the file's modification time: the
// newest stamp is not after it, so the last stamp takes the file's year, or the year before when
// its month and day come after the file's. Going back through the file, a stamp whose date comes
// more than a day after the later stamp's is of the year before (the file crossed New Year
// there; a day's disorder is lines written late); one whose date comes more than eleven months
// before it, of the year after (a January line written before a December one).
std::vector<int> AssignYears(CivilDate fileTime, std::span<const MonthDay> stamps);

}  // namespace vestrel::report
