#include "syslog/main_thread_handoff.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vestrel {

namespace {

// Lives on the queuing thread's stack for as long as that thread is blocked in RunOnMainThread,
// which makes the queue an intrusive list that needs no allocation per call.
struct TQueuedCall {
    std::function<void()>* call = nullptr;
    std::exception_ptr failure;
    bool done = false;  // under the queue's lock
    std::condition_variable finished;
    TQueuedCall* next = nullptr;
};

struct THandOff {
    std::mutex lock;
    std::condition_variable queued;  // for RunQueuedCallsUntil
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
};

THandOff& HandOff() {
    static THandOff handOff;
    return handOff;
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
        if (handOff.wakeHook && !handOff.wakePending) {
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
    // A brief spin before sleeping would fit here, on an atomic twin of `done`; the sleep itself
    // stays under the lock, which keeps `queued` alive until the main thread has let go of it.
    {
        std::unique_lock lock(handOff.lock);
        queued.finished.wait(lock, [&] { return queued.done; });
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
    }
    if (batch == nullptr) return false;
    while (batch != nullptr) {
        // Taken before `done` is set: from then on the queuing thread may return and end `batch`.
        TQueuedCall* next = batch->next;
        try {
            (*batch->call)();
        } catch (...) {
            batch->failure = std::current_exception();
        }
        {
            std::lock_guard lock(handOff.lock);
            batch->done = true;
            batch->finished.notify_one();
        }
        batch = next;
    }
    return true;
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
