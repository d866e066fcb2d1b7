/*
 * Feeds log messages to a roaming tracker and checks its lists, its text file and the bytes it
 * still owes that file. Small builders make both the messages and the expected lines, while the
 * fixture pins the clock and gives each test its own directory. A recognised event reaches the
 * lists even when its file write is refused, and the refusal surfaces as an EInOutError. Unwritten
 * bytes wait in memory and go out ahead of later lines, with the next event or through
 * FlushPending. The tests that lower the process-wide file size limit run in a forked child and
 * report back as text.
 */
#include "monitor/roaming_tracker.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/file_fixtures.h"

namespace vestrel {
namespace {

using namespace std::string_literals;
using fixtures::ReadBytes;
using fixtures::WriteBytes;
using Texts = std::vector<std::string>;

// Must match the moment the fixture's clock returns, in the formats set by SetUp. The messages
// carry "Mar 15" in their header, so a line stamped from the message instead of the clock would
// not compare equal.
constexpr const char* kStamp = "05.03.2024 09:07:03";
// The spaces at both ends belong to the constant, because the line builders put the client and the
// point directly against it.
constexpr const char* kConnectVerbBytes = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
constexpr const char* kDisconnectVerbBytes = " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";
constexpr const char* kDataLoss = " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.";

std::string Connect(const std::string& point, const std::string& mac) {
    return "<30>Mar 15 09:07:03 " + point + " " + mac + "@wlan1: connected";
}
std::string Disconnect(const std::string& point, const std::string& mac) {
    return "<30>Mar 15 09:07:03 " + point + " " + mac + "@wlan1: disconnected";
}
std::string ConnectLine(const std::string& point, const std::string& mac) {
    // The s suffix makes one operand a std::string; two plain character pointers could not be
    // added.
    return kStamp + " ID "s + mac + kConnectVerbBytes + point;
}
std::string DisconnectLine(const std::string& point, const std::string& mac) {
    return kStamp + " ID "s + mac + kDisconnectVerbBytes + point;
}

// The zone is set before a test body asks for a stamp, and the formats are fixed so that the
// expected lines do not depend on the user's locale.
class TrackerTest : public ::testing::Test {
protected:
    TrackerTest() { fixtures::UseUtc(); }
    void SetUp() override {
        tracker_.Stamp().SetFormats(fixtures::kDayMonthYear, fixtures::kHoursMinutesSeconds);
    }

    // The code and message of the EInOutError that handling `text` raises, or "none".
    std::string Handle(const std::string& text) {
        // Only EInOutError is turned into text. Another exception type leaves this helper and
        // fails the test by itself. A full disk, for example, comes back as the ENOSPC number
        // followed by " Disk full".
        try {
            tracker_.HandleMessage(text);
        } catch (const EInOutError& e) {
            return std::to_string(e.ErrorCode()) + " " + e.what();
        }
        return "none";
    }
    void HandleAll(const Texts& texts) {
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's later
        // checks still run and may fail as a consequence.
        for (const auto& text : texts) ASSERT_EQ(Handle(text), "none") << text;
    }
    bool FileIsFree() const { return fixtures::FileIsFree(path_); }
    // Counts are unsigned and cannot cancel out, so a sum of zero means that all five lists are
    // empty.
    std::size_t ListedEverywhere() const {
        return tracker_.EventLog.Count() + tracker_.PointNames.Count() +
               tracker_.ConnectedClients.Count() + tracker_.ClientPoints.Count() +
               tracker_.KnownClients.Count();
    }

    // The order of these three members matters: the path is built from the directory and the
    // tracker from the path. Destruction runs backwards, so the tracker is gone before the
    // directory is removed.
    fixtures::TempDir dir_;
    std::string path_ = dir_.File("Mikrotik.txt");
    RoamingTracker tracker_{[] { return fixtures::At(2024, 3, 5, 9, 7, 3); }, path_};
};

// Expected state after all messages are handled. Entry i of points belongs to entry i of
// connected, so these two must have equal length. The names and known clients hold first sightings
// in order and stay after a disconnect.
struct ListCase {
    const char* name;
    Texts messages;
    Texts connected;
    Texts points;
    Texts pointNames;
    Texts known;
    Texts eventLog;
};

// Cases show by name in test listings.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class TrackerListsTest : public TrackerTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(TrackerListsTest, FollowTheEventsInArrivalOrder) {
    const ListCase& c = GetParam();
    HandleAll(c.messages);
    EXPECT_EQ(tracker_.ConnectedClients.Entries(), c.connected);
    EXPECT_EQ(tracker_.ClientPoints.Entries(), c.points);
    EXPECT_EQ(tracker_.PointNames.Entries(), c.pointNames);
    EXPECT_EQ(tracker_.KnownClients.Entries(), c.known);
    EXPECT_EQ(tracker_.EventLog.Entries(), c.eventLog);
    // The directory is new, so the whole file must be the event log with CR LF after each entry,
    // with nothing before, between or after.
    std::string file;
    for (const auto& line : c.eventLog) file += line + "\r\n";
    EXPECT_EQ(ReadBytes(path_), file);
    EXPECT_TRUE(tracker_.PendingBytes().empty());
}

// Presence follows the client, not the point named in the message. In the first case C connects at
// A, the connect at B leaves the pair C/A as it is, and the disconnect from A then removes that
// pair, so both presence lists end empty although B was the newer connect. The event log still
// gets a line for each recognised message, even when the presence lists do not change.
const ListCase kListCases[] = {
    {"RoamThenLeaveOldPoint",
     {Connect("A", "C"), Connect("B", "C"), Disconnect("A", "C")},
     {},
     {},
     {"A", "B"},
     {"C"},
     {ConnectLine("A", "C"), ConnectLine("B", "C"), DisconnectLine("A", "C")}},
    {"LeaveThenConnectElsewhere",
     {Connect("A", "C"), Disconnect("A", "C"), Connect("B", "C")},
     {"C"},
     {"B"},
     {"A", "B"},
     {"C"},
     {ConnectLine("A", "C"), DisconnectLine("A", "C"), ConnectLine("B", "C")}},
    {"SecondConnectKeepsFirstPoint",
     {Connect("A", "C"), Connect("B", "C")},
     {"C"},
     {"A"},
     {"A", "B"},
     {"C"},
     {ConnectLine("A", "C"), ConnectLine("B", "C")}},
    {"DisconnectOfUnlistedClient",
     {Disconnect("A", "C")},
     {},
     {},
     {"A"},
     {"C"},
     {DisconnectLine("A", "C")}},
    {"DisconnectNamingAnotherPoint",
     {Connect("A", "C"), Disconnect("B", "C")},
     {},
     {},
     {"A", "B"},
     {"C"},
     {ConnectLine("A", "C"), DisconnectLine("B", "C")}},
    {"MacCaseDiffersFirstTextStays",
     {Connect("ap", "aa:bb"), Connect("AP", "AA:BB"), Disconnect("Ap", "Aa:Bb")},
     {},
     {},
     {"ap"},
     {"aa:bb"},
     {ConnectLine("ap", "aa:bb"), ConnectLine("AP", "AA:BB"), DisconnectLine("Ap", "Aa:Bb")}},
    {"CyrillicCaseIsOneClient",
     {Connect("\xD2\xEE\xF7\xEA\xE0", "\xC0\xA8"), Disconnect("\xF2\xEE\xF7\xEA\xE0", "\xE0\xB8")},
     {},
     {},
     {"\xD2\xEE\xF7\xEA\xE0"},
     {"\xC0\xA8"},
     {ConnectLine("\xD2\xEE\xF7\xEA\xE0", "\xC0\xA8"),
      DisconnectLine("\xF2\xEE\xF7\xEA\xE0", "\xE0\xB8")}},
    {"MiddleDeleteKeepsPairs",
     {Connect("A", "X"), Connect("B", "Y"), Connect("C", "Z"), Disconnect("B", "Y")},
     {"X", "Z"},
     {"A", "C"},
     {"A", "B", "C"},
     {"X", "Y", "Z"},
     {ConnectLine("A", "X"), ConnectLine("B", "Y"), ConnectLine("C", "Z"),
      DisconnectLine("B", "Y")}},
    {"TwoClientsAtOnePoint",
     {Connect("A", "X"), Connect("A", "Y")},
     {"X", "Y"},
     {"A", "A"},
     {"A"},
     {"X", "Y"},
     {ConnectLine("A", "X"), ConnectLine("A", "Y")}},
    // A doubled space leaves the point empty; "x@" an empty client text.
    {"EmptyPointAndMacAreEntries",
     {"<30>Mar 15 09:07:03  @wlan1: connected", "<30>Mar 15 09:07:03  @wlan1: connected"},
     {""},
     {""},
     {""},
     {""},
     {ConnectLine("", ""), ConnectLine("", "")}},
    {"SameTextTwiceGivesTwoLines",
     {Disconnect("A", "C"), Disconnect("A", "C")},
     {},
     {},
     {"A"},
     {"C"},
     {DisconnectLine("A", "C"), DisconnectLine("A", "C")}},
    {"UnrecognisedInBetweenChangesNothing",
     {Connect("A", "C"), "<30>Mar 15 09:07:03 A C@wlan1: registered", Connect("B", "D")},
     {"C", "D"},
     {"A", "B"},
     {"A", "B"},
     {"C", "D"},
     {ConnectLine("A", "C"), ConnectLine("B", "D")}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, TrackerListsTest, ::testing::ValuesIn(kListCases),
                         ::vestrel::testing::CaseName());

TEST_F(TrackerTest, UnrecognisedTextLeavesListsAndFileAlone) {
    // The second text differs from an event only by the capital letter in "Connected": the verb is
    // matched by exact case, unlike clients and points.
    HandleAll({"", "<30>Mar 15 09:07:03 AP-Hall 02:1A@wlan1: Connected", "no event here"});
    EXPECT_EQ(ListedEverywhere(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path_));

    // Not even a directory in the file's place is noticed.
    std::filesystem::create_directory(path_);
    // A directory here makes an event's write fail, so "none" shows that unrecognised text does
    // not lead to an attempt to write.
    EXPECT_EQ(Handle("still no event"), "none");
    EXPECT_EQ(ListedEverywhere(), 0u);
}

TEST_F(TrackerTest, FileGetsTheExactBytesAfterOldContent) {
    // The old content ends with a complete line, so nothing has to be inserted before the first
    // new one.
    WriteBytes(path_, "earlier run\r\n");
    HandleAll(
        {"<30>Mar 15 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: disconnected, extensive "
         "data loss",
         "<30>Mar 15 09:07:04 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected"});
    // The expected bytes are spelled out rather than taken from the line builders, so a mistake in
    // the shared constants cannot hide here. The tail after the point comes from ", extensive data
    // loss" in the message.
    const std::string disconnect =
        "05.03.2024 09:07:03 ID 02:1A:2B:3C:4D:5E \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF "
        "\xEE\xF2 AP-Hall - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.";
    // The message header says 09:07:04, yet the line says 09:07:03, because the time comes from
    // the fixture's fixed clock.
    const std::string connect =
        "05.03.2024 09:07:03 ID 02:1A:2B:3C:4D:5E \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF "
        "\xEA AP-Hall";
    EXPECT_EQ(ReadBytes(path_), "earlier run\r\n" + disconnect + "\r\n" + connect + "\r\n");
    EXPECT_EQ(tracker_.EventLog.Entries(), (Texts{disconnect, connect}));
    EXPECT_TRUE(FileIsFree()) << "the file is held open between events";
}

// A run's first line stands on a line of its own, whatever an earlier run left cut short; the
// earlier content stays as it was, and only this first write looks at it.
TEST_F(TrackerTest, FirstLineOfARunStartsOnALineOfItsOwn) {
    // Only the missing part of a line end is supplied: "earlier ru" needs CR LF, "earlier run\r"
    // just the LF. A lone LF already counts as an end, and an empty file must not start with a
    // blank line.
    const struct {
        const char* name;
        std::string earlier;
        std::string between;  // what goes before this run's first line
    } cases[] = {
        {"EndsWithCrLf", "earlier run\r\n", ""},
        {"EndsWithLf", "earlier run\n", ""},
        {"CutShort", "earlier ru", "\r\n"},
        {"CutBetweenCrAndLf", "earlier run\r", "\n"},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path_, c.earlier);
        // Each case needs its own tracker, since the treatment of earlier content belongs to a
        // tracker's first write. The fixture's tracker would count as a single run across all five
        // cases.
        RoamingTracker tracker([] { return fixtures::At(2024, 3, 5, 9, 7, 3); }, path_);
        tracker.Stamp().SetFormats(fixtures::kDayMonthYear, fixtures::kHoursMinutesSeconds);
        tracker.HandleMessage(Connect("A", "X"));
        // Text someone else appended without a line end is ended too: this run's lines never
        // continue another's.
        WriteBytes(path_, ReadBytes(path_) + "half");
        tracker.HandleMessage(Connect("B", "Y"));
        EXPECT_EQ(ReadBytes(path_), c.earlier + c.between + ConnectLine("A", "X") + "\r\nhalf\r\n" +
                                        ConnectLine("B", "Y") + "\r\n");
    }
}

// The first open refused, the next good one still ends the earlier run's cut line.
TEST_F(TrackerTest, FirstGoodOpenEndsTheEarlierCutLine) {
    std::filesystem::create_directory(path_);
    // The refused event stays pending. The refusal must not use up the first look at the earlier
    // content, as nothing has been opened yet.
    EXPECT_EQ(Handle(Connect("A", "X")), fixtures::kDirectoryRefusal);
    std::filesystem::remove(path_);
    WriteBytes(path_, "earlier ru");
    HandleAll({Connect("B", "Y")});
    // Three things happen in one write, in this order: the cut line is ended, the kept line of A
    // follows, and the new line of B comes last.
    EXPECT_EQ(ReadBytes(path_),
              "earlier ru\r\n" + ConnectLine("A", "X") + "\r\n" + ConnectLine("B", "Y") + "\r\n");
}

TEST_F(TrackerTest, DeletedFileIsCreatedAnew) {
    HandleAll({Connect("A", "C")});
    std::filesystem::remove(path_);
    HandleAll({Disconnect("A", "C")});
    // The new file starts with the disconnect alone. Lines written before the deletion are not
    // written again, although the event log still holds both.
    EXPECT_EQ(ReadBytes(path_), DisconnectLine("A", "C") + "\r\n");
    EXPECT_EQ(tracker_.EventLog.Count(), 2u);
}

TEST_F(TrackerTest, NetworkTextCannotForgeLines) {
    const std::string mac = "02:1A\r\n05.03.2024 09:07:03 ID FF"s;
    // The s suffix keeps the zero byte inside the string; without it the text would stop after
    // "AP".
    const std::string point = "AP\0X\x7F"s;
    // The client text itself contains spaces. The point ends at the first space after the header,
    // and the rest up to the "@" is the client.
    HandleAll({"<30>Mar 15 09:07:03 " + point + " " + mac + "@wlan1: connected"});
    const std::string line = ConnectLine("AP?X?", "02:1A??05.03.2024 09:07:03 ID FF");
    EXPECT_EQ(ReadBytes(path_), line + "\r\n");
    EXPECT_EQ(tracker_.EventLog.Entries(), Texts{line});
    // The presence lists keep the text as received.
    EXPECT_EQ(tracker_.ConnectedClients.Entries(), Texts{mac});
    EXPECT_EQ(tracker_.KnownClients.Entries(), Texts{mac});
    EXPECT_EQ(tracker_.PointNames.Entries(), Texts{point});
    EXPECT_EQ(tracker_.ClientPoints.Entries(), Texts{point});
}

// Whatever keeps the file from being written, the event is in all lists, its line is kept, and
// the next good open writes the kept lines first, once each.
struct BlockCase {
    using Unblock = std::function<void()>;
    const char* name;
    // Puts the obstacle in place and returns the call that takes it away again.
    std::function<Unblock(const std::string& path)> block;
    // What Handle returns for each event while the obstacle stands: the error code, a space and
    // the message.
    std::string failure;
};

// Cases show by name in test listings.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class TrackerBlockedFileTest : public TrackerTest,
                               public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TrackerBlockedFileTest, EventIsKeptAndWrittenLater) {
    const BlockCase& c = GetParam();
    // The file has to exist before it is blocked, because Replace renames it. This line is also
    // the content that must survive.
    HandleAll({Connect("A", "X")});
    const BlockCase::Unblock unblock = c.block(path_);

    // Each event tries the file again and reports the refusal anew; the first failure does not
    // silence the second.
    EXPECT_EQ(Handle(Connect("B", "Y")), c.failure);
    EXPECT_EQ(Handle(Disconnect("A", "X")), c.failure);
    EXPECT_EQ(tracker_.EventLog.Entries(),
              (Texts{ConnectLine("A", "X"), ConnectLine("B", "Y"), DisconnectLine("A", "X")}));
    EXPECT_EQ(tracker_.ConnectedClients.Entries(), Texts{"Y"});
    EXPECT_EQ(tracker_.ClientPoints.Entries(), Texts{"B"});
    EXPECT_EQ(tracker_.PointNames.Entries(), (Texts{"A", "B"}));
    EXPECT_EQ(tracker_.KnownClients.Entries(), (Texts{"X", "Y"}));
    // Line ends are part of the pending bytes, and the order is that of the events.
    EXPECT_EQ(tracker_.PendingBytes(),
              ConnectLine("B", "Y") + "\r\n" + DisconnectLine("A", "X") + "\r\n");
    // While the obstacle stands, a flush reports failure through its result instead of throwing,
    // and the pending bytes are kept.
    EXPECT_FALSE(tracker_.FlushPending());

    unblock();
    HandleAll({Connect("C", "Z")});
    EXPECT_TRUE(tracker_.PendingBytes().empty());
    // With nothing pending the flush succeeds and adds nothing, as the file content checked next
    // confirms.
    EXPECT_TRUE(tracker_.FlushPending());
    EXPECT_EQ(ReadBytes(path_), ConnectLine("A", "X") + "\r\n" + ConnectLine("B", "Y") + "\r\n" +
                                    DisconnectLine("A", "X") + "\r\n" + ConnectLine("C", "Z") +
                                    "\r\n");
    EXPECT_TRUE(FileIsFree()) << "the file is held open between events";
}

// Puts `replacement` in the file's place; the returned call puts the file back.
BlockCase::Unblock Replace(const std::string& path,
                           const std::function<void(const std::string&)>& replacement) {
    std::filesystem::rename(path, path + ".saved");
    replacement(path);
    // The path is captured by value, so the returned call does not depend on the caller's string.
    return [path] {
        // The replacement must go first, since a file cannot be renamed over a directory. For a
        // symbolic link this removes the link, not its target.
        std::filesystem::remove(path);
        std::filesystem::rename(path + ".saved", path);
    };
}

const BlockCase kBlockCases[] = {
    {"DirectoryInItsPlace",
     [](const std::string& path) {
         return Replace(path, [](const std::string& p) { std::filesystem::create_directory(p); });
     },
     fixtures::kDirectoryRefusal},
#ifndef _WIN32
    {"DiskFull",
     [](const std::string& path) {
         // /dev/full can be opened, but writing to it fails with ENOSPC, so this case fails at the
         // write and not at the open.
         return Replace(
             path, [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); });
     },
     std::to_string(ENOSPC) + " Disk full"},
#endif
    {"AnotherWriterHoldsIt",
     [](const std::string& path) -> BlockCase::Unblock {
         BlockCase::Unblock release = fixtures::HoldForWriting(path);
         if (!release) {
             // ADD_FAILURE does not stop the test, so a callable that does nothing is returned;
             // calling an empty std::function would throw.
             ADD_FAILURE() << "could not hold the file";
             return [] {};
         }
         return release;
     },
     fixtures::kHeldRefusal},
};

INSTANTIATE_TEST_SUITE_P(Blocks, TrackerBlockedFileTest, ::testing::ValuesIn(kBlockCases),
                         ::vestrel::testing::CaseName());

TEST_F(TrackerTest, FlushPendingWritesWhatWasKept) {
    std::filesystem::create_directory(path_);
    EXPECT_EQ(Handle(Connect("A", "X")), fixtures::kDirectoryRefusal);
    std::filesystem::remove(path_);
    EXPECT_TRUE(tracker_.FlushPending());
    EXPECT_EQ(ReadBytes(path_), ConnectLine("A", "X") + "\r\n");
    // A second flush must not write the line again.
    EXPECT_TRUE(tracker_.FlushPending());
    EXPECT_EQ(ReadBytes(path_), ConnectLine("A", "X") + "\r\n");
}

#ifndef _WIN32
// A line cut short (here by the file size limit) keeps only its unwritten rest. The limit is
// process-wide, so the events run in a child process.
TEST_F(TrackerTest, RestOfALineCutShortIsWrittenFirstLater) {
    const std::string first = ConnectLine("A", "X") + "\r\n";
    const std::string second = ConnectLine("B", "Y") + "\r\n";
    const std::string third = ConnectLine("C", "Z") + "\r\n";
    // The child works on its own copy of the tracker, and only the file and the returned text
    // reach the parent. That is why the pending sizes are put into the report instead of being
    // read from tracker_ afterwards.
    const auto outcome = fixtures::RunInChild(
        [&] {
            // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
            // fails with EFBIG and the tracker can report it.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit original = limit;
            // Each of these lines is 42 bytes long with its line end, so the limit is 52: the
            // first line fits, the second gets 10 bytes in and 32 stay pending. Only the soft
            // limit is lowered, so it can be raised again without privileges.
            limit.rlim_cur = first.size() + 10;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("!limit");
            std::string report = Handle(Connect("A", "X"));
            report += "|" + Handle(Connect("B", "Y"));
            report += "|" + std::to_string(tracker_.PendingBytes().size());
            ::setrlimit(RLIMIT_FSIZE, &original);
            report += "|" + Handle(Connect("C", "Z"));
            report += "|" + std::to_string(tracker_.PendingBytes().size());
            return report;
        },
        false);
    ASSERT_TRUE(outcome.has_value());
    if (*outcome == "!limit") GTEST_SKIP() << "cannot set a file size limit here";
    EXPECT_EQ(*outcome, "none|" + std::to_string(EFBIG) + " Disk full" + "|" +
                            std::to_string(second.size() - 10) + "|none|0");
    // The rest continues straight after the cut bytes. A line end put in between, as for another
    // run's cut line, would split the second line in two.
    EXPECT_EQ(ReadBytes(path_), first + second + third);
}

// The file with the cut line moved away: the line is written whole where the name now leads, and
// the moved file keeps only its cut beginning.
TEST_F(TrackerTest, LineCutShortIsWrittenWholeWhenTheFileWasMovedAway) {
    const std::string first = ConnectLine("A", "X") + "\r\n";
    const std::string second = ConnectLine("B", "Y") + "\r\n";
    const std::string third = ConnectLine("C", "Z") + "\r\n";
    const std::string moved = path_ + ".moved";
    const auto outcome = fixtures::RunInChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit original = limit;
            limit.rlim_cur = first.size() + 10;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("!limit");
            std::string report = Handle(Connect("A", "X"));
            report += "|" + Handle(Connect("B", "Y"));
            ::setrlimit(RLIMIT_FSIZE, &original);
            // The limit is already lifted, so the move is the only thing that differs from a plain
            // retry.
            std::filesystem::rename(path_, moved);
            report += "|" + Handle(Connect("C", "Z"));
            return report;
        },
        false);
    ASSERT_TRUE(outcome.has_value());
    if (*outcome == "!limit") GTEST_SKIP() << "cannot set a file size limit here";
    EXPECT_EQ(*outcome, "none|" + std::to_string(EFBIG) + " Disk full|none");
    EXPECT_EQ(ReadBytes(moved), first + second.substr(0, 10));
    // Writing only the remaining 32 bytes would start the new file with the tail of a line, so the
    // tracker goes back to the beginning of the second one.
    EXPECT_EQ(ReadBytes(path_), second + third);
}

#endif

}  // namespace
}  // namespace vestrel
