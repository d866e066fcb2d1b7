// The notice about a sender in RouterOS's default remote format: once per sender, for a
// recognised event with a blank point or a run of headerless lines none of which is recognised,
// and never for proper lines.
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
// The signal suffix changes the outcome: the bare connect line brings a notice at its first
// datagram, while this one only counts towards a run, so its row expects index kRun - 1.
constexpr const char* kDefaultConnectSignal =
    "wireless,info 02:AA:BB:CC:DD:02@wlan1: connected, signal strength -60";
constexpr const char* kDefaultDisconnect =
    "wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss";
// The same with bsd-syslog=yes.
constexpr const char* kBsdConnect =
    "<30>Dec 26 01:00:00 AP-Hall wireless,info 02:AA:BB:CC:DD:02@wlan1: connected";
constexpr const char* kBsdDisconnect =
    "<30>Dec 26 01:00:01 AP-Hall wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, "
    "extensive data loss";
// Neither a connect nor a disconnect, yet its header is enough to end a run of headerless lines.
constexpr const char* kBsdOther = "<30>Dec 26 01:00:02 AP-Hall system,info user admin logged in";

constexpr const char* kA = "127.0.0.2";
constexpr const char* kB = "10.1.2.3";

struct Datagram {
    const char* sender;
    std::string text;
};

// The count must not be negative, since the cast would turn it into a huge size; rows that pass
// kRun - 1 rely on kRun being at least 1.
std::vector<Datagram> Times(int count, const char* sender, const char* text) {
    return std::vector<Datagram>(static_cast<std::size_t>(count), Datagram{sender, text});
}

// Takes the first list by value and appends to that copy, so calls can be nested to chain three or
// more stretches of datagrams.
std::vector<Datagram> Then(std::vector<Datagram> first, const std::vector<Datagram>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct Case {
    const char* name;
    std::vector<Datagram> datagrams;
    // "<index of the datagram>:<sender named>" for each notice, in order.
    std::vector<std::string> notices;
};

// Rows compute their lengths and indexes from this, so they follow a change of the threshold: a
// run that starts at index 0 completes at kRun - 1.
constexpr int kRun = SenderFormatHint::kUnrecognisedRun;

// The rows that break a run send 2 * kRun - 2 unrecognised lines in all, so a count that was not
// reset would give a notice. In the last row, were kRun 5, A would fill indexes 0 to 3 and B 4 to
// 7; B's connect at 8 tells, A's proper line at 9 does not, and A's connect at 10 does. One count
// shared by both senders would tell at 4 instead.
const Case kCases[] = {
    {"DefaultConnectTellsAtOnce", {{kA, kDefaultConnect}}, {"0:127.0.0.2"}},
    {"OncePerSender", Times(5, kA, kDefaultConnect), {"0:127.0.0.2"}},
    {"PriWithoutHeaderIsHeaderlessToo",
     {{kA, std::string("<30>") + kDefaultConnect}},
     {"0:127.0.0.2"}},
    {"RunOfDefaultDisconnectsTells",
     Times(kRun, kA, kDefaultDisconnect),
     {std::to_string(kRun - 1) + ":127.0.0.2"}},
    {"RunOfConnectsWithSignalTells",
     Times(kRun + 3, kA, kDefaultConnectSignal),
     {std::to_string(kRun - 1) + ":127.0.0.2"}},
    {"ShorterRunTellsNothing", Times(kRun - 1, kA, kDefaultDisconnect), {}},
    {"ProperLineEndsTheRun",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), {{kA, kBsdOther}}),
          Times(kRun - 1, kA, kDefaultDisconnect)),
     {}},
    {"RecognisedHeaderlessLineWithAPointEndsTheRun",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), {{kA, "x AP-Hall 02AABB@wlan1 connected"}}),
          Times(kRun - 1, kA, kDefaultDisconnect)),
     {}},
    {"ProperLinesNeverTell",
     Then(Then(Times(kRun * 2, kA, kBsdConnect), Times(kRun * 2, kA, kBsdDisconnect)),
          Times(kRun * 2, kA, kBsdOther)),
     {}},
    {"EmptyDatagramsSayNothing", Times(kRun * 2, kA, ""), {}},
    {"EachSenderOnItsOwn",
     Then(Then(Times(kRun - 1, kA, kDefaultDisconnect), Times(kRun - 1, kB, kDefaultDisconnect)),
          {{kB, kDefaultConnect}, {kA, kBsdConnect}, {kA, kDefaultConnect}}),
     {std::to_string(2 * kRun - 2) + ":10.1.2.3", std::to_string(2 * kRun) + ":127.0.0.2"}},
};

class SenderFormatHintTest : public ::testing::TestWithParam<Case> {};

TEST_P(SenderFormatHintTest, TellsOncePerSenderInTheDefaultFormat) {
    const Case& c = GetParam();
    // One object sees the whole row, because runs and senders already told are remembered between
    // calls; a fresh one per row keeps rows independent.
    SenderFormatHint hint;
    std::vector<std::string> notices;
    for (std::size_t i = 0; i < c.datagrams.size(); ++i) {
        const Datagram& d = c.datagrams[i];
        const TSysLogMessage message = MakeSysLogMessage(d.text, d.sender, LocalNow());
        const std::string notice = hint.Observe(message);
        // An empty string means that the datagram brought no notice.
        if (notice.empty()) continue;
        EXPECT_EQ(notice, SenderFormatNotice(d.sender));
        notices.push_back(std::to_string(i) + ":" + d.sender);
    }
    // Comparing the whole list catches a missing, repeated, early or late notice alike.
    EXPECT_EQ(notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(Rows, SenderFormatHintTest, ::testing::ValuesIn(kCases),
                         testing::CaseName{});

TEST(SenderFormatNotice, NamesTheSenderTheFaultAndWhereToRead) {
    const std::string notice = SenderFormatNotice("192.168.88.2");
    // With a start position of 0, rfind can match only at the very beginning of the text.
    EXPECT_EQ(notice.rfind("Vestrel: 192.168.88.2 ", 0), 0u) << notice;
    EXPECT_NE(notice.find("without a syslog header"), std::string::npos) << notice;
    EXPECT_NE(notice.find("\"Pointing the access points at Vestrel\""), std::string::npos)
        << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
}

// Fills the table with senders that have one unrecognised line each, then checks both a newcomer
// and a sender already held.
TEST(SenderFormatHint, ATableFullOfSendersTakesNoMore) {
    SenderFormatHint hint;
    for (std::size_t i = 0; i < SenderFormatHint::kMaxSenders; ++i) {
        // Splitting i over two octets keeps the addresses distinct: i = 300 gives 10.1.44.1.
        const std::string sender =
            "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1";
        EXPECT_EQ(hint.Observe(MakeSysLogMessage(kDefaultDisconnect, sender, LocalNow())), "");
    }
    // This line would bring a notice at once from a sender with a place in the table, so the empty
    // result shows that the newcomer got none.
    EXPECT_EQ(hint.Observe(MakeSysLogMessage(kDefaultConnect, "172.16.0.1", LocalNow())), "");
    // The sender from i = 0 still gets its notice: a full table neither drops its oldest entry nor
    // silences those it holds.
    EXPECT_EQ(hint.Observe(MakeSysLogMessage(kDefaultConnect, "10.0.0.1", LocalNow())),
              SenderFormatNotice("10.0.0.1"));
}

}  // namespace
}  // namespace vestrel
