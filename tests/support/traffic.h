// What the reliability checks and the benchmarks send and read back: access-point lines with the
// event line each one must produce, the traffic of a whole site with each event's number in its
// text, and a sender that can keep the program's socket queue short (so that what is tested is
// the program, not the socket buffer).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::testing {

// One datagram and, when the program must recognise it, the event line it must give (without
// the stamp, which starts every line of the file).
struct Datagram {
    std::string bytes;
    std::optional<std::string> line;
};

// A client connecting to a point, and one disconnecting with an optional reason phrase (the
// reason's note is then part of the expected line).
Datagram Connect(std::string_view point, std::string_view mac);
Datagram Disconnect(std::string_view point, std::string_view mac, int reason = -1);
inline constexpr int kReasonCount = 8;

// A distinct client for each number.
std::string ClientMac(std::uint32_t n);

// Lines an access point logs that are no client registration.
Datagram OtherLine(std::size_t n);
inline constexpr std::size_t kOtherLineCount = 4;

// A small fast generator, seeded per check and printed on failure, so a failing run repeats.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // 0 .. bound-1
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
    void Fill(std::string& out, std::size_t count);

private:
    std::uint64_t state_;
};

// The traffic of a site with `clients` clients and `points` access points. Each event's number
// rides in the letter case of its point name ("AP07-abcd...x" with letter k in capitals when bit
// k of the number is set): the program compares point names with letter case ignored, so it
// still sees `points` points, while the file keeps each message's own text, from which
// SequenceOf reads the number back. Numbers count from 0 in the order the events are made.
class Site {
public:
    Site(std::uint32_t clients, int points, std::uint64_t seed = 20261222);

    // A day: clients connect, roam (a disconnect from one point, then a connect to another) and
    // leave with one of the reasons or none. With `otherEvery` above 0, every so many datagrams
    // one is another kind of line; `sequence` is then -1.
    Datagram Next(long long& sequence, int otherEvery = 0);
    // Connects the next client that is not connected, in the order of their numbers (when all
    // are, the last one again, which changes no list).
    Datagram ConnectNext(long long& sequence);
    // Half of a roam: a random connected client disconnects (so it goes from the middle of the
    // lists), and with the next call connects again at another point (at their end).
    Datagram Roam(long long& sequence);

    long long Events() const { return events_; }
    std::uint32_t Connected() const { return connected_; }

private:
    Datagram Event(std::uint32_t client, int point, bool connect, int reason, long long& sequence);
    std::uint32_t RandomConnected();

    std::vector<int> at_;  // the point of each client, -1 while it is not connected
    int points_;
    Random random_;
    long long events_ = 0;
    long long datagrams_ = 0;
    std::uint32_t connected_ = 0;
    std::uint32_t nextToConnect_ = 0;
    std::int64_t roaming_ = -1;  // the client whose roam is half done
};

// The number a line of Site's traffic carries, or -1 for a line that carries none.
long long SequenceOf(std::string_view line);

// The datagrams' expected lines, in order.
std::vector<std::string> ExpectedLines(const std::vector<Datagram>& sent);

// The file's CR LF lines with the stamp (C locale: "12/22/26 03:19:26") checked and cut off;
// a line without a stamp is kept whole behind "<no stamp>", so that it fails any comparison.
std::vector<std::string> LinesWithoutStamps(const std::string& fileBytes);

// The receive queue and the drop count of the socket bound to `port` in this namespace.
struct SocketState {
    bool found = false;
    std::size_t queuedBytes = 0;
    std::uint64_t drops = 0;
};
SocketState ReadSocketState(int port = 514);

// Sends from one socket to 127.0.0.1:514. Before the program's socket queue could hold more
// than a quarter of its buffer, it waits until the program has taken every datagram sent so far.
class PacedSender {
public:
    PacedSender();
    ~PacedSender();
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // Returns false when the program did not take its queue within the time-out.
    bool Send(std::string_view bytes);
    // Without pacing; for a stream whose rate is set by the caller. Errors are ignored (the
    // program may already have closed its socket).
    void SendNow(std::string_view bytes);
    // True once the program has taken every datagram sent (its socket's queue is empty). As the
    // listener hands each datagram on and waits until it is handled before taking the next,
    // everything before the last datagram sent has then been handled in full.
    bool WaitUntilTaken(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::uint64_t Sent() const { return sent_; }

private:
    int fd_ = -1;
    std::size_t maxUnconfirmedBytes_ = 0;
    std::size_t maxUnconfirmedCount_ = 0;
    std::size_t unconfirmedBytes_ = 0;
    std::size_t unconfirmedCount_ = 0;
    std::uint64_t sent_ = 0;
};

// Sends an unrecognised line and waits until the program has taken it: every datagram sent before
// it has been handled in full by then.
bool Fence(PacedSender& sender);

}  // namespace vestrel::testing
