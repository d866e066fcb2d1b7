// RouterOS's own client lines, as the access points and CAPsMAN write them in their logs (the text
// after a collector's envelope): read by their verbs rather than by word positions, so that
// RouterOS 6 and 7, interface names with spaces and an "(SSID)" suffix read alike; and the access
// point and band that a radio's interface name tells. Pure functions over 8-bit bytes (nothing is
// decoded); nothing throws beyond std::bad_alloc.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::report {

enum class ClientVerb : unsigned char { Connect, Disconnect, Roamed };

// One client line; the texts are views into the message read.
struct ClientLine {
    ClientVerb verb = ClientVerb::Connect;
    std::string_view mac;
    std::string_view interface;
    std::string_view targetMac;        // Roamed: the client at its new radio
    std::string_view targetInterface;  // Roamed
    std::string_view reason;           // Disconnect: as written ("connection lost"), may be empty
    int cause = -1;                    // the reason's row in KnownCauses(), or -1
    std::optional<int> signal;         // dBm; a positive figure is no reading and stays unknown
};

// The row of the window's reason phrases (monitor/reason_phrases.h, KnownCauses()' order) whose
// phrase occurs in `reason`, the highest when several do, as the window's parser reads a reason;
// -1 when none does.
int CauseOfReason(std::string_view reason);

// True for a MAC address as RouterOS writes a client's: six pairs of hex digits joined by ':' or
// by '-', one mark throughout. Published logs mask the last pairs ("0C:C6:FD:XX:XX:XX"), so 'X'
// stands for a digit as well; a CAP's identity ("ax2@04:F4:...") is no MAC.
bool LooksLikeMac(std::string_view word);

// The client line in `message`, which may still begin with its topics ("wireless,info ",
// "wireless, info ") and a logging prefix ("mikrotik2: "); nullopt for every other line: other
// topics (dhcp, caps, system, ...), "associated", "disassociated", "reconnecting",
// "reassociating", "reauthenticating", a CAP joining CAPsMAN, and text without a client MAC.
std::optional<ClientLine> ReadClientLine(std::string_view message);

// A radio's name that tells nothing of its access point: "wlan", "wifi" or "wl" and a digit
// ("wlan1", "wifi2", "wl2-guest"); its point is then the host that logged it.
bool IsPlainRadioName(std::string_view interface);

// The access point in an interface name that CAPsMAN's name-format made: the name less its
// "(SSID)" suffix and less a band word ("2G", "5G", "6G", "2.4G", "2GHz", "5GHz", "6GHz",
// "2.4GHz", any case) at its start or end beside '-', '_' or a space: "5G-cAP-Hall" is
// "cAP-Hall". A name that would be left empty stays whole.
std::string_view PointOfInterface(std::string_view interface);

// The access point of the radio `interface` on `host`: the host for a plain radio name (and for
// an empty interface), else PointOfInterface.
std::string_view PointOfRadio(std::string_view host, std::string_view interface);

enum class RadioBand : unsigned char { Unknown, Band2_4GHz, Band5GHz, Band6GHz };

// The band a band word in the interface name (as PointOfInterface finds it) tells.
RadioBand BandOfInterface(std::string_view interface);

// "2.4", "5", "6"; empty for Unknown.
std::string_view BandName(RadioBand band);

// --points FILE: lines "interface or host = point name" for sites whose names say nothing; '*'
// in the left side stands for any run of bytes; '#' begins a comment line; blank lines are
// skipped. Both sides are trimmed of spaces and tabs.
struct PointRule {
    std::string pattern;
    std::string point;
};

struct PointsFileError {
    int line = 0;  // from 1
    std::string text;
};

struct PointsFile {
    std::vector<PointRule> rules;          // in the file's order
    std::optional<PointsFileError> error;  // the first line that reads as no rule
};

PointsFile ReadPointsFile(std::string_view text);

// True when `pattern` with its '*'s matches all of `name` (bytes compared as they are).
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The point the first rule in the file's order gives: a rule applies when its pattern matches
// the interface or the host; nullopt when none applies (the names then decide, PointOfRadio).
std::optional<std::string_view> MapPoint(std::span<const PointRule> rules, std::string_view host,
                                         std::string_view interface);

}  // namespace vestrel::report
