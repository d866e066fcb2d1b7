// Makes the test thread the main thread of the hand-off: installs a wake hook for the test's
// lifetime and runs queued calls on request. Test thread only; throws nothing of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "syslog/main_thread_handoff.h"

namespace vestrel::testing {

class TMainThreadPump {
public:
    TMainThreadPump() {
        SetMainThreadWakeHook([this] {
            {
                std::lock_guard lock(lock_);
                ++wakes_;
            }
            woken_.notify_all();
        });
    }
    ~TMainThreadPump() { SetMainThreadWakeHook({}); }
    TMainThreadPump(const TMainThreadPump&) = delete;
    TMainThreadPump& operator=(const TMainThreadPump&) = delete;

    // Blocks until a wake-up has come that this pump has not yet waited for.
    void WaitForWake() {
        std::unique_lock lock(lock_);
        woken_.wait(lock, [this] { return wakes_ != seen_; });
        seen_ = wakes_;
    }

    // Runs queued calls as they come until `done()` holds; no deadline of its own, a hang is the
    // test runner's to catch.
    template <typename Done>
    void RunUntil(Done done) {
        while (!done()) {
            if (!RunQueuedCalls()) WaitForWake();
        }
    }

    std::size_t Wakes() {
        std::lock_guard lock(lock_);
        return wakes_;
    }

private:
    std::mutex lock_;
    std::condition_variable woken_;
    std::size_t wakes_ = 0;
    std::size_t seen_ = 0;
};

}  // namespace vestrel::testing
