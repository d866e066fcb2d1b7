// Tells, once per sender and kind and within a second of its first sight, what the window cannot
// show of a sender's client lines and where to read what to do: RouterOS's default remote format
// (no syslog header), moves reported as "roamed to" lines, client lines the window cannot read
// (spaces in the interface names), log topics before the MAC address, and a CAPsMAN manager that
// logs every access point's clients under its own name. What one sender shows within a second of
// its first finding goes out as one line: a RouterOS 7 CAPsMAN manager shows two kinds in its
// first few lines, and the administrator reads one notice about one device. Main thread (one
// delivery at a time); the window's handler calls ObserveAndTell for every message and TellDue
// when the time it returned comes. Throws only std::bad_alloc.
//
// The look is cheap and made on the raw text already in hand: a datagram without "@" costs one
// byte search; a client line costs one search for its MAC address and verb, one table lookup and,
// while its sender has kinds left to tell, one more reading by the event line parser.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/notice_language.h"
#include "monitor/event_parser.h"
#include "syslog/syslog_message.h"

namespace vestrel {

// What a sender's lines show that the window cannot.
enum class SenderFault {
    NoHeader,           // RouterOS's default remote format: no syslog header
    RoamedTo,           // moves reported as "MAC@a roamed to MAC@b" lines, which the window drops
    UnreadableClients,  // client lines the window reads wrong or not at all (spaces in names)
    TopicsBeforeMac,    // add-topics-string=yes: the topics come before the MAC address
    OnePointManyCaps,   // CAPsMAN: every client at the manager's one name, across CAP interfaces
};
inline constexpr std::size_t kSenderFaults = 5;

// A kind a sender showed for the first time.
struct SenderFinding {
    std::string address;
    SenderFault fault;
    std::string point;  // the one point name of OnePointManyCaps, empty for the others
    bool operator==(const SenderFinding&) const = default;
};

// A client registration line as its words say, wherever they stand: a MAC address right before
// "@", then, after the interface's name, the verb "connected" or "disconnected".
struct ClientLine {
    std::size_t macAt = 0;           // where the MAC address begins in the text
    std::string_view mac;            // "02:1A:2B:3C:4D:5E"
    std::string_view interfaceName;  // between "@" and the verb, without a closing ':'
    std::string_view action;         // kActionConnected or kActionDisconnected
};
std::optional<ClientLine> ReadClientLine(std::string_view text);

// A move line of RouterOS 7 ("MAC@a roamed to MAC@b, signal strength -60"): the two interfaces.
struct RoamLine {
    std::string_view from;
    std::string_view to;
};
std::optional<RoamLine> ReadRoamLine(std::string_view text);

// Whether `interfaceName` is a name RouterOS gives a standalone access point's own radio or virtual
// interface ("wlan1", "wifi2"), an SSID suffix ("wifi1(Office)") aside.
bool IsStandaloneInterfaceName(std::string_view interfaceName);

class SenderFormatHint {
public:
    using Clock = std::chrono::steady_clock;

    // A sender's header-less client lines that decide its notice (any of them recognised with a
    // blank point tells at once). A point in the default format sends its disconnects and its
    // connects with signal strength in a form the parser cannot read; eight in a row is no
    // chance.
    static constexpr int kHeaderlessLines = 8;
    // Distinct interfaces under one point that are no standalone access point's own names after
    // which a sender is taken for a CAPsMAN manager: a standalone point has two radios.
    static constexpr std::size_t kCapInterfaces = 3;
    // Senders remembered at most: a flood of forged addresses cannot grow the table further.
    static constexpr std::size_t kMaxSenders = 4096;

    // How long a sender's findings are gathered into one line after its first.
    static constexpr std::chrono::milliseconds kGathering{1000};

    explicit SenderFormatHint(NoticeLanguage language = UserNoticeLanguage());

    // Looks at one message. Returns the kinds it shows of its sender that were not found before.
    std::vector<SenderFinding> Observe(const TSysLogMessage& message);

    // Observe, and each finding gathered into its sender's line, the first of a sender starting
    // a gathering that ends at `now` + kGathering.
    void Gather(const TSysLogMessage& message, Clock::time_point now);
    // Gather, and the lines whose gathering has ended by `now` given to the administrator
    // (app/notice.h). Returns how long after `now` TellDue should run, if any line is still
    // gathering: what a window's timer takes.
    std::optional<std::chrono::milliseconds> ObserveAndTell(const TSysLogMessage& message,
                                                            Clock::time_point now);
    // Gives the lines whose gathering has ended by `now`; returns when to run next, as above.
    std::optional<std::chrono::milliseconds> TellDue(Clock::time_point now);
    // Gives every line still gathering: at the end.
    void TellAll();

    // The lines whose gathering has ended by `now` (every line with Clock::time_point::max()),
    // in the notices' language and its Windows-1251 or ASCII bytes, taken out.
    std::vector<std::string> TakeDue(Clock::time_point now);
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Sender {
        std::uint8_t told = 0;  // one bit per SenderFault
        std::uint8_t headerlessLines = 0;
        bool manyPoints = false;  // client lines under more than one point: no CAPsMAN manager
        std::uint8_t capInterfaces = 0;
        std::uint32_t point = 0;  // hash of the one point name seen, 0 before the first
        std::array<std::uint32_t, kCapInterfaces> caps{};  // hashes of the CAP interfaces seen

        bool Told(SenderFault fault) const { return (told & Bit(fault)) != 0; }
        static std::uint8_t Bit(SenderFault fault) {
            return static_cast<std::uint8_t>(1u << static_cast<unsigned>(fault));
        }
    };
    // One sender's findings on their way into one line.
    struct Gathering {
        Clock::time_point due;
        std::string address;
        std::vector<SenderFault> faults;  // in the order found
        std::string point;
    };
    void Tell(Sender& sender, SenderFault fault, const std::string& address,
              std::vector<SenderFinding>& found) const;
    void LookAtHeadered(Sender& sender, const ClientLine& line, const TSysLogMessage& message,
                        std::vector<SenderFinding>& found);

    NoticeLanguage language_;
    std::unordered_map<std::string, Sender> senders_;
    std::vector<Gathering> gathering_;  // in the order of their first finding, so by `due`
    WirelessEvent event_;               // kept between calls so that a parse allocates nothing new
};

// Whether the text carries no syslog header: nothing of it but a PRI part, if any, was taken as
// the header (a valid header, time stamp and host name, is at least 17 bytes).
bool HasNoSyslogHeader(const TSysLogMessage& message);

// The notice for `fault` of `address` in `language`: what the window cannot show and where in the
// README to read what to do. `point` is the one point name of OnePointManyCaps (its control
// bytes and bytes above 127 shown as '?'), unused by the others.
std::string SenderFormatNotice(SenderFault fault, std::string_view address, NoticeLanguage language,
                               std::string_view point = {});
// One line for several kinds of one sender, in the order given: the first kind's notice, then
// each further one as "It also ..." ("Кроме того, он ...").
std::string SenderFormatNotice(const std::vector<SenderFault>& faults, std::string_view address,
                               NoticeLanguage language, std::string_view point = {});

}  // namespace vestrel
