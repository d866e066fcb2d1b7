/*
 * Takes a server from its configured bindings to a running listener thread and back. Activation
 * binds one socket per binding and passes them all to the listener, which then calls
 * ReceiveDatagram for each datagram. Deactivation lets that thread finish before any socket
 * closes. Throughout, current_ ties these steps together: it holds the binding last delivered
 * from, and its socket tells Active whether the server runs.
 */
#include "syslog/udp_server.h"

#include <stdexcept>

#include "syslog/udp_listener_thread.h"

namespace vestrel {

TSocketHandle::~TSocketHandle() { CloseSocket(); }

void TSocketHandle::AllocateSocket() { socket_ = socket_layer::CreateUdpSocket(); }

void TSocketHandle::CloseSocket() noexcept {
    if (!Allocated()) return;
    const socket_layer::TSocket socket = socket_;
    // Cleared before the close, so Allocated already reads false and a repeated call returns
    // early.
    socket_ = socket_layer::kNoSocket;
    socket_layer::ShutdownAndClose(socket);
}

TSocketHandle& TSocketHandles::Add() {
    if (items_.size() >= kMaxCount)
        throw std::length_error("A server listens on 64 bindings at most.");
    auto& binding = items_.emplace_back(std::make_unique<TSocketHandle>());
    binding->Port = defaultPort_;
    return *binding;
}

TUDPServer::TUDPServer() = default;

TUDPServer::~TUDPServer() {
    try {
        Deactivate();
    } catch (...) {
        // Nothing can be done about a failed wait at this point; the bindings close the sockets.
    }
}

bool TUDPServer::Active() const {
    if (requestedActive_) return true;
    const TSocketHandle* current = current_.load();
    return current != nullptr && current->Allocated();
}

void TUDPServer::SetActive(bool value) {
    // While loading, Active reads the kept value, so writing true and then false leaves nothing
    // requested.
    if (value == Active()) return;
    if (loading_) {
        requestedActive_ = value;
        return;
    }
    if (value) {
        Activate();
    } else {
        Deactivate();
    }
}

void TUDPServer::BeginLoading() { loading_ = true; }

void TUDPServer::Loaded() {
    loading_ = false;
    const bool requested = requestedActive_;
    // Active reads true while this is set, and SetActive(true) would then return without
    // activating.
    requestedActive_ = false;
    SetActive(requested);
}

int TUDPServer::GrantedReceiveBuffer() const {
    const TSocketHandle* current = current_.load();
    if (current == nullptr || !current->Allocated()) return 0;
    try {
        return socket_layer::GrantedReceiveBufferSize(current->Handle());
    } catch (const ESocketError&) {
        return 0;
    }
}

void TUDPServer::ReceiveDatagram(TDatagramStream& AData, TSocketHandle& ABinding) {
    // Stored before the event, so a handler that calls Binding gets the datagram's own binding.
    current_.store(&ABinding);
    if (OnUDPRead) OnUDPRead(*this, AData, ABinding);
}

void TUDPServer::Activate() {
    if (bindings_.Count() == 0) bindings_.Add();

    std::vector<TSocketHandle*> listened;
    listened.reserve(bindings_.Count());
    for (std::size_t i = 0; i < bindings_.Count(); ++i) {
        TSocketHandle& binding = bindings_[i];
        // Left open by an earlier activation that failed; binding again would collide with it.
        binding.CloseSocket();
        binding.AllocateSocket();
        socket_layer::RequestReceiveBufferSize(binding.Handle(), kReceiveBufferRequest);
        socket_layer::Bind(binding.Handle(), binding.IP, binding.Port);
        const socket_layer::TIPv4Endpoint bound = socket_layer::BoundEndpoint(binding.Handle());
        // The bound values replace the configured ones: port 0 becomes the port the system picked,
        // and a later activation asks for that one again.
        socket_layer::AssignDottedAddress(binding.IP, bound.Address);
        binding.Port = bound.Port;
        listened.push_back(&binding);
    }

    // Set before the thread starts, because a threaded delivery may store its own binding at once.
    current_.store(&bindings_[0]);
    try {
        listener_ = std::make_unique<TUDPListenerThread>(*this, std::move(listened), bufferSize_,
                                                         ThreadedEvent);
        listener_->Start();
    } catch (...) {
        listener_.reset();
        current_.store(nullptr);
        throw;
    }

    for (std::size_t i = 0; i < bindings_.Count(); ++i) {
        socket_layer::SetBroadcast(bindings_[i].Handle(), BroadcastEnabled);
    }
}

void TUDPServer::Deactivate() {
    if (listener_) {
        // Stop only sets flags and wakes the wait; End joins the thread and may itself deliver
        // what was left, so the count is final only after it.
        listener_->Stop();
        listener_->End();
        deliveredAtStop_ = listener_->DeliveredAtStop();
        listener_.reset();
    }
    // Only now: a socket closed while the listener could still wait on it or read it might be
    // replaced at once by another file under the same number.
    for (std::size_t i = 0; i < bindings_.Count(); ++i) bindings_[i].CloseSocket();
    current_.store(nullptr);
}

}  // namespace vestrel
