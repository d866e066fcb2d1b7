// What the reliability checks send and read back: access-point lines with the event line each one
// must produce, a sender that keeps the program's socket queue short (so that what is tested is
// the program, not the socket buffer), and readings of the program's memory, descriptors and
// threads from /proc.
#pragma once

#include <sys/types.h>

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

// From /proc/<pid>.
// Qt's raster engine keeps a pool of worker threads of its own ("Thread (pooled)"): up to one a
// core, started when painting needs them and ended after 30 s idle, each with an eventfd. They
// are counted apart from the program's own threads, and their eventfds apart from its files.
struct ProcessState {
    std::size_t residentBytes = 0;
    int threads = 0;
    int pooledThreads = 0;
    int openFiles = 0;
    int eventFds = 0;
    std::vector<std::string> threadNames;  // from task/*/comm
    std::vector<std::string> otherFiles;  // "fd -> target" of every descriptor but eventfds, sorted

    int OwnThreads() const { return threads - pooledThreads; }
};
ProcessState ReadProcessState(pid_t pid);
// "name name ..." and "fd -> target, ...", for a failure message.
std::string Describe(const ProcessState& state);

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

}  // namespace vestrel::testing
