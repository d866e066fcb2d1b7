#include "bench/floor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string_view>

#include "syslog/main_thread_handoff.h"

namespace vestrel::bench {
namespace {

// 75 bytes and CR LF, about what a connect line with its stamp takes.
constexpr std::string_view kLine =
    "12/22/26 04:21:07 ID 02:1A:2B:3C:4D:5E connected to AP-Hall-0017 ............\r\n";

double NsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

HandOffPair::HandOffPair() {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::runtime_error("eventfd failed");
    SetMainThreadWakeHook([fd = wake_] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
    });
    peer_ = std::thread([this] {
        std::function<void()> call = [] {};
        while (!stop_.load(std::memory_order_relaxed)) RunOnMainThread(call);
        ended_.store(true);
        WakeMainThreadWaiters();
    });
}

HandOffPair::~HandOffPair() {
    stop_.store(true);
    RunQueuedCallsUntil([this] { return ended_.load(); });
    peer_.join();
    SetMainThreadWakeHook(nullptr);
    ::close(wake_);
}

void HandOffPair::RunOne(bool awake) {
    for (;;) {
        if (RunQueuedCalls()) {
            ++calls_;
            return;
        }
        if (awake) continue;
        pollfd wait{wake_, POLLIN, 0};
        ::poll(&wait, 1, 1000);
        std::uint64_t count;
        [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
    }
}

double HandOffRoundTripNs(int calls, bool awake) {
    HandOffPair pair;
    for (int i = 0; i < calls / 10 + 1; ++i) pair.RunOne(awake);  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) pair.RunOne(awake);
    return NsSince(start) / calls;
}

void OpenWriteCloseLine(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("open failed");
    const ssize_t n = ::write(fd, kLine.data(), kLine.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(kLine.size())) throw std::runtime_error("write failed");
}

double OpenWriteCloseNs(const std::filesystem::path& file, int lines) {
    for (int i = 0; i < lines / 10 + 1; ++i) OpenWriteCloseLine(file);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) OpenWriteCloseLine(file);
    return NsSince(start) / lines;
}

}  // namespace vestrel::bench
