// A UDP server: its bindings, its settings, activation and deactivation of its one listener
// thread, and the per-datagram operation that the listener calls. Main thread only, except the
// delivery itself (see ThreadedEvent). Activation throws the classes of socket_errors.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syslog/datagram_stream.h"
#include "syslog/socket_layer.h"

namespace vestrel {

class TUDPListenerThread;
class TUDPServer;

// One local address and port to listen on, and the sender of the datagram being delivered.
class TSocketHandle {
public:
    TSocketHandle() = default;
    ~TSocketHandle();
    TSocketHandle(const TSocketHandle&) = delete;
    TSocketHandle& operator=(const TSocketHandle&) = delete;

    std::string IP;          // empty: every local IPv4 address; after the bind, the bound address
    std::uint16_t Port = 0;  // after the bind, the bound port
    // Written by the listener before each delivery; valid only during it.
    std::string SenderIP;
    std::uint16_t SenderPort = 0;
    // When the datagram came (the system's receive time where it keeps one), which stamps its
    // event however long it waited to be handled. Written with the sender.
    std::chrono::system_clock::time_point ReceivedAt{};

    // From the socket's creation until it is closed.
    bool Allocated() const { return socket_ != socket_layer::kNoSocket; }
    socket_layer::TSocket Handle() const { return socket_; }

private:
    friend class TUDPServer;
    void AllocateSocket();
    void CloseSocket() noexcept;

    socket_layer::TSocket socket_ = socket_layer::kNoSocket;
};

// The bindings of a server, in the order they are listened to. A binding keeps its address for
// its whole life, so a reference to one stays valid as more are added.
class TSocketHandles {
public:
    static constexpr std::size_t kMaxCount = 64;

    // A new binding on the default port and every local address. Throws std::length_error
    // beyond kMaxCount, which is all one wait can serve.
    TSocketHandle& Add();
    std::size_t Count() const { return items_.size(); }
    TSocketHandle& operator[](std::size_t index) { return *items_[index]; }
    const TSocketHandle& operator[](std::size_t index) const { return *items_[index]; }

    std::uint16_t DefaultPort() const { return defaultPort_; }
    void SetDefaultPort(std::uint16_t port) { defaultPort_ = port; }

private:
    std::vector<std::unique_ptr<TSocketHandle>> items_;
    std::uint16_t defaultPort_ = 0;
};

// What the listener does while the main thread is stuck: a call handed to it has waited in the
// queue for TUDPListenerThread::kStallLimit without the main thread taking it up (a display that
// does not answer holds the main thread in the window system; a main thread busy with a call, a
// slow disk say, is not stuck). The listener then takes the datagrams that keep coming itself, on
// its own thread, and hands them to Datagram instead of leaving them to fill the socket's buffer,
// until the main thread takes that call up (Resumed). A delivery it was stuck on stays the main
// thread's and is run when it comes back. Watched only once the main thread has run a first call,
// so a slow start is no stall. Every member runs on the listener thread; whatever they throw is
// dropped.
struct TStallWatch {
    // A datagram taken while the main thread is stuck, its bytes valid for the call only, and
    // its arrival.
    std::function<void(std::string_view bytes, std::chrono::system_clock::time_point arrival)>
        Datagram;
    // The main thread has taken up the call it was stuck on.
    std::function<void()> Resumed;
    // Whether the program has been asked to end (a termination signal), which the main thread
    // then should be carrying out. Asked about every TUDPListenerThread::kStallSlice while the
    // main thread is stuck, and after every quiet wait, when a main thread that does not run a
    // call for kStallLimit is taken for stuck as well.
    std::function<bool()> EndRequested;
    // The program must end while the main thread is stuck: `pending` is the delivery it holds
    // (bytes and arrival; empty when it holds none). Expected not to return.
    std::function<void(std::string_view pending, std::chrono::system_clock::time_point arrival)>
        End;
};

// Receives datagrams on its bindings with one listener thread and hands each one to
// ReceiveDatagram, on the main thread unless ThreadedEvent is set.
//
// A class that overrides ReceiveDatagram deactivates in its own destructor, so that no delivery
// can reach it once it is partly gone. Deactivation must not be started from within a delivery
// of the same server: it waits for the listener, which waits for that delivery.
class TUDPServer {
public:
    using TUDPReadEvent =
        std::function<void(TUDPServer& Sender, TDatagramStream& AData, TSocketHandle& ABinding)>;

    static constexpr std::size_t kDefaultBufferSize = 8192;
    // What activation asks of the system for each binding's receive buffer: room for bursts of
    // many thousand short lines while the main thread is busy. The system may grant less, and
    // a smaller buffer only loses more of a burst, so a refusal is no failure.
    static constexpr int kReceiveBufferRequest = 8 * 1024 * 1024;

    TUDPServer();
    virtual ~TUDPServer();
    TUDPServer(const TUDPServer&) = delete;
    TUDPServer& operator=(const TUDPServer&) = delete;

    // True while a value written during loading is kept, or while the current binding's socket
    // is allocated.
    bool Active() const;
    // Writing the value Active reads does nothing. While loading, the value is only kept;
    // otherwise true activates and false deactivates. Activation throws ECouldNotBindSocket,
    // ESocketError, EInvalidSocket or EThread; after a failure before the listener has started,
    // Active reads false and sockets already created stay open until the server is destroyed.
    void SetActive(bool value);

    // The owner is being built: a value written to Active takes effect with Loaded.
    void BeginLoading();
    void Loaded();
    bool Loading() const { return loading_; }

    TSocketHandles& Bindings() { return bindings_; }
    const TSocketHandles& Bindings() const { return bindings_; }
    // The binding listened to first, while active.
    TSocketHandle* Binding() const { return current_.load(); }
    // The receive buffer the system granted the first binding's socket, in bytes; 0 while
    // inactive or when the system does not say.
    int GrantedReceiveBuffer() const;
    // How many datagrams the last deactivation found waiting in the sockets and delivered before
    // it closed them (a flood that keeps coming is read for a bounded while only).
    std::size_t DeliveredAtStop() const { return deliveredAtStop_; }

    std::uint16_t DefaultPort() const { return bindings_.DefaultPort(); }
    void SetDefaultPort(std::uint16_t port) { bindings_.SetDefaultPort(port); }
    // The largest datagram delivered; a longer one is dropped whole. Taken at activation.
    std::size_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(std::size_t size) { bufferSize_ = size; }

    // False: deliveries run on the main thread through the hand-off; true: on the listener
    // thread. Taken at activation.
    bool ThreadedEvent = false;
    // The broadcast option of every binding's socket, applied at activation.
    bool BroadcastEnabled = false;
    TUDPReadEvent OnUDPRead;
    // Taken at activation; without a Datagram the listener waits for the main thread however
    // long it takes, as it does for a threaded delivery.
    TStallWatch StallWatch;

protected:
    // One datagram. `AData` and `ABinding` are the listener's and valid only during the call.
    // Makes `ABinding` the current binding and raises OnUDPRead. Whatever it throws is dropped.
    virtual void ReceiveDatagram(TDatagramStream& AData, TSocketHandle& ABinding);

    void Deactivate();

private:
    friend class TUDPListenerThread;

    void Activate();

    // First member: the socket layer outlives every socket of the server.
    socket_layer::TSocketLayerUse socketLayer_;
    TSocketHandles bindings_;
    std::size_t bufferSize_ = kDefaultBufferSize;
    bool requestedActive_ = false;
    bool loading_ = false;
    // Atomic because a threaded delivery sets it on the listener thread.
    std::atomic<TSocketHandle*> current_{nullptr};
    std::unique_ptr<TUDPListenerThread> listener_;
    std::size_t deliveredAtStop_ = 0;
};

}  // namespace vestrel
