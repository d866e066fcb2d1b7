/*
 * Builds the syslog traffic that the checks and benchmarks send, each registration event paired
 * with the line expected in the program's event file, and reads that file back in a form that can
 * be compared. Site draws events from a seeded generator and numbers them through the letter case
 * of the point name, from which SequenceOf recovers the number after the program has copied the
 * name into its file. PacedSender counts what it has sent since the receive queue was last seen
 * empty, and polls /proc/net/udp before that could crowd the queue. The program must already be
 * bound to its port, because a missing socket makes the wait fail at once.
 */
#include "tests/support/traffic.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/program_runner.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

// Windows-1251: " подключился к " and " отключился от ".
constexpr std::string_view kConnectedTo = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
constexpr std::string_view kDisconnectedFrom =
    " \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2 ";

// The phrase goes into the datagram and the note, in Windows-1251, onto the end of the expected
// line.
struct Reason {
    std::string_view phrase;
    std::string_view note;
};
// The position is the reason number taken by Disconnect, and Roam passes 7 outright, so reordering
// the entries changes what both produce.
constexpr std::array<Reason, kReasonCount> kReasons{{
    {"too weak signal", " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB."},
    {"sending station leaving",
     " - \xCA\xEB\xE8\xE5\xED\xF2 \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF."},
    {"group key exchange timeout",
     " - \xD2\xE0\xE9\xEC\xE0\xF3\xF2 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    {"4-way key exchange failed",
     " - \xCE\xF8\xE8\xE1\xEA\xE0 \xF8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xFF."},
    {"received deauth: request to disconnect",
     " - \xCE\xF2\xEA\xEB\xFE\xF7\xE8\xEB \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0."},
    {"interface disabling", " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF2\xEE\xF7\xEA\xE8."},
    {"access-list changed",
     " - \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0 \xF1\xE8\xE3\xED\xE0\xEB\xE0."},
    {"extensive data loss", " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5."},
}};

// The receive buffer a socket in this namespace gets when it asks for the program's 8 MiB, as
// the kernel accounts it (twice the payload it holds, at best).
std::size_t GrantedReceiveBuffer() {
    // The kernel may grant less than was asked, so the size is read back. Without a socket the
    // result is 0, and PacedSender falls back on its minimum limits.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int size = 8 * 1024 * 1024;
    socklen_t length = sizeof size;
    if (probe < 0) return 0;
    setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &size, &length);
    close(probe);
    return static_cast<std::size_t>(size);
}

std::string Header(std::string_view point) {
    return "<30>Dec 22 09:07:03 " + std::string(point) + " ";
}

// Only the shape is matched, so no test has to know the time at which a line was written. The
// anchor refuses a stamp further along the line.
const std::regex kStamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");

constexpr std::string_view kOtherLines[kOtherLineCount] = {
    "<30>Dec 22 04:21:07 AP-17 dhcp1 assigned 10.0.0.17 to 02:1A:2B:3C:4D:5E",
    "<29>Dec 22 04:21:07 AP-17 system,info,account user admin logged in from 10.0.0.2 via ssh",
    "<30>Dec 22 04:21:07 AP-17 02:1A:2B:3C:4D:5E@wlan1: reassociating",
    "<28>Dec 22 04:21:07 AP-17 interface,warning ether1 link down",
};

// One letter a bit, 'a' to 'x': numbers from 2^24 (16,777,216) on would repeat earlier texts.
constexpr int kSequenceBits = 24;
// Must equal the length of the prefix PointText prints, since SequenceOf skips this many
// characters to reach the first bit.
constexpr std::size_t kPointPrefix = 5;  // "AP07-"

// Point 7 with number 5 (bits 0 and 2 set) gives "AP07-AbCdef...x". The remainder by 100 keeps the
// prefix at two digits, so points 7 and 107 would get the same name.
std::string PointText(int point, long long sequence) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "AP%02d-", point % 100);
    std::string text = prefix;
    for (int k = 0; k < kSequenceBits; ++k) {
        const char letter = static_cast<char>('a' + k);
        text.push_back((sequence >> k & 1) ? static_cast<char>(letter - 'a' + 'A') : letter);
    }
    return text;
}

}  // namespace

// The expected line begins with the space that follows the stamp in the file, as
// LinesWithoutStamps leaves it there.
Datagram Connect(std::string_view point, std::string_view mac) {
    return {Header(point) + std::string(mac) + "@wlan1: connected, signal strength -61",
            " ID " + std::string(mac) + std::string(kConnectedTo) + std::string(point)};
}

// A negative reason adds neither phrase nor note; one of kReasonCount or above makes at() throw.
Datagram Disconnect(std::string_view point, std::string_view mac, int reason) {
    std::string bytes = Header(point) + std::string(mac) + "@wlan1: disconnected";
    std::string line =
        " ID " + std::string(mac) + std::string(kDisconnectedFrom) + std::string(point);
    if (reason >= 0) {
        bytes += ", " + std::string(kReasons.at(static_cast<std::size_t>(reason)).phrase);
        line += kReasons.at(static_cast<std::size_t>(reason)).note;
    }
    return {std::move(bytes), std::move(line)};
}

// The four middle bytes hold all of n, which alone makes the address distinct; the last byte is
// derived from them. For n = 300 (0x12C) the result is 02:00:00:01:2C:34, as 2100 is 0x834.
std::string ClientMac(std::uint32_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "02:%02X:%02X:%02X:%02X:%02X", (n >> 24) & 0xFF,
                  (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF, (n * 7) & 0xFF);
    return text;
}

// The empty second member is an absent line, not an empty one, so ExpectedLines leaves the
// datagram out.
Datagram OtherLine(std::size_t n) { return {std::string(kOtherLines[n % kOtherLineCount]), {}}; }

// Both counts must be above zero, as they serve as divisors when a client or point is picked.
Site::Site(std::uint32_t clients, int points, std::uint64_t seed)
    : at_(clients, -1), points_(points), random_(seed) {}

// Every registration event passes through here, which keeps at_, connected_ and the numbering in
// step. The reason is used for a disconnect only.
Datagram Site::Event(std::uint32_t client, int point, bool connect, int reason,
                     long long& sequence) {
    sequence = events_++;
    ++datagrams_;
    const std::string name = PointText(point, sequence);
    // Read before at_ is overwritten: connected_ may change only when the client's state does, not
    // when a connected client connects again.
    const bool was = at_[client] >= 0;
    at_[client] = connect ? point : -1;
    connected_ += (connect && !was) ? 1 : 0;
    connected_ -= (!connect && was) ? 1 : 0;
    return connect ? Connect(name, ClientMac(client)) : Disconnect(name, ClientMac(client), reason);
}

std::uint32_t Site::RandomConnected() {
    // Mostly connected populations find one in a draw or two; an empty one has none.
    for (;;) {
        const auto client = static_cast<std::uint32_t>(random_.Below(at_.size()));
        if (at_[client] >= 0 || connected_ == 0) return client;
    }
}

Datagram Site::Next(long long& sequence, int otherEvery) {
    // With otherEvery = 10, the datagrams counted 9, 19, 29 and so on are other lines. They
    // advance datagrams_ but not events_, so the event numbers stay without gaps.
    if (otherEvery > 0 && datagrams_ % otherEvery == otherEvery - 1) {
        ++datagrams_;
        sequence = -1;
        return OtherLine(static_cast<std::size_t>(datagrams_ / otherEvery));
    }
    const auto anyPoint = [this] {
        return static_cast<int>(random_.Below(static_cast<std::size_t>(points_)));
    };
    // A half-done roam is finished before a new client is drawn; the exchange clears it so that it
    // is finished once. The new point is drawn from all of them and can be the old one.
    if (roaming_ >= 0) {
        const auto client = static_cast<std::uint32_t>(std::exchange(roaming_, -1));
        return Event(client, anyPoint(), true, -1, sequence);
    }
    const auto client = static_cast<std::uint32_t>(random_.Below(at_.size()));
    if (at_[client] < 0) return Event(client, anyPoint(), true, -1, sequence);
    if (random_.Below(2) == 0) roaming_ = client;
    // Nine equally likely values, 0 to 8, become -1 to 7: no reason, or an index into kReasons.
    const int reason = static_cast<int>(random_.Below(kReasonCount + 1)) - 1;
    return Event(client, at_[client], false, reason, sequence);
}

// The cursor only moves forward, so this suits filling a site before clients leave. With 3 clients
// and 2 points, the calls connect client 0 to point 0, 1 to 1, 2 to 0, and then client 2 to point
// 0 again.
Datagram Site::ConnectNext(long long& sequence) {
    while (nextToConnect_ + 1 < at_.size() && at_[nextToConnect_] >= 0) ++nextToConnect_;
    const std::uint32_t client = nextToConnect_;
    return Event(client, static_cast<int>(client % static_cast<std::uint32_t>(points_)), true, -1,
                 sequence);
}

Datagram Site::Roam(long long& sequence) {
    if (roaming_ >= 0) {
        const auto client = static_cast<std::uint32_t>(std::exchange(roaming_, -1));
        const int point = static_cast<int>(random_.Below(static_cast<std::size_t>(points_)));
        return Event(client, point, true, -1, sequence);
    }
    // At least one client must be connected here, as the disconnect names the point stored for the
    // chosen one.
    const std::uint32_t client = RandomConnected();
    roaming_ = client;
    return Event(client, at_[client], false, 7, sequence);
}

// The address before the point name holds only hexadecimal digits and colons, so the first "AP" is
// the point's. "AP07-AbCdef...x" gives 1 + 4 = 5; a line with fewer than 29 characters from "AP"
// on gives -1.
long long SequenceOf(std::string_view line) {
    const std::size_t at = line.find("AP");
    if (at == std::string_view::npos || line.size() < at + kPointPrefix + kSequenceBits) return -1;
    long long sequence = 0;
    for (int k = 0; k < kSequenceBits; ++k) {
        const char c = line[at + kPointPrefix + static_cast<std::size_t>(k)];
        if (c >= 'A' && c <= 'Z') sequence |= 1LL << k;
    }
    return sequence;
}

std::vector<std::string> ExpectedLines(const std::vector<Datagram>& sent) {
    std::vector<std::string> lines;
    for (const Datagram& d : sent) {
        if (d.line) lines.push_back(*d.line);
    }
    return lines;
}

std::vector<std::string> LinesWithoutStamps(const std::string& fileBytes) {
    std::vector<std::string> rest;
    for (std::string& line : SplitCrLfLines(fileBytes)) {
        std::smatch m;
        if (std::regex_search(line, m, kStamp)) {
            // Cuts the 17 characters of the stamp and keeps the space after it, to match the lines
            // Connect and Disconnect build.
            rest.push_back(line.substr(static_cast<std::size_t>(m.length())));
        } else {
            rest.push_back("<no stamp>" + line);
        }
    }
    return rest;
}

SocketState ReadSocketState(int port) {
    SocketState state;
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);  // header
    while (std::getline(udp, line)) {
        // sl local rem st tx_queue:rx_queue tr:when retrnsmt uid timeout inode ref pointer drops
        std::istringstream fields(line);
        std::string slot, local, remote, st, queues, timer, retransmits, uid, timeout, inode, ref,
            pointer;
        std::uint64_t drops = 0;
        fields >> slot >> local >> remote >> st >> queues >> timer >> retransmits >> uid >>
            timeout >> inode >> ref >> pointer >> drops;
        // The table gives the port in hexadecimal after the address: 514 appears as 0202.
        const std::size_t colon = local.rfind(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port) {
            continue;
        }
        state.found = true;
        // The receive queue is the hexadecimal part after the colon: "00000000:00000300" means 768
        // bytes waiting.
        state.queuedBytes = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        state.drops = drops;
        break;
    }
    return state;
}

PacedSender::PacedSender() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(514);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connected, so that each send costs no address lookup; an unreachable port shows up as an
    // error on a later send, which SendNow ignores.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        throw std::runtime_error("connect failed");
    }
    int size = 4 * 1024 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // A large datagram costs the buffer up to twice its payload, a small one about a kilobyte:
    // a quarter of the buffer leaves room to spare either way.
    const std::size_t buffer = GrantedReceiveBuffer();
    // A granted buffer of 425,984 bytes allows 106,496 bytes or 104 datagrams between waits,
    // whichever is reached first. The minimums keep sending possible when the probe gave 0.
    maxUnconfirmedBytes_ = std::max<std::size_t>(buffer / 4, 8 * 1024);
    maxUnconfirmedCount_ = std::max<std::size_t>(buffer / 4 / 1024, 8);
}

PacedSender::~PacedSender() {
    if (fd_ >= 0) close(fd_);
}

bool PacedSender::Send(std::string_view bytes) {
    // Checked before sending, so the new datagram is counted in. One larger than the whole limit
    // still goes out, once the queue is empty.
    if (unconfirmedCount_ >= maxUnconfirmedCount_ ||
        unconfirmedBytes_ + bytes.size() > maxUnconfirmedBytes_) {
        if (!WaitUntilTaken()) return false;
    }
    for (;;) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), 0);
        if (n == static_cast<ssize_t>(bytes.size())) break;
        // ECONNREFUSED reports a datagram that found no socket: that one is lost, so it is a
        // failure of the check, not something to retry.
        if (n < 0 && (errno == EINTR || errno == ENOBUFS || errno == EAGAIN)) continue;
        return false;
    }
    unconfirmedBytes_ += bytes.size();
    ++unconfirmedCount_;
    ++sent_;
    return true;
}

// Leaves the unconfirmed totals alone, so a later Send does not allow for these bytes unless
// WaitUntilTaken comes between.
void PacedSender::SendNow(std::string_view bytes) {
    if (send(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) ++sent_;
}

bool PacedSender::WaitUntilTaken(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const SocketState state = ReadSocketState();
        if (state.found && state.queuedBytes == 0) break;
        // With no socket bound, nothing will empty the queue, so this fails without using up the
        // time-out. The totals then stay as they are.
        if (!state.found || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50us);
    }
    unconfirmedBytes_ = 0;
    unconfirmedCount_ = 0;
    return true;
}

// The fence line adds nothing to the event file but does count in Sent().
bool Fence(PacedSender& sender) {
    return sender.Send("<30>Dec 22 09:07:03 AP-Fence system,info: fence") &&
           sender.WaitUntilTaken();
}

// Takes one draw for each whole 8 bytes and one for each byte left over: 11 bytes use 4 draws.
// Changing that would alter everything a seed produces afterwards.
void Random::Fill(std::string& out, std::size_t count) {
    out.resize(count);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t word = Next();
        std::memcpy(out.data() + i, &word, 8);
    }
    for (; i < count; ++i) out[i] = static_cast<char>(Next());
}

}  // namespace vestrel::testing
