#include "syslog/udp_listener_thread.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "syslog/main_thread_handoff.h"
#include "syslog/socket_errors.h"
#include "syslog/udp_server.h"

namespace vestrel {

namespace {

constexpr int kRoundsPerWait = 16;

std::vector<socket_layer::TSocket> SocketsOf(const std::vector<TSocketHandle*>& bindings) {
    std::vector<socket_layer::TSocket> sockets;
    sockets.reserve(bindings.size());
    for (const TSocketHandle* binding : bindings) sockets.push_back(binding->Handle());
    return sockets;
}

}  // namespace

TUDPListenerThread::TUDPListenerThread(TUDPServer& server, std::vector<TSocketHandle*> bindings,
                                       std::size_t bufferSize, bool threadedEvent)
    : server_(server),
      bindings_(std::move(bindings)),
      sockets_(SocketsOf(bindings_)),
      threadedEvent_(threadedEvent),
      buffer_(bufferSize),
      deliver_([this] { server_.ReceiveDatagram(buffer_, *delivering_); }),
      waitSet_(sockets_),
      stallWatch_(server.StallWatch) {
    readable_.reserve(sockets_.size());
}

TUDPListenerThread::~TUDPListenerThread() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

void TUDPListenerThread::DeliverWaiting() noexcept {
    // The buffer is the last delivery's until it has run.
    FinishDelivery();
    // What each socket holds at the stop, taken for all of them before any is read: a budget
    // that lets a flood that keeps coming hold the end for a bounded while only.
    std::vector<std::size_t> budgets;
    try {
        budgets.reserve(sockets_.size());
    } catch (...) {
        return;  // out of memory: the datagrams go with the sockets
    }
    for (const socket_layer::TSocket socket : sockets_) {
        budgets.push_back(socket_layer::WaitingCost(socket));
    }
    // Read on as in a burst: each delivery ends before the next datagram is read.
    firstAfterWait_ = false;
    for (std::size_t index = 0; index < sockets_.size(); ++index) {
        std::size_t& budget = budgets[index];
        while (budget > 0 && socket_layer::DatagramWaiting(sockets_[index])) {
            const TReceived received = ReceiveFrom(index);
            const std::size_t cost =
                socket_layer::DatagramCost(received == TReceived::None ? 0 : buffer_.Size());
            budget -= std::min(budget, cost);
            if (received != TReceived::None) ++deliveredAtStop_;
        }
    }
    announcement_.Withdraw();
    FinishDelivery();
}

void TUDPListenerThread::Start() {
    {
        std::lock_guard lock(lock_);
        stopped_ = false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& failure) {
        {
            std::lock_guard lock(lock_);
            stopped_ = true;
        }
        throw EThread(failure.code().message());
    }
}

void TUDPListenerThread::Stop() {
    {
        std::lock_guard lock(lock_);
        if (!stopped_ && !terminated_) {
            terminated_ = true;
            stopped_ = true;
        }
    }
    waitSet_.Wake();
}

bool TUDPListenerThread::Stopped() const {
    std::lock_guard lock(lock_);
    return stopped_ || terminated_;
}

void TUDPListenerThread::End() {
    if (!thread_.joinable()) return;
    RunQueuedCallsUntil([this] { return ended_.load(); });
    thread_.join();
    // Here, with the thread gone and its buffer free: a delivery then costs the main thread no
    // hand-off and no wake-up of another thread, which on a busy machine is most of its price.
    if (!threadedEvent_ && stoppedInLoop_) {
        deliverHere_ = true;
        DeliverWaiting();
    }
}

void TUDPListenerThread::Run() noexcept {
    // The stall watch begins once the main thread has run a call: this one, at the latest.
    if (stallWatch_.Datagram && !threadedEvent_) probe_.Queue();
    try {
        while (!Stopped()) {
            waitSet_.Wait(kWaitInterval, readable_);
            if (readable_.empty()) WatchMainThread();
            // A delivery handed over before the wait holds the buffer until it has run. At a
            // trickle it has run long before the next datagram comes; if it has not, datagrams
            // are coming faster than the main thread takes them: a burst, read on as one, which
            // keeps the main thread at its deliveries instead of waking it for each.
            firstAfterWait_ = readable_.empty() || !delivery_.Pending() || delivery_.HasRun();
            ReadReadableSockets();
            if (Stopped()) announcement_.Withdraw();
        }
        // A threaded server's deliveries run on this thread, the others' where End runs.
        if (threadedEvent_) DeliverWaiting();
        stoppedInLoop_ = true;
    } catch (...) {
        // The wait itself failed: reception ends here, and the server reads active until it is
        // deactivated.
    }
    announcement_.Withdraw();
    FinishDelivery();
    try {
        probe_.Wait();
    } catch (...) {
    }
    ended_.store(true);
    WakeMainThreadWaiters();
}

void TUDPListenerThread::ReadReadableSockets() noexcept {
    // A socket that has just given a datagram is read again before the next wait: under load
    // that saves a wait per datagram. Each round reads every such socket once, in turn, and the
    // wait comes back after a few rounds, so that a busy binding never keeps the others waiting
    // for long.
    for (int round = 0; round < kRoundsPerWait && !readable_.empty(); ++round) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < readable_.size(); ++i) {
            // The buffer is the last delivery's until it has run; a stop that came during it
            // leaves the other sockets unread.
            FinishDelivery();
            if (Stopped()) {
                readable_.clear();
                return;
            }
            const std::size_t index = readable_[i];
            switch (ReceiveFrom(index)) {
                case TReceived::None:
                    break;
                case TReceived::Delivered:
                    readable_[kept++] = index;
                    break;
                case TReceived::HandedOver:
                    // Left to the next wait, which ends at once if the socket has more: a lone
                    // datagram most likely ran it dry.
                    break;
            }
        }
        readable_.resize(kept);
    }
}

TUDPListenerThread::TReceived TUDPListenerThread::ReceiveFrom(std::size_t index) noexcept {
    TSocketHandle& binding = *bindings_[index];
    std::size_t length = 0;
    socket_layer::TIPv4Endpoint sender;
    std::chrono::system_clock::time_point arrival;
    if (!socket_layer::ReceiveDatagram(sockets_[index], {buffer_.Buffer(), buffer_.Capacity()},
                                       length, sender, arrival)) {
        // Run dry, most likely: the next datagram will take a wait.
        announcement_.Withdraw();
        return TReceived::None;
    }
    // A datagram found by reading again, not after a wait, says a burst is going on: more are
    // likely to follow at once. Deliveries on this thread leave the main thread alone.
    if (!firstAfterWait_ && !threadedEvent_ && !deliverHere_) announcement_.Announce();
    const bool afterWait = std::exchange(firstAfterWait_, false);
    buffer_.Received(length);
    try {
        socket_layer::AssignDottedAddress(binding.SenderIP, sender.Address);
        binding.SenderPort = sender.Port;
        binding.ReceivedAt = arrival;
        delivering_ = &binding;
        if (threadedEvent_ || deliverHere_) {
            deliver_();
            return TReceived::Delivered;
        }
        delivery_.Queue();
        // A datagram on its own, for a main thread that must first wake up: its end is a long
        // way off next to a sleep, and the next datagram is further off still. The thread waits
        // for its socket and collects the end when the next datagram needs the buffer. In a
        // stream the end comes within moments and the next datagram is likely already there.
        if (afterWait && !delivery_.InStream()) return TReceived::HandedOver;
    } catch (...) {
        // A failed delivery loses this one datagram and nothing else.
    }
    FinishDelivery();
    return TReceived::Delivered;
}

void TUDPListenerThread::FinishDelivery() noexcept {
    if (!delivery_.Pending()) return;
    if (Watching()) {
        AwaitMainThread(delivery_);
    } else {
        try {
            delivery_.Wait();
        } catch (...) {
            // A failed delivery loses this one datagram and nothing else.
        }
    }
    stallWatched_ = true;
}

void TUDPListenerThread::AwaitMainThread(TMainThreadCall& call) noexcept {
    for (int slices = 0;;) {
        try {
            if (call.WaitFor(kStallSlice)) return;
        } catch (...) {
            return;  // a failed delivery loses this one datagram and nothing else
        }
        // A call the main thread has taken up is running: the main thread is busy with it (a
        // slow disk), not stuck elsewhere, and the datagrams wait for it as usual.
        if (call.Taken()) {
            slices = 0;
        } else if (++slices == kStallSlices) {
            ServeWhileStalled(call);
            slices = 0;
        }
    }
}

void TUDPListenerThread::ServeWhileStalled(TMainThreadCall& stuck) noexcept {
    // Nothing more of ours is coming for the main thread to wait for.
    announcement_.Withdraw();
    if (stallBuffer_.empty()) {
        try {
            stallBuffer_.resize(buffer_.Capacity());
            stallReadable_.reserve(sockets_.size());
        } catch (...) {
            return;  // no memory for it: the listener waits as it always did
        }
    }
    while (!stuck.Taken() && !Stopped()) {
        try {
            waitSet_.Wait(kStallSlice, stallReadable_);
        } catch (...) {
            stallReadable_.clear();
        }
        for (const std::size_t index : stallReadable_) {
            // A few rounds a socket, then the main thread and the other sockets are looked at.
            for (int round = 0; round < 64 && !stuck.Taken(); ++round) {
                std::size_t length = 0;
                socket_layer::TIPv4Endpoint sender;
                std::chrono::system_clock::time_point arrival;
                if (!socket_layer::ReceiveDatagram(sockets_[index], stallBuffer_, length, sender,
                                                   arrival)) {
                    break;
                }
                try {
                    stallWatch_.Datagram({stallBuffer_.data(), length}, arrival);
                } catch (...) {
                    // Lost, as a failed delivery is.
                }
            }
        }
        try {
            if (!stuck.Taken() && stallWatch_.EndRequested && stallWatch_.End &&
                stallWatch_.EndRequested()) {
                // The delivery's buffer and binding are only read here, as the main thread does.
                if (&stuck == &delivery_) {
                    stallWatch_.End(buffer_.Bytes(), delivering_->ReceivedAt);
                } else {
                    stallWatch_.End({}, {});
                }
            }
        } catch (...) {
        }
    }
    if (stallWatch_.Resumed) {
        try {
            stallWatch_.Resumed();
        } catch (...) {
        }
    }
}

void TUDPListenerThread::WatchMainThread() noexcept {
    if (!stallWatch_.Datagram || threadedEvent_ || Stopped()) return;
    if (probe_.Pending()) {
        if (!probe_.HasRun()) return;  // the start's probe, still waiting for the main loop
        try {
            probe_.Wait();
        } catch (...) {
        }
        stallWatched_ = true;
    }
    if (!stallWatched_) return;
    if (delivery_.Pending()) {
        // Handed over before the wait and still not run a whole wait later.
        FinishDelivery();
        return;
    }
    try {
        if (!stallWatch_.EndRequested || !stallWatch_.EndRequested()) return;
        probe_.Queue();
    } catch (...) {
        return;
    }
    AwaitMainThread(probe_);
}

}  // namespace vestrel
