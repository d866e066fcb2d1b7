// The notices about what a sender's lines show that the window cannot: once per sender and kind,
// at the line that shows it, for RouterOS 7's and CAPsMAN's real line shapes, and never for a
// well-set RouterOS 6 or 7 point.
#include "app/sender_format_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

using testing::PrintTo;

// RouterOS's default remote format: topics, then the message, and no header.
constexpr const char* kDefaultConnect = "wireless,info 02:AA:BB:CC:DD:02@wlan1: connected";
// Unlike kDefaultConnect, which is told at the first line, this one only counts towards a run of
// kRun lines: the signal strength after "connected" makes the difference.
constexpr const char* kDefaultConnectSignal =
    "wireless,info 02:AA:BB:CC:DD:02@wlan1: connected, signal strength -60";
// A disconnect in the default format counts towards the same run, and one alone tells nothing. The
// table-full test relies on that to register senders silently.
constexpr const char* kDefaultDisconnect =
    "wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss";
// A header-less line whose words happen to read as a point, "ID  подключился к cAP": a CAPsMAN
// manager in the default format, with a CAP's identity in the interface's name.
constexpr const char* kDefaultReadsAsPoint =
    "wireless,info 10:32:1E:5C:D4:40@2G-Hall cAP connected, signal strength -64";
// Well-set RouterOS 6 (legacy wireless package) and RouterOS 7 (wifi package) lines.
constexpr const char* kV6Connect =
    "<30>Dec 26 01:00:00 AP-Hall 02:AA:BB:CC:DD:02@wlan1: connected, signal strength -60";
constexpr const char* kV6Disconnect =
    "<30>Dec 26 01:00:01 AP-Hall 02:AA:BB:CC:DD:02@wlan2: disconnected, extensive data loss";
constexpr const char* kV7Connect =
    "<30>Dec 26 01:00:02 AP-Yard 02:AA:BB:CC:DD:04@wifi1 connected, signal strength -62";
constexpr const char* kV7Disconnect =
    "<30>Dec 26 01:00:03 AP-Yard 02:AA:BB:CC:DD:04@wifi2 disconnected, connection lost";
// Also a "roamed to" line, yet the table expects no finding for it. It differs from kCapsmanRoam
// in its interfaces: wifi1 and wifi2 are a point's own radios, while Wifi-AP1 and Wifi-AP2 are
// CAPs of a manager.
constexpr const char* kV7BandChange =
    "<30>Dec 26 01:00:04 AP-Yard 02:AA:BB:CC:DD:04@wifi1 roamed to 02:AA:BB:CC:DD:04@wifi2, "
    "signal strength -60";
constexpr const char* kV7Ssid =
    "<30>Dec 26 01:00:05 AP-Yard 02:AA:BB:CC:DD:04@wifi1(Office) connected, signal strength -62";
// Lines that hold "@" and "connected" but are no client's: a CAP joining its manager, a debug
// line's cause.
constexpr const char* kCapJoins =
    "<30>Dec 26 01:00:06 AP-Yard caps,info connected to ax2@04:F4:1C:34:81:DD%*7";
constexpr const char* kDebugCause =
    "<31>Dec 26 01:00:07 AP-Yard wireless,debug 02:AA:BB:CC:DD:04@wifi1 disassociated, connected "
    "to other interface, signal strength -83";
constexpr const char* kOther = "<30>Dec 26 01:00:08 AP-Hall system,info user admin logged in";
// A RouterOS 7 CAPsMAN manager: every client line at its own name, CAP-named interfaces.
constexpr const char* kCapsmanRoam =
    "<30>Dec 26 02:00:00 Router 10:32:1E:5C:D4:40@Wifi-AP1 roamed to 10:32:1E:5C:D4:40@Wifi-AP2, "
    "signal strength -55";
constexpr const char* kCapsmanAp1 =
    "<30>Dec 26 02:00:01 Router 10:32:1E:5C:D4:41@Wifi-AP1 connected, signal strength -62";
// A disconnect on purpose: an interface counts towards the manager's three whether its client
// comes or goes.
constexpr const char* kCapsmanAp2 =
    "<30>Dec 26 02:00:02 Router 10:32:1E:5C:D4:41@Wifi-AP2 disconnected, connection lost";
// The network name in brackets belongs to the interface text that ReadClientLine returns, so this
// line also checks that such a name still counts as a third CAP.
constexpr const char* kCapsmanAp3 =
    "<30>Dec 26 02:00:03 Router 10:32:1E:5C:D4:42@Wifi-AP3(Office) connected, signal strength -70";
constexpr const char* kCapsmanAp4 =
    "<30>Dec 26 02:00:04 Router 10:32:1E:5C:D4:43@Wifi-AP4 connected";
// CAP identities with spaces in the interface names.
constexpr const char* kSpaces =
    "<30>Dec 26 03:00:00 Router 10:32:1E:5C:D4:40@2G-Hall cAP ac2 connected, signal strength -64";
constexpr const char* kSpacesDisconnect =
    "<30>Dec 26 03:00:01 Router 10:32:1E:5C:D4:40@2G-Living room wAP ac2 disconnected, connection "
    "lost";
// add-topics-string=yes: the topics come before the MAC address.
constexpr const char* kTopics =
    "<30>Dec 26 04:00:00 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wlan1: connected";
constexpr const char* kTopicsV7 =
    "<30>Dec 26 04:00:01 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wifi1 disconnected, connection "
    "lost";

// Two senders, so that rows can show that counts and told kinds are kept per address.
constexpr const char* kA = "127.0.0.2";
constexpr const char* kB = "10.1.2.3";

struct Datagram {
    const char* sender;
    std::string text;
};

// The count must not be negative: the cast to size_t would turn -1 into an enormous length. The
// smallest used here is kRun - 1.
std::vector<Datagram> Times(int count, const char* sender, const char* text) {
    return std::vector<Datagram>(static_cast<std::size_t>(count), Datagram{sender, text});
}

// Takes the first list by value, so the caller's list stays as it was and the copy can grow and be
// returned. A datagram of the second list gets its own index plus the first list's size, which is
// what the expected indices of the joined rows count by.
std::vector<Datagram> Then(std::vector<Datagram> first, const std::vector<Datagram>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<Datagram> From(const char* sender, std::vector<std::string> texts) {
    std::vector<Datagram> out;
    // The list was taken by value, so its strings can be moved out. The sender is kept as a
    // pointer and has to outlive the rows, as a string constant does.
    for (std::string& text : texts) out.push_back({sender, std::move(text)});
    return out;
}

struct Told {
    std::size_t index;  // the datagram at which it is told
    const char* sender;
    SenderFault fault;
    // The default comparison compares the sender as a pointer, not as text. The rows therefore
    // name kA or kB in both the datagrams and the expectations; another literal with the same
    // characters could compare unequal.
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& told, std::ostream* out) {
    *out << told.index << ":" << told.sender << ":" << static_cast<int>(told.fault);
}

// One row: the datagrams in order of arrival, and each finding expected from them in the order it
// is told. An empty second list means that the sender must stay unmentioned.
struct Case {
    const char* name;
    std::vector<Datagram> datagrams;
    std::vector<Told> told;
};

// The rows compute their indices from this constant, but their names say eight and seven. Indices
// start at zero, so a run completed by its last line is told at kRun - 1.
constexpr int kRun = SenderFormatHint::kHeaderlessLines;
constexpr auto kNoHeader = SenderFault::NoHeader;
constexpr auto kRoamed = SenderFault::RoamedTo;
constexpr auto kUnreadable = SenderFault::UnreadableClients;
constexpr auto kTopicsFirst = SenderFault::TopicsBeforeMac;
// Told at the third different CAP interface of one point, so a repeated interface adds nothing:
// AP1, AP2, AP1, AP3 tells at index 3. The count belongs to the point, not the sender: gate-5g,
// gate-2g and shed-2g behind one relay are two names at AP-Gate and one at AP-Shed, so neither
// reaches three.
constexpr auto kCapsman = SenderFault::OnePointManyCaps;

// With a run of eight, AProperLineDoesNotResetTheCountEither has header-less disconnects at 0 to
// 6, two proper lines at 7 and 8, and the eighth header-less one at 9, which is kRun + 1. In
// EachSenderOnItsOwn, kA's seven lines take 0 to 6 and kB's seven take 7 to 13; kB's eighth, at
// 14, is 2 * kRun - 2, and kA is never told. A shared count would have told at 7.
const Case kCases[] = {
    // Header-less senders.
    {"DefaultConnectTellsAtOnce", {{kA, kDefaultConnect}}, {{0, kA, kNoHeader}}},
    {"OncePerSender", Times(5, kA, kDefaultConnect), {{0, kA, kNoHeader}}},
    {"PriWithoutHeaderIsHeaderlessToo",
     {{kA, std::string("<30>") + kDefaultConnect}},
     {{0, kA, kNoHeader}}},
    {"EightDefaultDisconnectsTell",
     Times(kRun, kA, kDefaultDisconnect),
     {{kRun - 1, kA, kNoHeader}}},
    {"EightConnectsWithSignalTell",
     Times(kRun + 3, kA, kDefaultConnectSignal),
     {{kRun - 1, kA, kNoHeader}}},
    {"SevenTellNothing", Times(kRun - 1, kA, kDefaultDisconnect), {}},
    {"LinesReadAsAPointCountToo",
     Times(kRun, kA, kDefaultReadsAsPoint),
     {{kRun - 1, kA, kNoHeader}}},
    {"ARecognisedLineDoesNotResetTheCount",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), {{kA, kDefaultReadsAsPoint}}),
          Times(3, kA, kDefaultDisconnect)),
     {{kRun - 1, kA, kNoHeader}}},
    {"AProperLineDoesNotResetTheCountEither",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), {{kA, kV6Connect}, {kA, kOther}}),
          {{kA, kDefaultDisconnect}}),
     {{kRun + 1, kA, kNoHeader}}},
    {"HeaderlessNonClientLinesDoNotCount",
     Then(Times(kRun * 2, kA, "system,info user admin logged in"),
          Times(kRun - 1, kA, kDefaultDisconnect)),
     {}},
    {"EmptyDatagramsSayNothing", Times(kRun * 2, kA, ""), {}},
    // Well-set points: nothing, whatever else they log.
    {"WellSetRouterOs6AndRouterOs7TellNothing",
     Then(From(kA, {kV6Connect, kV6Disconnect, kV7Connect, kV7Disconnect, kV7BandChange, kV7Ssid,
                    kCapJoins, kDebugCause, kOther}),
          Times(kRun * 2, kA, kV6Connect)),
     {}},
    {"SeveralPointsBehindOneRelayTellNothing",
     From(kA, {kV6Connect, kV7Connect,
               "<30>Dec 26 01:00:00 AP-Gate 02:AA:BB:CC:DD:09@gate-5g "
               "connected",
               "<30>Dec 26 01:00:00 AP-Gate 02:AA:BB:CC:DD:09@gate-2g connected",
               "<30>Dec 26 01:00:00 AP-Shed 02:AA:BB:CC:DD:09@shed-2g connected"}),
     {}},
    // RouterOS 7 and CAPsMAN.
    {"RoamedToTellsAtOnce",
     From(kA, {kCapsmanAp1, kCapsmanRoam, kCapsmanRoam}),
     {{1, kA, kRoamed}}},
    {"ManagerOfManyCapsTellsAtTheThirdInterface",
     From(kA, {kCapsmanAp1, kCapsmanAp2, kCapsmanAp1, kCapsmanAp3, kCapsmanAp4}),
     {{3, kA, kCapsman}}},
    {"ManagerOfAControllerStreamTellsBoth",
     From(kA, {kCapsmanAp1, kCapsmanRoam, kCapsmanAp2, kCapsmanAp3, kCapsmanAp4, kCapsmanRoam}),
     {{1, kA, kRoamed}, {3, kA, kCapsman}}},
    {"SpacesInInterfaceNamesTellAtOnce",
     From(kA, {kSpaces, kSpacesDisconnect, kSpaces}),
     {{0, kA, kUnreadable}}},
    {"TopicsBeforeTheMacTellAtOnce",
     From(kA, {kTopics, kTopicsV7, kTopics}),
     {{0, kA, kTopicsFirst}}},
    {"EachSenderOnItsOwn",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), Times(kRun - 1, kB, kDefaultDisconnect)),
          From(kB, {kDefaultDisconnect, kTopics, kSpaces, kCapsmanRoam})),
     {{2 * kRun - 2, kB, kNoHeader},
      {2 * kRun - 1, kB, kTopicsFirst},
      {2 * kRun, kB, kUnreadable},
      {2 * kRun + 1, kB, kRoamed}}},
};

class SenderFormatHintTest : public ::testing::TestWithParam<Case> {};

TEST_P(SenderFormatHintTest, TellsOncePerSenderAndKind) {
    const Case& c = GetParam();
    // A fresh object for each row, since both the counts and the kinds already told live in it.
    SenderFormatHint hint(NoticeLanguage::English);
    std::vector<Told> told;
    for (std::size_t i = 0; i < c.datagrams.size(); ++i) {
        const Datagram& d = c.datagrams[i];
        const TSysLogMessage message = MakeSysLogMessage(d.text, d.sender, LocalNow());
        // Observe hands back findings at the very line that shows them, which lets the row pin
        // down the index. Gather and TakeDue, tested below, hold them back instead.
        for (const SenderFinding& finding : hint.Observe(message)) {
            EXPECT_EQ(finding.address, d.sender);
            // Only the many-CAPs finding names a point, taken from the header's host name. A new
            // row that expects this kind must use lines from "Router", or this check fails.
            EXPECT_EQ(finding.point, finding.fault == kCapsman ? "Router" : "");
            told.push_back({i, d.sender, finding.fault});
        }
    }
    // Comparing whole lists makes an extra, repeated or misordered finding fail as surely as a
    // missing one.
    EXPECT_EQ(told, c.told);
}

INSTANTIATE_TEST_SUITE_P(Rows, SenderFormatHintTest, ::testing::ValuesIn(kCases),
                         testing::CaseName{});

TEST(SenderFormatNotice, NamesTheSenderWhereToReadAndIsOneLineInBothLanguages) {
    struct Expect {
        SenderFault fault;
        const char* section;
        const char* english;  // a phrase of the English text
    };
    const Expect expects[] = {
        {kNoHeader, "\"Pointing the access points at Vestrel\"", "without a syslog header"},
        {kRoamed, "\"RouterOS 7 and CAPsMAN\"", "which the window cannot show"},
        {kUnreadable, "\"RouterOS 7 and CAPsMAN\"", "spaces in its interface names"},
        {kTopicsFirst, "\"RouterOS 7 and CAPsMAN\"", "Set add-topics-string=no"},
        {kCapsman, "\"RouterOS 7 and CAPsMAN\"", "the one point \"Ro?ter\""},
    };
    for (const Expect& e : expects) {
        for (const NoticeLanguage language : {NoticeLanguage::English, NoticeLanguage::Russian}) {
            // Every kind gets the same point name with a line break inside, though only the
            // many-CAPs text is expected to quote it. There the break must come out as "?", or the
            // notice would spread over two lines.
            const std::string notice =
                SenderFormatNotice(e.fault, "192.168.88.2", language, "Ro\nter");
            SCOPED_TRACE(notice);
            EXPECT_EQ(notice.rfind("Vestrel: 192.168.88.2 ", 0), 0u);
            // The section title is looked for in both languages: the Russian notice quotes it in
            // English too.
            EXPECT_NE(notice.find(e.section), std::string::npos);
            EXPECT_EQ(notice.find_first_of("\r\n"), std::string::npos) << "one line";
            // Russian notices are single-byte Windows-1251, so finding one of these Cyrillic
            // letter bytes is enough to tell the language.
            const bool cyrillic = notice.find_first_of("\xE0\xEE\xF2") != std::string::npos;
            EXPECT_EQ(cyrillic, language == NoticeLanguage::Russian);
            // The phrase must also be absent from the Russian text, which catches an English
            // notice returned for either language.
            EXPECT_EQ(notice.find(e.english) != std::string::npos,
                      language == NoticeLanguage::English);
        }
    }
    // "шлёт журнал без заголовка syslog" in Windows-1251.
    EXPECT_NE(SenderFormatNotice(kNoHeader, "10.0.0.1", NoticeLanguage::Russian)
                  .find(" \xF8\xEB\xB8\xF2 \xE6\xF3\xF0\xED\xE0\xEB \xE1\xE5\xE7 "
                        "\xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE0 syslog"),
              std::string::npos);
}

// Once the table is full, a new sender is ignored rather than put in place of a known one, and the
// known ones are still watched.
TEST(SenderFormatHint, ATableFullOfSendersTakesNoMore) {
    SenderFormatHint hint(NoticeLanguage::English);
    for (std::size_t i = 0; i < SenderFormatHint::kMaxSenders; ++i) {
        // Gives each index its own valid address: 300 becomes 10.1.44.1. A repeated address would
        // take no new place and leave the table short of full.
        const std::string sender =
            "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1";
        EXPECT_TRUE(
            hint.Observe(MakeSysLogMessage(kDefaultDisconnect, sender, LocalNow())).empty());
    }
    // This line tells at once for a sender that has a place, so an empty result can only come from
    // the full table.
    EXPECT_TRUE(hint.Observe(MakeSysLogMessage(kDefaultConnect, "172.16.0.1", LocalNow())).empty());
    const std::vector<SenderFinding> told = {{"10.0.0.1", kNoHeader, ""}};
    // The first sender registered still has its place, and gets its finding from the same line.
    EXPECT_EQ(hint.Observe(MakeSysLogMessage(kDefaultConnect, "10.0.0.1", LocalNow())), told);
}

// A RouterOS 7 CAPsMAN manager shows two kinds in its first lines: the administrator gets one line
// for them, a second after the first finding; what a sender shows after that is a line of its own.
TEST(SenderFormatHint, WhatASenderShowsWithinASecondIsOneLine) {
    using namespace std::chrono_literals;
    using Clock = SenderFormatHint::Clock;
    // The language is fixed when the object is built, so each pass needs its own.
    for (const NoticeLanguage language : {NoticeLanguage::English, NoticeLanguage::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        SenderFormatHint hint(language);
        // The test supplies the clock's readings itself, so it checks deadlines to the millisecond
        // without waiting.
        const Clock::time_point t0 = Clock::time_point{} + 100s;
        const auto at = [&](const char* sender, const char* text, Clock::duration after) {
            hint.Gather(MakeSysLogMessage(text, sender, LocalNow()), t0 + after);
        };
        at(kA, kCapsmanAp1, 0ms);
        at(kA, kCapsmanRoam, 10ms);  // the first finding: the gathering ends at t0 + 1010 ms
        at(kA, kCapsmanAp2, 20ms);
        // Starts a gathering of kB's own, due at 1500 ms, while kA's is still open.
        at(kB, kTopics, 500ms);
        at(kA, kCapsmanAp3, 900ms);  // the third CAP interface: the manager's one point
        EXPECT_TRUE(hint.TakeDue(t0 + 1009ms).empty());
        ASSERT_EQ(hint.NextDue(), t0 + 1010ms);

        // The deadline itself counts as due. It is reckoned from the first finding, so the one at
        // 900 ms joins the line without putting it off to 1900 ms. kB's finding is not due yet and
        // stays.
        const std::vector<std::string> first = hint.TakeDue(t0 + 1010ms);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0], SenderFormatNotice({kRoamed, kCapsman}, kA, language, "Router"));
        const std::string roamed = SenderFormatNotice(kRoamed, kA, language);
        const std::string capsman = SenderFormatNotice(kCapsman, kA, language, "Router");
        // The part that the second notice must not repeat. It is 18 characters for kA, so of a
        // 200-character notice the last 182 are compared with the end of the joined line.
        const std::string prefix = std::string("Vestrel: ") + kA;
        // The first notice whole, then the second from its verb on.
        EXPECT_EQ(first[0].rfind(roamed, 0), 0u) << first[0];
        EXPECT_EQ(first[0].substr(first[0].size() - (capsman.size() - prefix.size())),
                  capsman.substr(prefix.size()));
        // The joining words take the place of the second notice's program name and address.
        const std::string also = language == NoticeLanguage::English
                                     ? " It also logs"
                                     : " \xCA\xF0\xEE\xEC\xE5 \xF2\xEE\xE3\xEE, \xEE\xED "
                                       "\xE7\xE0\xEF\xE8\xF1\xFB\xE2\xE0\xE5\xF2";
        EXPECT_NE(first[0].find(also), std::string::npos) << first[0];
        EXPECT_EQ(first[0].find_first_of("\r\n"), std::string::npos);
        // With kA's line taken, the next deadline is kB's: 500 ms plus a second.
        EXPECT_EQ(hint.NextDue(), t0 + 1500ms);

        // Taking a line does not forget its kinds, so the same roam starts no new gathering.
        at(kA, kCapsmanRoam, 1100ms);  // told already
        at(kA, kSpaces, 1200ms);       // a new kind: a line of its own
        // The latest possible time makes everything pending due: kB's line from 1500 ms comes
        // first, then kA's, whose new gathering began at 1200 ms.
        EXPECT_EQ(hint.TakeDue(Clock::time_point::max()),
                  (std::vector<std::string>{SenderFormatNotice(kTopicsFirst, kB, language),
                                            SenderFormatNotice(kUnreadable, kA, language)}));
        EXPECT_FALSE(hint.NextDue());
    }
}

// The shapes read by the words, against the real RouterOS lines' forms.
TEST(ReadClientLine, FindsTheMacTheInterfaceAndTheVerbWhereverTheyStand) {
    struct Row {
        const char* text;
        const char* mac;  // nullptr: no client line
        const char* interface;
        const char* action;
    };
    // The interface runs from "@" to the verb, keeping spaces and brackets but dropping the colon
    // of RouterOS 6. The rows without a result each break one condition: the MAC stands after the
    // "@", "connected" is only a cause, the verb is another one, or the MAC has five pairs instead
    // of six.
    const Row rows[] = {
        {kV6Connect, "02:AA:BB:CC:DD:02", "wlan1", "connected"},
        {kV7Disconnect, "02:AA:BB:CC:DD:04", "wifi2", "disconnected"},
        {kSpacesDisconnect, "10:32:1E:5C:D4:40", "2G-Living room wAP ac2", "disconnected"},
        {kCapsmanAp3, "10:32:1E:5C:D4:42", "Wifi-AP3(Office)", "connected"},
        {kTopics, "02:1A:2B:3C:4D:5E", "wlan1", "connected"},
        {"D6:E0:17:43:FF:14@wifi-legacy-left-ap-001-main-5g(My SSID) connected",
         "D6:E0:17:43:FF:14", "wifi-legacy-left-ap-001-main-5g(My SSID)", "connected"},
        {kCapJoins, nullptr, nullptr, nullptr},
        {kDebugCause, nullptr, nullptr, nullptr},
        {kCapsmanRoam, nullptr, nullptr, nullptr},
        {"<30>Dec 26 01:00:00 AP 02:AA:BB:CC:DD:02@wlan1: reconnecting", nullptr, nullptr, nullptr},
        {"<30>Dec 26 01:00:00 AP 02:AA:BB:CC:DD@wlan1: connected", nullptr, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<ClientLine> line = ReadClientLine(row.text);
        ASSERT_EQ(line.has_value(), row.mac != nullptr);
        // Rows that expect no client line end here; their null pointers must not reach the text
        // comparisons below.
        if (!line) continue;
        EXPECT_EQ(line->mac, row.mac);
        EXPECT_EQ(line->interfaceName, row.interface);
        EXPECT_EQ(line->action, row.action);
    }
    // The roam line that ReadClientLine turned down above is read by its own function, which gives
    // both interfaces.
    const std::optional<RoamLine> roam = ReadRoamLine(kCapsmanRoam);
    ASSERT_TRUE(roam);
    EXPECT_EQ(roam->from, "Wifi-AP1");
    EXPECT_EQ(roam->to, "Wifi-AP2");
    EXPECT_FALSE(ReadRoamLine(kV7Connect));
    // A network name in brackets does not spoil a standalone name, but the number is required, and
    // "cap3" is not such a name even with one.
    EXPECT_TRUE(IsStandaloneInterfaceName("wifi12(Guest)"));
    EXPECT_FALSE(IsStandaloneInterfaceName("wifi"));
    EXPECT_FALSE(IsStandaloneInterfaceName("cap3"));
}

}  // namespace
}  // namespace vestrel
