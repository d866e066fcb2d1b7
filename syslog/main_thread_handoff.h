// The process-wide hand-off that runs a call on the main thread for another thread and blocks
// that thread until the call has run. Listener threads call RunOnMainThread; the main thread calls
// RunQueuedCalls and RunQueuedCallsUntil. A call's failure is rethrown to the thread that queued
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace vestrel {

// Installed by the application; called on the queuing thread after a call is queued, to make the
// main thread run RunQueuedCalls soon (the window posts an event to its loop). A burst of calls
// queued before the main thread gets round to them posts a single wake-up. The hook should not
// throw: a failure counts as a wake-up not posted, and the call waits for the next one. An empty
// hook removes it; the main thread must then run the queue by itself.
void SetMainThreadWakeHook(std::function<void()> hook);

// Any thread but the main one. Queues `call`, wakes the main thread and blocks until the call has
// run there; rethrows whatever the call threw.
void RunOnMainThread(std::function<void()> call);

// Main thread. Runs the calls queued so far, in queue order, each outside the queue's lock; a
// call's failure is kept for the thread that queued it. Calls queued meanwhile wait for the next
// run, so a steady stream cannot keep the main thread from its other work. Returns whether any
// call ran.
bool RunQueuedCalls();

// Main thread, when its loop is about to sleep. Runs the calls queued so far; then, if a call
// ended less than `linger` ago, keeps running calls as they come (queuing threads post no wake-up
// meanwhile) until none has come for `linger`, or `budget` has passed, so that a stream of calls
// is not slowed by a sleep and a wake-up per call and the loop still gets to its other work.
void RunQueuedCallsLingering(std::chrono::microseconds linger, std::chrono::microseconds budget);

// Main thread, while it waits for another thread to end. Runs queued calls as they come until
// `finished` returns true with nothing queued. `finished` is tested under the queue's lock, so it
// must take no lock; whoever makes it true calls WakeMainThreadWaiters afterwards.
void RunQueuedCallsUntil(const std::function<bool()>& finished);
void WakeMainThreadWaiters();

// The number of calls queued and not yet taken by the main thread.
std::size_t QueuedCallCount();

}  // namespace vestrel
