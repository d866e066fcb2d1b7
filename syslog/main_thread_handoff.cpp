#include "syslog/main_thread_handoff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace vestrel {

namespace {

using SpinClock = std::chrono::steady_clock;

// A delivery takes some microseconds, and a sleep and a wake-up cost about as much again on each
// side. So the queuing thread watches for its call's end this long before it sleeps; and the
// main thread, done with its calls, waits this long at most for a call announced to come (a
// receive takes a microsecond or two).
constexpr std::chrono::microseconds kReleaseSpin{100};
constexpr std::chrono::microseconds kAnnouncedWait{50};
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

// Lives on the queuing thread's stack for as long as that thread is blocked in RunOnMainThread,
// which makes the queue an intrusive list that needs no allocation per call.
struct TQueuedCall {
    const std::function<void()>* call = nullptr;
    std::exception_ptr failure;
    // Stored by the main thread as its last touch of this call: from then on the queuing thread
    // may return, whether it spins or sleeps.
    std::atomic<bool> released{false};
    TQueuedCall* next = nullptr;
};

struct THandOff {
    std::mutex lock;  // over the queue, the hook and the flags below it
    TQueuedCall* head = nullptr;
    TQueuedCall* tail = nullptr;
    std::size_t count = 0;
    // Copied under the lock by each caller, so that replacing the hook never races with a call
    // of the old one and calling it holds no lock.
    std::shared_ptr<const std::function<void()>> wakeHook;
    // Set with the call that posts a wake-up, cleared when the main thread takes the queue, so a
    // call queued after a take always posts a wake-up of its own and a burst before it exactly
    // one.
    bool wakePending = false;
    // The main thread is in RunQueuedCalls and looks for calls by itself: no wake-up is needed.
    bool mainRunning = false;
    // The main thread waits in RunQueuedCallsUntil.
    bool mainWaiting = false;
    std::condition_variable queued;  // for RunQueuedCallsUntil

    // Whether head is set, for the main thread to look at without the lock.
    std::atomic<bool> anyQueued{false};
    // Calls announced by queuing threads (TCallAnnouncement).
    std::atomic<int> announced{0};

    // Queuing threads that stopped spinning sleep until `releases` moves on. It belongs to the
    // hand-off, not to a call, so that the main thread never touches a call after releasing it.
    std::atomic<std::uint32_t> releases{0};
    std::atomic<int> sleepers{0};
};

// Constructs its object once and never destroys it: a listener thread may still be blocked in the
// hand-off while exit() runs on the main thread (a display lost, a signal), and must not find its
// lock and queue torn down under it. No allocation of its own.
template <class T>
class TImmortal {
public:
    TImmortal() { std::construct_at(reinterpret_cast<T*>(storage_)); }
    ~TImmortal() = default;  // leaves the object alone on purpose
    TImmortal(const TImmortal&) = delete;
    TImmortal& operator=(const TImmortal&) = delete;
    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

THandOff& HandOff() {
    static TImmortal<THandOff> handOff;
    return handOff.Get();
}

// Main thread: the last touch of `call`, then the wake-up of a queuing thread that sleeps.
void Release(THandOff& handOff, TQueuedCall& call) {
    call.released.store(true);
    handOff.releases.fetch_add(1);
    if (handOff.sleepers.load() > 0) handOff.releases.notify_all();
}

// Queuing thread: blocks until the main thread has released `call`.
void AwaitRelease(THandOff& handOff, TQueuedCall& call) {
    const auto released = [&] { return call.released.load(std::memory_order_acquire); };
    if (SpinUntil(released, kReleaseSpin)) return;
    for (;;) {
        const std::uint32_t seen = handOff.releases.load();
        if (released()) return;
        handOff.sleepers.fetch_add(1);
        // Tested again after counting as a sleeper: a release from now on sees the count.
        if (!call.released.load()) handOff.releases.wait(seen);
        handOff.sleepers.fetch_sub(1);
    }
}

// Main thread, under the lock: takes the whole queue.
TQueuedCall* TakeQueue(THandOff& handOff) {
    handOff.wakePending = false;
    TQueuedCall* batch = handOff.head;
    handOff.head = nullptr;
    handOff.tail = nullptr;
    handOff.count = 0;
    handOff.anyQueued.store(false, std::memory_order_relaxed);
    return batch;
}

// Posts a wake-up through `hook` outside the lock; a failed one lets the next call try again.
void PostWake(THandOff& handOff, const std::shared_ptr<const std::function<void()>>& hook) {
    if (!hook) return;
    try {
        (*hook)();
    } catch (...) {
        std::lock_guard lock(handOff.lock);
        handOff.wakePending = false;
    }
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

void RunOnMainThread(const std::function<void()>& call) {
    THandOff& handOff = HandOff();
    TQueuedCall queued;
    queued.call = &call;
    std::shared_ptr<const std::function<void()>> hook;
    bool notifyWaiter = false;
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
        if (handOff.wakeHook && !handOff.wakePending && !handOff.mainRunning) {
            handOff.wakePending = true;
            hook = handOff.wakeHook;
        }
        notifyWaiter = handOff.mainWaiting;
    }
    if (notifyWaiter) handOff.queued.notify_all();
    PostWake(handOff, hook);
    AwaitRelease(handOff, queued);
    if (queued.failure) std::rethrow_exception(queued.failure);
}

bool RunQueuedCalls() {
    THandOff& handOff = HandOff();
    if (!handOff.anyQueued.load(std::memory_order_acquire) &&
        handOff.announced.load(std::memory_order_acquire) == 0) {
        return false;
    }
    const auto start = SpinClock::now();
    bool ran = false;
    TQueuedCall* batch;
    {
        std::lock_guard lock(handOff.lock);
        handOff.mainRunning = true;
        batch = TakeQueue(handOff);
    }
    for (;;) {
        while (batch != nullptr) {
            // Taken before the release: from then on the queuing thread may return and end it.
            TQueuedCall* next = batch->next;
            try {
                (*batch->call)();
            } catch (...) {
                batch->failure = std::current_exception();
            }
            Release(handOff, *batch);
            batch = next;
            ran = true;
        }
        if (SpinClock::now() - start > kDeliveryBudget) break;
        const bool more = SpinUntil(
            [&] {
                return handOff.anyQueued.load(std::memory_order_acquire) ||
                       handOff.announced.load(std::memory_order_acquire) == 0;
            },
            kAnnouncedWait);
        if (!more || !handOff.anyQueued.load(std::memory_order_acquire)) break;
        std::lock_guard lock(handOff.lock);
        batch = TakeQueue(handOff);
    }
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(handOff.lock);
        handOff.mainRunning = false;
        // Calls queued meanwhile posted no wake-up, as this thread was looking for them.
        if (handOff.head != nullptr && handOff.wakeHook && !handOff.wakePending) {
            handOff.wakePending = true;
            hook = handOff.wakeHook;
        }
    }
    PostWake(handOff, hook);
    return ran;
}

void RunQueuedCallsUntil(const std::function<bool()>& finished) {
    THandOff& handOff = HandOff();
    for (;;) {
        RunQueuedCalls();
        std::unique_lock lock(handOff.lock);
        handOff.mainWaiting = true;
        handOff.queued.wait(lock, [&] { return handOff.head != nullptr || finished(); });
        handOff.mainWaiting = false;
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
