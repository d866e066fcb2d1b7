// 100,000 datagrams of random sizes and bytes from anyone on the network, valid lines and forged
// ones among them: the program keeps running, every recognised line reaches the file once and in
// order, and no datagram can put a line break (or any other control byte) into a line.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/event_line.h"
#include "monitor/event_parser.h"
#include "tests/reliability/reliability.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

constexpr int kDatagrams = 100'000;
constexpr std::size_t kMaxDatagram = 65'507;  // the largest UDP payload over IPv4
constexpr std::size_t kMaxDelivered = 8192;   // longer datagrams are dropped whole
constexpr std::size_t kRawTextLimit = 1024;   // what the program reads of a datagram

// Bytes that matter to the parse and to the file: control bytes, line ends, the separators the
// parser cuts at, high bytes, and pieces of the action words.
std::string HostileText(Random& r, std::size_t size) {
    static const std::vector<std::string> pieces = {std::string(1, '\0'),
                                                    "\r",
                                                    "\n",
                                                    "\r\n",
                                                    " ",
                                                    "  ",
                                                    "@",
                                                    ":",
                                                    "<",
                                                    ">",
                                                    "<30>",
                                                    "Dec 22 09:07:03 ",
                                                    "connected",
                                                    "disconnected",
                                                    "connect",
                                                    ",",
                                                    "\x7f",
                                                    "\x1b",
                                                    "\xff",
                                                    "\xc0",
                                                    "\x80",
                                                    "AP",
                                                    "02:1A",
                                                    "wlan1",
                                                    "too weak signal",
                                                    "\t",
                                                    "[1]"};
    std::string text;
    while (text.size() < size) text += pieces[r.Below(pieces.size())];
    text.resize(size);
    return text;
}

// A byte that the network may send inside a name, with the line ends and NUL well represented.
char NameByte(Random& r) {
    static const std::string bytes("\r\n\0\x01\x1f\x7f\x09\x0b\x0c\xc0\xffxZ9-", 15);
    return bytes[r.Below(bytes.size())];
}

std::string Masked(const std::string& piece) {
    std::string out = piece;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) c = '?';
    }
    return out;
}

// A recognised line whose point and client carry control bytes: the file must show them as
// '?' and stay one line.
Datagram Forged(Random& r, std::uint32_t n) {
    std::string point = "AP";
    std::string mac = ClientMac(n);
    for (std::size_t i = 0, k = 1 + r.Below(6); i < k; ++i) point += NameByte(r);
    for (std::size_t i = 0, k = 1 + r.Below(6); i < k; ++i)
        mac.insert(r.Below(mac.size()), 1, NameByte(r));
    Datagram d = Connect(point, mac);
    d.line = Connect(Masked(point), Masked(mac)).line;
    return d;
}

std::vector<Datagram> MakeTraffic(std::uint64_t seed) {
    Random r(seed);
    std::vector<Datagram> traffic;
    traffic.reserve(kDatagrams);
    for (std::uint32_t i = 0; i < kDatagrams; ++i) {
        // Per hundred: 45 of random bytes and sizes, 44 of hostile text, 5 valid lines, 3 forged
        // ones, 2 valid lines with a long tail and 1 too long to be delivered.
        const std::size_t kind = r.Below(100);
        Datagram d;
        if (kind < 45) {
            r.Fill(d.bytes, r.Below(kMaxDatagram + 1));
        } else if (kind < 89) {
            d.bytes = HostileText(r, r.Below(300));
        } else if (kind < 94) {
            d = r.Below(2) ? Connect("AP-" + std::to_string(r.Below(40)), ClientMac(i))
                           : Disconnect("AP-" + std::to_string(r.Below(40)), ClientMac(i),
                                        static_cast<int>(r.Below(kReasonCount + 1)) - 1);
        } else if (kind < 97) {
            d = Forged(r, i);
        } else if (kind < 99) {
            // A valid line with random bytes behind it, up to the largest datagram delivered:
            // only the first 1024 bytes are read, and the line still counts.
            d = Connect("AP-Long", ClientMac(i));
            std::string tail;
            r.Fill(tail, r.Below(kMaxDelivered - d.bytes.size() + 1));
            d.bytes += tail;
        } else {
            // Longer than any datagram delivered: dropped whole, never cut short.
            d = Connect("AP-TooLong", ClientMac(i));
            std::string tail;
            r.Fill(tail,
                   kMaxDelivered + 1 - d.bytes.size() + r.Below(kMaxDatagram - kMaxDelivered));
            d.bytes += tail;
            d.line.reset();
        }
        traffic.push_back(std::move(d));
    }
    return traffic;
}

std::string Printable(const std::string& line) {
    std::string out;
    for (const char c : line.substr(0, 120)) {
        const auto b = static_cast<unsigned char>(c);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += b < 32 || b >= 127 ? std::string(hex) : std::string(1, c);
    }
    return out;
}

// What the program's own parse makes of a datagram, as the file must show it.
std::optional<std::string> LineByTheParser(const std::string& datagram) {
    if (datagram.size() > kMaxDelivered) return std::nullopt;
    WirelessEvent event;
    if (!ParseEventLine(std::string_view(datagram).substr(0, kRawTextLimit), event)) {
        return std::nullopt;
    }
    return ComposeEventLine("", event);
}

using HostileInput = ProgramCheck;

TEST_F(HostileInput, ForgesNoLineAndLosesNoEvent) {
    const std::uint64_t seed = 0x5EED0007;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Datagram> traffic = MakeTraffic(seed);

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    PacedSender sender;
    for (int i = 0; i < kDatagrams; ++i) {
        ASSERT_TRUE(sender.Send(traffic[i].bytes))
            << "datagram " << i << " of " << traffic[i].bytes.size() << " bytes not taken; "
            << "program running: " << program.Running();
    }
    ASSERT_TRUE(Fence(sender));
    EXPECT_TRUE(program.Running());
    const SocketState socket = ReadSocketState();
    EXPECT_EQ(socket.drops, 0u)
        << "the socket buffer overflowed: the pacing failed, not the program";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string bytes = program.EventFileBytes();
    // No forged line: every CR and LF belongs to a CR LF line end, and no line holds any other
    // control byte.
    const auto crlf = [&] {
        std::size_t n = 0;
        for (std::size_t i = bytes.find("\r\n"); i != std::string::npos;
             i = bytes.find("\r\n", i + 2))
            ++n;
        return n;
    }();
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')), crlf);
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')), crlf);
    const std::vector<std::string> lines = LinesWithoutStamps(bytes);
    std::size_t controlled = 0;
    for (const std::string& line : lines) {
        controlled += std::any_of(line.begin(), line.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 32 || b == 127;
        });
    }
    EXPECT_EQ(controlled, 0u) << "lines holding control bytes";

    // Every line built to be recognised is there, in order.
    const std::vector<std::string> built = ExpectedLines(traffic);
    std::size_t found = 0;
    for (const std::string& line : lines) {
        if (found < built.size() && line == built[found]) ++found;
    }
    EXPECT_EQ(found, built.size())
        << "first line missing: " << (found < built.size() ? built[found] : "");

    // And the file holds exactly one line for each datagram the parse recognises, nothing else.
    std::vector<std::string> recognised;
    std::vector<std::size_t> source;  // the datagram of each recognised line
    for (std::size_t i = 0; i < traffic.size(); ++i) {
        if (auto line = LineByTheParser(traffic[i].bytes)) {
            recognised.push_back(*line);
            source.push_back(i);
        }
    }
    EXPECT_EQ(lines.size(), recognised.size());
    const auto [fileAt, sentAt] =
        std::mismatch(lines.begin(), lines.end(), recognised.begin(), recognised.end());
    if (sentAt != recognised.end()) {
        const std::size_t k = static_cast<std::size_t>(sentAt - recognised.begin());
        ADD_FAILURE() << "line " << k << " differs; it comes from datagram " << source[k] << " of "
                      << traffic[source[k]].bytes.size() << " bytes; expected "
                      << Printable(*sentAt) << ", file has "
                      << (fileAt != lines.end() ? Printable(*fileAt) : std::string("nothing"));
    } else {
        EXPECT_EQ(fileAt, lines.end()) << "lines in the file that no datagram asked for";
    }
    RecordProperty("datagrams", kDatagrams);
    RecordProperty("recognised", static_cast<int>(recognised.size()));
    std::printf("hostile input: %d datagrams, %zu recognised lines, %zu in the file\n", kDatagrams,
                recognised.size(), lines.size());
}

}  // namespace
}  // namespace vestrel::testing
