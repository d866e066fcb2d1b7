// The floor: the smallest program of Vestrel's design, against which the benchmark measures the
// real one. One listener thread receives one datagram at a time from UDP port 514 (waiting at
// most 1000 ms for the socket) and hands it to the main thread through a single slot, blocking
// until the main thread is done with it; the main thread, for every event line, opens
// "Mikrotik.txt" for appending, takes the same lock the program takes, writes the datagram's text
// and CR LF, and closes the file. Both threads spin while they wait, as the program's do during
// a burst, and sleep only after a long wait. No window, no lists, no parsing: what is left is
// the cost that the design itself sets for every event. It asks for the same receive buffer as
// the program, so that bursts compare too. Ends with SIGTERM. Linux only.
#include <fcntl.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench/port_514.h"

namespace {

constexpr std::size_t kBufferSize = 8192;
// About a millisecond of spinning before a waiting thread sleeps.
constexpr int kSpinsBeforeSleep = 1 << 14;

// The slot: 0 empty, 1 holds a datagram. A thread that stops spinning says so, so that the other
// one knows to wake it.
std::atomic<std::uint32_t> slot{0};
std::atomic<bool> mainSleeps{false};
std::atomic<bool> listenerSleeps{false};
char datagram[kBufferSize + 2];
std::size_t datagramLength = 0;

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
            nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

// Waits until the slot no longer holds `value`: spins, then sleeps with `sleeps` set.
void WaitWhile(std::uint32_t value, std::atomic<bool>& sleeps) {
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        if (slot.load(std::memory_order_acquire) != value) return;
        __builtin_ia32_pause();
    }
    sleeps.store(true);
    while (slot.load() == value) FutexWait(slot, value);
    sleeps.store(false);
}

void Store(std::uint32_t value, std::atomic<bool>& otherSleeps) {
    slot.store(value);
    if (otherSleeps.load()) FutexWake(slot);
}

void Listen(int fd) {
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = recvfrom(fd, datagram, kBufferSize, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            pollfd readable{fd, POLLIN, 0};
            poll(&readable, 1, 1000);
            continue;
        }
        datagramLength = static_cast<std::size_t>(n);
        Store(1, mainSleeps);
        WaitWhile(1, listenerSleeps);
    }
}

void WriteEvent() {
    datagram[datagramLength] = '\r';
    datagram[datagramLength + 1] = '\n';
    const int fd =
        open("Mikrotik.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        [[maybe_unused]] const ssize_t written = write(fd, datagram, datagramLength + 2);
    }
    close(fd);
}

}  // namespace

int main() {
    const int fd = vestrel::bench::OpenPort514(0);
    if (fd < 0) {
        std::perror("vestrel_floor: port 514");
        return 1;
    }
    std::thread listener([fd] { Listen(fd); });
    listener.detach();
    for (;;) {
        WaitWhile(0, mainSleeps);
        if (memmem(datagram, datagramLength, "connected", 9) != nullptr) WriteEvent();
        Store(0, listenerSleeps);
    }
}
