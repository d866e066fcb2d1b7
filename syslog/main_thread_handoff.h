// The process-wide hand-off that runs a call on the main thread for another thread and blocks
// that thread until the call has run. Listener threads call RunOnMainThread, or queue a
// TMainThreadCall and wait for it when they next need what it uses; the main thread calls
// RunQueuedCalls and RunQueuedCallsUntil. A call's failure is rethrown to the thread that queued
// it. The hand-off's state lives as long as the process: a thread may still be blocked in it
// while the process exits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>

namespace vestrel {

// Installed by the application; called on the queuing thread after a call is queued, to make the
// main thread run RunQueuedCalls soon (the window pokes its loop). A burst of calls queued before
// the main thread gets round to them posts a single wake-up, and a call queued while the main
// thread is running calls posts none. The hook should not throw: a failure counts as a wake-up
// not posted, and the call waits for the next one. An empty hook removes it; the main thread
// must then run the queue by itself.
void SetMainThreadWakeHook(std::function<void()> hook);

// One call handed to the main thread, owned by the thread that queues it, and queued again and
// again: a listener keeps one for its deliveries. Queue returns at once; the owner then must not
// touch what the call uses until Wait has returned. That lets a listener whose call the main
// thread must first wake up for go back to waiting for its socket, and learn of the call's end
// when its next datagram comes (by then the call has long run): one sleep a datagram instead of
// two. Owning thread only, except for the hand-off's own use.
class TMainThreadCall {
public:
    // Keeps a reference to `call`, which must outlive this object.
    explicit TMainThreadCall(const std::function<void()>& call) : call_(call) {}
    // Waits for a call still queued (dropping its failure): the main thread may be running it.
    ~TMainThreadCall();
    TMainThreadCall(const TMainThreadCall&) = delete;
    TMainThreadCall& operator=(const TMainThreadCall&) = delete;

    // Queues the call and wakes the main thread. Not while queued.
    void Queue();
    // Queued and not yet waited for.
    bool Pending() const noexcept { return pending_; }
    // The main thread was running calls, or another call was announced, when this one was queued:
    // its end comes within moments, without a wake-up of the main thread.
    bool InStream() const noexcept { return inStream_; }
    // The main thread has run it; Wait would return at once.
    bool HasRun() const noexcept { return released_.load(std::memory_order_acquire); }
    // The main thread has taken it up (it may still be running it): it is no longer waiting for
    // the main thread to come round to its calls.
    bool Taken() const noexcept { return taken_.load(std::memory_order_acquire); }
    // Blocks until the call has run; rethrows whatever it threw. Returns at once when not pending.
    void Wait();
    // As Wait, for at most `limit`: false when the call has not run by then (it stays queued,
    // and Wait or WaitFor must come again).
    bool WaitFor(std::chrono::milliseconds limit);

private:
    friend struct THandOffAccess;

    const std::function<void()>& call_;
    std::exception_ptr failure_;
    // Stored by the main thread as its last touch of this call: from then on the owner may go on,
    // whether it spins or sleeps.
    std::atomic<bool> released_{true};
    std::atomic<bool> taken_{true};
    TMainThreadCall* next_ = nullptr;  // in the queue, the call queued before it
    bool pending_ = false;
    bool inStream_ = false;
};

// Any thread but the main one. Queues `call`, wakes the main thread and blocks until the call has
// run there; rethrows whatever the call threw.
void RunOnMainThread(const std::function<void()>& call);

// Main thread. Runs the calls queued so far, in queue order, each outside the queue's lock; a
// call's failure is kept for the thread that queued it. Then, while a queuing thread has
// announced its next call (TCallAnnouncement), it waits a moment for that call and runs it too,
// so that a burst is carried out without a trip through the main loop per call; after a few
// milliseconds of that it returns all the same. Calls queued meanwhile without an announcement
// wait for the next run (they post a wake-up when this one ends), so that a steady stream cannot
// keep the main thread from its other work. Returns whether any call ran.
bool RunQueuedCalls();

// Main thread, while it waits for another thread to end. Runs queued calls as they come until
// `finished` returns true with nothing queued. `finished` is tested under the queue's lock, so it
// must take no lock; whoever makes it true calls WakeMainThreadWaiters afterwards.
void RunQueuedCallsUntil(const std::function<bool()>& finished);
void WakeMainThreadWaiters();

// Main thread: the number of calls queued and not yet taken.
std::size_t QueuedCallCount();

// Held by a queuing thread: Announce before it looks for its next call (a listener about to read
// a socket that the system reported readable), Withdraw when none came. While a call is
// announced, the main thread, done with the calls it has, waits a moment for it instead of going
// back to its loop: a listener that keeps finding datagrams keeps the main thread in its
// delivery loop, one that finds its socket empty lets it go at once. Owning thread only;
// withdraws when destroyed.
class TCallAnnouncement {
public:
    TCallAnnouncement() = default;
    ~TCallAnnouncement() { Withdraw(); }
    TCallAnnouncement(const TCallAnnouncement&) = delete;
    TCallAnnouncement& operator=(const TCallAnnouncement&) = delete;

    void Announce() noexcept;
    void Withdraw() noexcept;

private:
    bool announced_ = false;
};

}  // namespace vestrel
