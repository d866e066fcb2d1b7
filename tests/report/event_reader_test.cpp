// Event lines taken apart: as the writer composes them, as an editor's UTF-8 copy holds them, with
// network text that looks like the fixed words, and broken ones.
#include "report/event_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "monitor/event_line.h"
#include "tests/support/case_name.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

const std::string kWeakSignal = " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.";  // cp1251
const std::string kUtf8Connect = " подключился к ";
const std::string kUtf8Disconnect = " отключился от ";

std::string Written(const std::string& stamp, const std::string& mac, const char* action,
                    const std::string& point, const std::string& note = "") {
    return ComposeEventLine(stamp, {point, mac, action, note});
}

// What was read, in one line for the comparison.
std::string Read(const std::string& line) {
    EventParts p;
    if (!ReadEventLine(line, p)) return "no event";
    StampOrder order;
    order.Observe(p.stamp);
    const auto t = order.Resolve(p.stamp);
    return (t ? IsoLocal(*t) : "?") + "|" + std::string(p.mac) + "|" +
           (p.kind == EventKind::Connect ? "connect" : "disconnect") + "|" + std::string(p.point) +
           "|" + std::string(p.cause) + "|" +
           (p.encoding == TextEncoding::Utf8 ? "utf8" : "cp1251") + "|" + std::to_string(p.start);
}

struct LineCase {
    const char* name;
    std::string line;
    std::string read;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class EventLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(EventLines, AreTakenApart) { EXPECT_EQ(Read(GetParam().line), GetParam().read); }

const std::string kMac = "02:1A:2B:3C:4D:5E";
const std::string kLine = Written("05.03.2024 9:07:03", kMac, "connected", "AP-Hall");
std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
const std::string kManyIds = Repeated("9:07:03 ID ", 90) + "m";
const std::string kCutInMac = "05.03.2024 9:07:01 ID 02:1A:2B";
const std::string kCutInVerb =
    "05.03.2024 9:07:01 ID 02:1A:2B:3C:4D:5E" + std::string(kConnectVerb).substr(0, 6);

INSTANTIATE_TEST_SUITE_P(
    Lines, EventLines,
    ::testing::Values(
        LineCase{"Connect", kLine,
                 "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|connect|AP-Hall||cp1251|0"},
        LineCase{"DisconnectWithNote",
                 Written("05.03.2024 9:07:03", kMac, "disconnected", "AP-Hall", kWeakSignal),
                 "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|disconnect|AP-Hall|"
                 "\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB|cp1251|0"},
        LineCase{"DisconnectWithoutNote",
                 Written("3/5/2024 9:07:03 PM", kMac, "disconnected", "AP-Yard"),
                 "2024-03-05T21:07:03|02:1A:2B:3C:4D:5E|disconnect|AP-Yard||cp1251|0"},
        // An editor saved the file as UTF-8.
        LineCase{"Utf8Line",
                 "2024-03-05 09:07:03 ID aa:bb" + kUtf8Disconnect + "Склад - Слабый сигнал.",
                 "2024-03-05T09:07:03|aa:bb|disconnect|Склад|Слабый сигнал|utf8|0"},
        LineCase{"Utf8Connect", "2024-03-05 09:07:03 ID aa:bb" + kUtf8Connect + "AP",
                 "2024-03-05T09:07:03|aa:bb|connect|AP||utf8|0"},
        LineCase{"EmptyMacAndPoint", Written("05.03.2024 9:07:03", "", "connected", ""),
                 "2024-03-05T09:07:03||connect|||cp1251|0"},
        LineCase{"EmptyPointWithNote",
                 Written("05.03.2024 9:07:03", "m", "disconnected", "", kWeakSignal),
                 "2024-03-05T09:07:03|m|disconnect||"
                 "\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB|cp1251|0"},
        // MAC text is network input: spaces, " ID ", a verb and a forged line inside it stay
        // in the MAC; the control bytes the writer masked stay '?'.
        LineCase{
            "MacWithIdAndVerb",
            Written("05.03.2024 9:07:03", "x ID y"s + std::string(kDisconnectVerb) + "P",
                    "connected", "AP"),
            "2024-03-05T09:07:03|x ID y" + std::string(kDisconnectVerb) + "P|connect|AP||cp1251|0"},
        LineCase{"ManyIdsInMac", Written("05.03.2024 9:07:03", kManyIds, "connected", "AP"),
                 "2024-03-05T09:07:03|" + kManyIds + "|connect|AP||cp1251|0"},
        // A MAC text that holds the start of a whole line reads like an unfinished line in front
        // of one, which it cannot be told from: the datagram still makes one event, no more.
        LineCase{"ForgedLineInMac",
                 Written("05.03.2024 9:07:03", "a\r\n05.03.2024 9:07:04 ID b", "connected", "AP"),
                 "2024-03-05T09:07:04|b|connect|AP||cp1251|25"},
        LineCase{
            "HighBytesInPoint",
            Written("05.03.2024 9:07:03", kMac, "connected", "\xD2\xEE\xF7\xEA\xE0\x98"),
            "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|connect|\xD2\xEE\xF7\xEA\xE0\x98||cp1251|0"},
        // A line cut off by a failed write, with the next line written behind it.
        LineCase{"FragmentInFront", kCutInMac + kLine,
                 "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|connect|AP-Hall||cp1251|" +
                     std::to_string(kCutInMac.size())},
        LineCase{"FragmentCutInItsStamp", "05.03.20" + kLine,
                 "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|connect|AP-Hall||cp1251|8"},
        LineCase{"FragmentCutInItsVerb", kCutInVerb + kLine,
                 "2024-03-05T09:07:03|02:1A:2B:3C:4D:5E|connect|AP-Hall||cp1251|" +
                     std::to_string(kCutInVerb.size())},
        // No event lines.
        LineCase{"Empty", "", "no event"}, LineCase{"Junk", "\x01\xFF junk", "no event"},
        LineCase{"NoId", "05.03.2024 9:07:03 " + kMac + std::string(kConnectVerb) + "AP",
                 "no event"},
        LineCase{"NoVerb", "05.03.2024 9:07:03 ID " + kMac + " connected AP", "no event"},
        LineCase{"NoStamp", "yesterday ID " + kMac + std::string(kConnectVerb) + "AP", "no event"},
        LineCase{"WordsAfterThePoint", kLine + " again", "no event"},
        LineCase{"OnlyTheStartOfALine", kLine.substr(0, 30), "no event"}),
    ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel::report
