// The two costs that every recognised event pays whatever the code around them does: one
// hand-off round trip from a listener-like thread to the main thread, and one open, write and
// close of the event log file. Shared by the micro benchmarks and the end-to-end run, so that
// both measure the floor the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace vestrel::bench {

// A thread that keeps calling RunOnMainThread with an empty call while the owner, standing in
// for the main thread, runs the queue each time the wake hook pokes its eventfd (the way the
// window's loop is woken). Installs the hook for its lifetime.
class HandOffPair {
public:
    HandOffPair();
    ~HandOffPair();
    HandOffPair(const HandOffPair&) = delete;
    HandOffPair& operator=(const HandOffPair&) = delete;

    // Waits for the next queued call and runs it: one round trip. Sleeps on the eventfd unless
    // `awake`, in which case it keeps looking for the call, as the program's main thread does
    // while deliveries keep coming.
    void RunOne(bool awake = false);
    std::uint64_t CallsRun() const { return calls_; }

private:
    int wake_ = -1;  // eventfd
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::uint64_t calls_ = 0;
    std::thread peer_;
};

// Mean wall time of one round trip over `calls` of them, in nanoseconds: with the main thread
// woken for each call, or staying awake (the case of a burst, and the floor of the hand-off).
double HandOffRoundTripNs(int calls, bool awake = false);

// One line of about the event line's length appended to `file` with the bare open, write and
// close (O_WRONLY | O_APPEND | O_CREAT), nothing else.
void OpenWriteCloseLine(const std::filesystem::path& file);
// Mean wall time of OpenWriteCloseLine over `lines` lines, in nanoseconds.
double OpenWriteCloseNs(const std::filesystem::path& file, int lines);

}  // namespace vestrel::bench
