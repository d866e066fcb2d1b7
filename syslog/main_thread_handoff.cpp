#include "syslog/main_thread_handoff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vestrel {

namespace {

using SpinClock = std::chrono::steady_clock;

// A delivery's call takes a few tens of microseconds; sleeping and being woken costs about as
// much again, twice per call. So the queuing thread looks for its call's end this long before it
// sleeps, and the main thread looks for the next call this long after one before its loop sleeps.
constexpr std::chrono::microseconds kListenerSpin{200};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Lives on the queuing thread's stack for as long as that thread is blocked in RunOnMainThread,
// which makes the queue an intrusive list that needs no allocation per call.
struct TQueuedCall {
    std::function<void()>* call = nullptr;
    std::exception_ptr failure;
    // Stored by the main thread as its last touch of this call: from then on the queuing thread
    // may return, whether it spins or sleeps, and nothing is left for it to wait for.
    std::atomic<bool> released{false};
    TQueuedCall* next = nullptr;
};

struct THandOff {
    std::mutex lock;
    std::condition_variable queued;  // for RunQueuedCallsUntil
    // For queuing threads that stopped spinning: a call of theirs was released. Shared, so that
    // the main thread never touches a call after releasing it.
    std::condition_variable released;
    TQueuedCall* head = nullptr;
    TQueuedCall* tail = nullptr;
    std::size_t count = 0;
    // Copied under the lock by each caller, so that replacing the hook never races with a call
    // of the old one and calling it holds no lock.
    std::shared_ptr<const std::function<void()>> wakeHook;
    // Set with the call that posts a wake-up, cleared when the main thread takes the queue; kept
    // under the lock with the queue, so a call queued after a take always posts a wake-up of its
    // own and a burst before it posts exactly one.
    bool wakePending = false;
    // While the main thread looks for calls by itself it needs no wake-up; under the lock.
    bool mainSpinning = false;
    // Whether head is set, for the spinning main thread to read without the lock.
    std::atomic<bool> anyQueued{false};
    // Main thread only: when its last call ended.
    SpinClock::time_point lastCallEnd{};
};

// Never destroyed: a process can end through exit() while a listener thread still waits in
// RunOnMainThread (a toolkit that loses its display calls exit() on the main thread), and the
// exit handlers must not pull the queue, its lock or its condition variables from under it. The
// union keeps the storage for the program's whole life without running the destructor.
union TImmortalHandOff {
    THandOff value;
    TImmortalHandOff() : value() {}
    ~TImmortalHandOff() {}
};

THandOff& HandOff() {
    static TImmortalHandOff handOff;
    return handOff.value;
}

}  // namespace

void SetMainThreadWakeHook(std::function<void()> hook) {
    std::shared_ptr<const std::function<void()>> installed;
    if (hook) installed = std::make_shared<const std::function<void()>>(std::move(hook));
    THandOff& handOff = HandOff();
    std::lock_guard lock(handOff.lock);
    handOff.wakeHook = std::move(installed);
    handOff.wakePending = false;
}

void RunOnMainThread(std::function<void()> call) {
    THandOff& handOff = HandOff();
    TQueuedCall queued;
    queued.call = &call;
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(handOff.lock);
        if (handOff.tail != nullptr) {
            handOff.tail->next = &queued;
        } else {
            handOff.head = &queued;
        }
        handOff.tail = &queued;
        ++handOff.count;
        handOff.anyQueued.store(true, std::memory_order_release);
        if (handOff.wakeHook && !handOff.wakePending && !handOff.mainSpinning) {
            handOff.wakePending = true;
            hook = handOff.wakeHook;
        }
    }
    handOff.queued.notify_all();
    if (hook) {
        try {
            (*hook)();
        } catch (...) {
            // No wake-up went out: let the next call try again. This one still runs with the
            // next wake-up or whenever the main thread runs the queue.
            std::lock_guard lock(handOff.lock);
            handOff.wakePending = false;
        }
    }
    const auto spinUntil = SpinClock::now() + kListenerSpin;
    while (!queued.released.load(std::memory_order_acquire) && SpinClock::now() < spinUntil) {
        CpuRelax();
    }
    if (!queued.released.load(std::memory_order_acquire)) {
        std::unique_lock lock(handOff.lock);
        handOff.released.wait(lock,
                              [&] { return queued.released.load(std::memory_order_acquire); });
    }
    if (queued.failure) std::rethrow_exception(queued.failure);
}

bool RunQueuedCalls() {
    THandOff& handOff = HandOff();
    TQueuedCall* batch;
    {
        std::lock_guard lock(handOff.lock);
        handOff.wakePending = false;
        batch = handOff.head;
        handOff.head = nullptr;
        handOff.tail = nullptr;
        handOff.count = 0;
        handOff.anyQueued.store(false, std::memory_order_relaxed);
    }
    if (batch == nullptr) return false;
    while (batch != nullptr) {
        // Taken before the release: from then on the queuing thread may return and end `batch`.
        TQueuedCall* next = batch->next;
        try {
            (*batch->call)();
        } catch (...) {
            batch->failure = std::current_exception();
        }
        batch->released.store(true, std::memory_order_release);  // the last touch of `batch`
        {
            // Orders the release before a sleeping queuing thread's test of it, or after its wait
            // began, so that the notification cannot fall between the two.
            std::lock_guard lock(handOff.lock);
        }
        handOff.released.notify_all();
        batch = next;
    }
    handOff.lastCallEnd = SpinClock::now();
    return true;
}

void RunQueuedCallsLingering(std::chrono::microseconds linger, std::chrono::microseconds budget) {
    THandOff& handOff = HandOff();
    RunQueuedCalls();
    const auto start = SpinClock::now();
    if (start - handOff.lastCallEnd > linger) return;  // no stream of calls going on
    {
        std::lock_guard lock(handOff.lock);
        handOff.mainSpinning = true;
    }
    for (;;) {
        const auto now = SpinClock::now();
        if (now - start > budget || now - handOff.lastCallEnd > linger) break;
        if (handOff.anyQueued.load(std::memory_order_acquire)) {
            RunQueuedCalls();
        } else {
            CpuRelax();
        }
    }
    {
        std::lock_guard lock(handOff.lock);
        handOff.mainSpinning = false;
    }
    // A call queued while this thread looked posted no wake-up of its own.
    RunQueuedCalls();
}

void RunQueuedCallsUntil(const std::function<bool()>& finished) {
    THandOff& handOff = HandOff();
    for (;;) {
        RunQueuedCalls();
        std::unique_lock lock(handOff.lock);
        handOff.queued.wait(lock, [&] { return handOff.head != nullptr || finished(); });
        if (handOff.head == nullptr) return;
    }
}

void WakeMainThreadWaiters() {
    THandOff& handOff = HandOff();
    {
        // Taking the lock orders this after a waiter's test of its condition.
        std::lock_guard lock(handOff.lock);
    }
    handOff.queued.notify_all();
}

std::size_t QueuedCallCount() {
    THandOff& handOff = HandOff();
    std::lock_guard lock(handOff.lock);
    return handOff.count;
}

}  // namespace vestrel
