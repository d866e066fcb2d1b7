#include "syslog/main_thread_handoff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vestrel {

namespace {

using SpinClock = std::chrono::steady_clock;

// A delivery takes some microseconds, and a sleep and a wake-up cost about as much again on each
// side. So the queuing thread watches for its call's end this long before it sleeps; and the
// main thread, done with its calls, waits this long at most for a call announced to come. A
// receive takes a microsecond or two natively, but under Wine it is a round trip to the Wine
// server, 0.1-0.3 ms on an idle machine: a main thread that gave up sooner went back to its
// window's messages between every two datagrams of a burst, and with the window's paints in
// between fell behind a stream of a thousand a second. The wait ends as soon as the listener
// finds its socket dry and withdraws its announcement, so a longer bound costs only what the
// receive itself takes.
constexpr std::chrono::microseconds kReleaseSpin{100};
constexpr std::chrono::microseconds kAnnouncedWait{500};
// How long one RunQueuedCalls may go on while calls keep coming: a burst waits for the window's
// frames and input no longer than this.
constexpr std::chrono::microseconds kDeliveryBudget{8000};
// Reading the clock costs more than a look at a flag, so a spin reads it only now and then.
constexpr unsigned kSpinsPerClockRead = 64;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until `done()` or `limit` has passed; returns whether `done()` held.
template <class Done>
bool SpinUntil(Done done, std::chrono::microseconds limit) {
    SpinClock::time_point deadline{};
    for (unsigned spin = 0;; ++spin) {
        if (done()) return true;
        if (spin % kSpinsPerClockRead == 0) {
            const auto now = SpinClock::now();
            if (spin == 0) {
                deadline = now + limit;
            } else if (now >= deadline) {
                return false;
            }
        }
        CpuRelax();
    }
}

struct THandOff {
    // Queued calls, the latest first: queuing threads push with a compare-and-swap, the main
    // thread takes them all at once, so neither side ever waits for the other's lock.
    std::atomic<TMainThreadCall*> pushed{nullptr};
    // kRunning: the main thread is in RunQueuedCalls and looks for calls by itself, so a call
    // needs no wake-up. kWakePending: a wake-up went out and the main thread has not yet taken
    // the queue since, so a burst posts exactly one.
    static constexpr unsigned kRunning = 1;
    static constexpr unsigned kWakePending = 2;
    std::atomic<unsigned> state{0};
    // Calls announced by queuing threads (TCallAnnouncement).
    std::atomic<int> announced{0};

    // Queuing threads that stopped spinning sleep on `released`, counted in `sleepers`. Both
    // belong to the hand-off, not to a call, so that the main thread never touches a call after
    // releasing it.
    std::mutex sleepLock;
    std::condition_variable released;
    std::atomic<int> sleepers{0};

    std::mutex lock;  // over the hook, and the wait of RunQueuedCallsUntil
    // Copied under the lock by whoever posts a wake-up, so that replacing the hook never races
    // with a call of the old one and calling it holds no lock.
    std::shared_ptr<const std::function<void()>> wakeHook;
    std::condition_variable queued;  // for RunQueuedCallsUntil
    std::atomic<bool> mainWaiting{false};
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

// The hand-off's view of a call's inner state.
struct THandOffAccess {
    // Main thread: runs `call`, keeping its failure for the owner.
    static void Run(TMainThreadCall& call) {
        call.taken_.store(true, std::memory_order_release);
        try {
            call.call_();
        } catch (...) {
            call.failure_ = std::current_exception();
        }
    }

    // Main thread: the last touch of `call`, then the wake-up of an owner that sleeps.
    static void Release(THandOff& handOff, TMainThreadCall& call) {
        call.released_.store(true);
        if (handOff.sleepers.load() == 0) return;
        {
            // Orders this after a sleeper's test of its call, or after its wait began.
            std::lock_guard lock(handOff.sleepLock);
        }
        handOff.released.notify_all();
    }

    // Owner: blocks until the main thread has released `call`. It watches for the release for a
    // moment while calls come in a stream (the main thread running them, or a call announced),
    // and sleeps at once for a call on its own, whose main thread has first to wake up: that
    // takes longer than a sleep and a wake-up cost.
    static void AwaitRelease(THandOff& handOff, TMainThreadCall& call, bool stream) {
        const auto released = [&] { return call.released_.load(std::memory_order_acquire); };
        if (stream && SpinUntil(released, kReleaseSpin)) return;
        if (released()) return;
        std::unique_lock lock(handOff.sleepLock);
        // Counted before the call is tested again: a release from now on sees the count.
        handOff.sleepers.fetch_add(1);
        handOff.released.wait(lock, [&] { return call.released_.load(); });
        handOff.sleepers.fetch_sub(1);
    }

    // Owner: AwaitRelease for at most `limit`; whether the call was released.
    static bool AwaitReleaseFor(THandOff& handOff, TMainThreadCall& call, bool stream,
                                std::chrono::milliseconds limit) {
        const auto released = [&] { return call.released_.load(std::memory_order_acquire); };
        if (stream && SpinUntil(released, kReleaseSpin)) return true;
        if (released()) return true;
        std::unique_lock lock(handOff.sleepLock);
        handOff.sleepers.fetch_add(1);
        const bool ran =
            handOff.released.wait_for(lock, limit, [&] { return call.released_.load(); });
        handOff.sleepers.fetch_sub(1);
        return ran;
    }

    static void Push(THandOff& handOff, TMainThreadCall& call) {
        call.released_.store(false, std::memory_order_relaxed);
        call.taken_.store(false, std::memory_order_relaxed);
        call.next_ = handOff.pushed.load(std::memory_order_relaxed);
        while (!handOff.pushed.compare_exchange_weak(call.next_, &call)) {
        }
    }

    // Main thread: takes every queued call, in the order they were queued.
    static TMainThreadCall* TakeQueue(THandOff& handOff) {
        TMainThreadCall* latest = handOff.pushed.exchange(nullptr, std::memory_order_acquire);
        TMainThreadCall* first = nullptr;
        while (latest != nullptr) {
            TMainThreadCall* earlier = latest->next_;
            latest->next_ = first;
            first = latest;
            latest = earlier;
        }
        return first;
    }

    static TMainThreadCall* Next(const TMainThreadCall& call) { return call.next_; }
};

namespace {

// Posts a wake-up unless one is pending or the main thread is running calls; a hook that fails
// lets the next call try again. Returns whether the main thread was running calls.
bool PostWakeIfNeeded(THandOff& handOff) {
    unsigned state = handOff.state.load();
    do {
        if ((state & THandOff::kRunning) != 0) return true;
        if ((state & THandOff::kWakePending) != 0) return false;
    } while (!handOff.state.compare_exchange_weak(state, state | THandOff::kWakePending));
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(handOff.lock);
        hook = handOff.wakeHook;
    }
    try {
        if (hook) (*hook)();
    } catch (...) {
        handOff.state.fetch_and(~THandOff::kWakePending);
    }
    return false;
}

}  // namespace

void SetMainThreadWakeHook(std::function<void()> hook) {
    std::shared_ptr<const std::function<void()>> installed;
    if (hook) installed = std::make_shared<const std::function<void()>>(std::move(hook));
    THandOff& handOff = HandOff();
    {
        std::lock_guard lock(handOff.lock);
        handOff.wakeHook = std::move(installed);
    }
    handOff.state.fetch_and(~THandOff::kWakePending);
}

TMainThreadCall::~TMainThreadCall() {
    try {
        Wait();
    } catch (...) {
        // Its owner is going away without asking: the failure has nobody to go to.
    }
}

void TMainThreadCall::Queue() {
    THandOff& handOff = HandOff();
    failure_ = nullptr;
    THandOffAccess::Push(handOff, *this);
    pending_ = true;
    // Looked at after the push: a main thread that stops running calls looks at the queue
    // after it says so, so one of the two sees the other.
    const bool mainRunning = PostWakeIfNeeded(handOff);
    if (handOff.mainWaiting.load()) {
        { std::lock_guard lock(handOff.lock); }
        handOff.queued.notify_all();
    }
    inStream_ = mainRunning || handOff.announced.load(std::memory_order_relaxed) > 0;
}

void TMainThreadCall::Wait() {
    if (!pending_) return;
    THandOff& handOff = HandOff();
    // The main thread may have taken up calls since this one was queued.
    const bool stream = inStream_ || (handOff.state.load() & THandOff::kRunning) != 0;
    THandOffAccess::AwaitRelease(handOff, *this, stream);
    pending_ = false;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool TMainThreadCall::WaitFor(std::chrono::milliseconds limit) {
    if (!pending_) return true;
    THandOff& handOff = HandOff();
    const bool stream = inStream_ || (handOff.state.load() & THandOff::kRunning) != 0;
    if (!THandOffAccess::AwaitReleaseFor(handOff, *this, stream, limit)) return false;
    pending_ = false;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return true;
}

void RunOnMainThread(const std::function<void()>& call) {
    TMainThreadCall queued(call);
    queued.Queue();
    queued.Wait();
}

bool RunQueuedCalls() {
    THandOff& handOff = HandOff();
    const auto anyQueued = [&] {
        return handOff.pushed.load(std::memory_order_acquire) != nullptr;
    };
    if (!anyQueued() && handOff.announced.load(std::memory_order_acquire) == 0) {
        // The wake-up pending, if any, is spent: its call was taken by an earlier run (queued
        // before that run took the queue, its wake-up posted after the run had ended). Left set,
        // it would keep every later call from posting one. Looked at again after clearing it: a
        // call queued meanwhile saw the flag still set and posted nothing.
        handOff.state.fetch_and(~THandOff::kWakePending);
        if (handOff.pushed.load() == nullptr &&
            handOff.announced.load(std::memory_order_acquire) == 0) {
            return false;
        }
    }
    const auto start = SpinClock::now();
    bool ran = false;
    // Running from now on, and the pending wake-up is spent: calls queued after the take below
    // post a wake-up of their own once this run is over.
    handOff.state.store(THandOff::kRunning);
    TMainThreadCall* batch = THandOffAccess::TakeQueue(handOff);
    for (;;) {
        while (batch != nullptr) {
            // Taken before the release: from then on the owner may queue it again or end it.
            TMainThreadCall* next = THandOffAccess::Next(*batch);
            THandOffAccess::Run(*batch);
            THandOffAccess::Release(handOff, *batch);
            batch = next;
            ran = true;
        }
        if (SpinClock::now() - start > kDeliveryBudget) break;
        // Only an announced call is waited for; one that came meanwhile unannounced waits for
        // the next run, as a steady stream would otherwise keep the loop from its other work.
        if (handOff.announced.load(std::memory_order_acquire) == 0) break;
        const bool more = SpinUntil(
            [&] { return anyQueued() || handOff.announced.load(std::memory_order_acquire) == 0; },
            kAnnouncedWait);
        if (!more || !anyQueued()) break;
        batch = THandOffAccess::TakeQueue(handOff);
    }
    handOff.state.fetch_and(~THandOff::kRunning);
    // A call queued while this thread was running posted no wake-up.
    if (handOff.pushed.load() != nullptr) PostWakeIfNeeded(handOff);
    return ran;
}

void RunQueuedCallsUntil(const std::function<bool()>& finished) {
    THandOff& handOff = HandOff();
    for (;;) {
        RunQueuedCalls();
        std::unique_lock lock(handOff.lock);
        handOff.mainWaiting.store(true);
        handOff.queued.wait(lock, [&] { return handOff.pushed.load() != nullptr || finished(); });
        handOff.mainWaiting.store(false);
        if (handOff.pushed.load() == nullptr) return;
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
    // Only the main thread takes calls off the stack, so for it the stack holds still below its
    // head: queuing threads only push on top.
    std::size_t count = 0;
    for (const TMainThreadCall* call = HandOff().pushed.load(std::memory_order_acquire);
         call != nullptr; call = THandOffAccess::Next(*call)) {
        ++count;
    }
    return count;
}

void TCallAnnouncement::Announce() noexcept {
    if (announced_) return;
    announced_ = true;
    HandOff().announced.fetch_add(1, std::memory_order_release);
}

void TCallAnnouncement::Withdraw() noexcept {
    if (!announced_) return;
    announced_ = false;
    HandOff().announced.fetch_sub(1, std::memory_order_release);
}

}  // namespace vestrel
