// The one thread of an active UDP server: waits on all bindings at once, receives each datagram
// into its reusable buffer and delivers it. Created, started, stopped and ended by the server on
// the main thread; Start throws EThread. Nothing that goes wrong while it runs is reported.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "syslog/datagram_stream.h"
#include "syslog/main_thread_handoff.h"
#include "syslog/socket_layer.h"
#include "syslog/udp_server.h"

namespace vestrel {

class TSocketHandle;
class TUDPServer;

class TUDPListenerThread {
public:
    static constexpr std::chrono::milliseconds kWaitInterval{1000};
    // A delivery the main thread has not run for this long means it is stuck (TStallWatch).
    // Counted in slices of the listener's own waiting, so that a process stopped and continued
    // (SIGSTOP, a debugger) does not count its pause.
    static constexpr std::chrono::milliseconds kStallSlice{100};
    static constexpr int kStallSlices = 20;
    static constexpr std::chrono::milliseconds kStallLimit = kStallSlice * kStallSlices;

    // Created stopped: the thread runs from Start. Listens on the sockets of `bindings` as they
    // are now; they must stay allocated until the thread has ended. Throws ESocketError when the
    // wait cannot be prepared.
    TUDPListenerThread(TUDPServer& server, std::vector<TSocketHandle*> bindings,
                       std::size_t bufferSize, bool threadedEvent);
    // Stops and waits for the thread, without running queued calls: End comes first normally.
    ~TUDPListenerThread();
    TUDPListenerThread(const TUDPListenerThread&) = delete;
    TUDPListenerThread& operator=(const TUDPListenerThread&) = delete;

    void Start();
    // Any thread. Sets the stop flags and ends the current wait at once.
    void Stop();
    bool Stopped() const;
    // Main thread, after Stop: waits for the thread to end, running queued hand-off calls
    // meanwhile, so that a delivery the thread is blocked on is carried out, and so are those of
    // the datagrams that were waiting in the sockets when the stop came.
    void End();
    // After End: how many datagrams the thread read out after the stop and delivered.
    std::size_t DeliveredAtStop() const { return deliveredAtStop_; }

private:
    enum class TReceived {
        None,       // nothing was there (or nothing whole)
        Delivered,  // delivered, and the buffer is free again
        HandedOver  // queued for the main thread, which has yet to run it
    };

    void Run() noexcept;
    // After a stop: reads out, without waiting, what the sockets held when it came, and
    // delivers each datagram as usual: on the thread for a threaded server, else on the main
    // thread in End, once the thread has ended.
    void DeliverWaiting() noexcept;
    // Reads the sockets of readable_ in turn, a few rounds, until each runs dry or hands its
    // delivery over to a main thread that must first wake up, or until a stop.
    void ReadReadableSockets() noexcept;
    // Receives one datagram from bindings_[index] and delivers it.
    TReceived ReceiveFrom(std::size_t index) noexcept;
    // Waits for the delivery handed over, if any, to end; its failure is dropped. While the main
    // thread is stuck on it, serves the stall watch.
    void FinishDelivery() noexcept;
    // Waits for `call` to run, counting the listener's own slices of waiting while it is still
    // queued; after kStallSlices of them the main thread is stuck, and the stall watch is served
    // until the main thread takes the call up.
    void AwaitMainThread(TMainThreadCall& call) noexcept;
    // The main thread does not come round to `stuck`: datagrams go to the stall watch until it
    // takes it up or a stop comes.
    void ServeWhileStalled(TMainThreadCall& stuck) noexcept;
    // After a wait that found nothing to read: a delivery still not run, or an end requested
    // that the main thread does not carry out, is looked into as a stall.
    void WatchMainThread() noexcept;
    bool Watching() const { return stallWatched_ && static_cast<bool>(stallWatch_.Datagram); }

    TUDPServer& server_;
    std::vector<TSocketHandle*> bindings_;
    std::vector<socket_layer::TSocket> sockets_;  // bindings_' sockets, in the same order
    const bool threadedEvent_;
    TDatagramStream buffer_;
    TSocketHandle* delivering_ = nullptr;  // the binding of the datagram being delivered
    std::function<void()> deliver_;        // made once: no allocation per datagram
    TMainThreadCall delivery_{deliver_};   // deliver_ on the main thread
    std::vector<std::size_t> readable_;
    socket_layer::TWaitSet waitSet_;
    // Announced while datagrams come without a wait between them (a burst) and until a socket
    // runs dry, so that the main thread waits for the next delivery instead of going back to its
    // loop; a datagram after a quiet wait lets it go back at once.
    TCallAnnouncement announcement_;
    bool firstAfterWait_ = true;
    const TStallWatch stallWatch_;
    bool stallWatched_ = false;  // the main thread has run a first call
    // Runs nothing: a call that only the main thread's running can release, to see whether it
    // runs calls at all (at the start, and when an end is requested with nothing else pending).
    const std::function<void()> noCall_ = [] {};
    TMainThreadCall probe_{noCall_};
    std::vector<char> stallBuffer_;  // the buffer_ stays the stuck delivery's
    std::vector<std::size_t> stallReadable_;

    mutable std::mutex lock_;  // over stopped_ and terminated_ only
    bool stopped_ = true;
    bool terminated_ = false;
    std::atomic<bool> ended_{false};
    // Written by the thread before ended_, or by End after it.
    std::size_t deliveredAtStop_ = 0;
    bool stoppedInLoop_ = false;  // the thread ended on a stop, not on a failed wait
    bool deliverHere_ = false;    // End's read-out: deliveries run where it runs
    std::thread thread_;
};

}  // namespace vestrel
