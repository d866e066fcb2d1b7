// The process-wide hand-off that runs a call on the main thread for another thread and blocks
// that thread until the call has run. Listener threads call RunOnMainThread; the main thread calls
// RunQueuedCalls and RunQueuedCallsUntil. A call's failure is rethrown to the thread that queued
// it. The hand-off's state lives as long as the process: a thread may still be blocked in it
// while the process exits.
#pragma once

#include <cstddef>
#include <functional>

namespace vestrel {

// Installed by the application; called on the queuing thread after a call is queued, to make the
// main thread run RunQueuedCalls soon (the window pokes its loop). A burst of calls queued before
// the main thread gets round to them posts a single wake-up, and a call queued while the main
// thread is running calls posts none. The hook should not throw: a failure counts as a wake-up
// not posted, and the call waits for the next one. An empty hook removes it; the main thread
// must then run the queue by itself.
void SetMainThreadWakeHook(std::function<void()> hook);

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
