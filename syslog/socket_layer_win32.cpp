// Windows Sockets 2, loaded at run time from "WS2_32.DLL". A SOCKET is the socket; the Windows
// Sockets error number is the number shown. The listener's wait is one event shared by all
// sockets (WSAEventSelect) beside a wake-up event of its own, so a stop ends the wait at once and
// never has to close a socket under a waiting thread.
#include <winsock2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "syslog/socket_layer.h"
#include "syslog/winsock_library.h"

namespace vestrel::socket_layer {

namespace {

constexpr const char* kLibraryFileName = "WS2_32.DLL";

// Created when the count rises from zero and destroyed when it falls back, both under the
// count's lock; the listener thread reads it only while a server, and so the count, holds it.
std::optional<TWinsockLibrary>& Loaded() {
    // Empty until StartSocketLibrary fills it and empty again after ReleaseSocketLibrary, so the
    // DLL stays loaded just between those two calls.
    static std::optional<TWinsockLibrary> library;
    return library;
}

SOCKET Sock(TSocket socket) { return static_cast<SOCKET>(socket); }

[[noreturn]] void ThrowLastError() { throw SocketError(LastError()); }

struct TWsaCondition {
    int error;
    TSocketCondition condition;
};

// ConditionOf searches this table from the top. A number that is not listed, such as a plain
// Windows error left by a failed CreateEventW, comes out as Unknown.
constexpr TWsaCondition kWsaConditions[] = {
    {WSAEINTR, TSocketCondition::Interrupted},
    {WSAEBADF, TSocketCondition::BadFile},
    {WSAEACCES, TSocketCondition::AccessDenied},
    {WSAEFAULT, TSocketCondition::BadAddress},
    {WSAEINVAL, TSocketCondition::InvalidArgument},
    {WSAEMFILE, TSocketCondition::TooManyOpenFiles},
    {WSAEWOULDBLOCK, TSocketCondition::WouldBlock},
    {WSAEINPROGRESS, TSocketCondition::InProgress},
    {WSAEALREADY, TSocketCondition::AlreadyInProgress},
    {WSAENOTSOCK, TSocketCondition::NotSocket},
    {WSAEDESTADDRREQ, TSocketCondition::DestinationAddressRequired},
    {WSAEMSGSIZE, TSocketCondition::MessageTooLong},
    {WSAEPROTOTYPE, TSocketCondition::ProtocolWrongType},
    {WSAENOPROTOOPT, TSocketCondition::BadProtocolOption},
    {WSAEPROTONOSUPPORT, TSocketCondition::ProtocolNotSupported},
    {WSAESOCKTNOSUPPORT, TSocketCondition::SocketTypeNotSupported},
    {WSAEOPNOTSUPP, TSocketCondition::OperationNotSupported},
    {WSAEPFNOSUPPORT, TSocketCondition::ProtocolFamilyNotSupported},
    {WSAEAFNOSUPPORT, TSocketCondition::AddressFamilyNotSupported},
    {WSAEADDRINUSE, TSocketCondition::AddressInUse},
    {WSAEADDRNOTAVAIL, TSocketCondition::AddressNotAvailable},
    {WSAENETDOWN, TSocketCondition::NetworkDown},
    {WSAENETUNREACH, TSocketCondition::NetworkUnreachable},
    {WSAENETRESET, TSocketCondition::NetworkReset},
    {WSAECONNABORTED, TSocketCondition::ConnectionAborted},
    {WSAECONNRESET, TSocketCondition::ConnectionReset},
    {WSAENOBUFS, TSocketCondition::NoBufferSpace},
    {WSAEISCONN, TSocketCondition::AlreadyConnected},
    {WSAENOTCONN, TSocketCondition::NotConnected},
    {WSAESHUTDOWN, TSocketCondition::Shutdown},
    {WSAETOOMANYREFS, TSocketCondition::TooManyReferences},
    {WSAETIMEDOUT, TSocketCondition::TimedOut},
    {WSAECONNREFUSED, TSocketCondition::ConnectionRefused},
    {WSAELOOP, TSocketCondition::Loop},
    {WSAENAMETOOLONG, TSocketCondition::NameTooLong},
    {WSAEHOSTDOWN, TSocketCondition::HostDown},
    {WSAEHOSTUNREACH, TSocketCondition::HostUnreachable},
    {WSAENOTEMPTY, TSocketCondition::NotEmpty},
    {WSAHOST_NOT_FOUND, TSocketCondition::HostNotFound},
};

}  // namespace

// Returns the system's text for an error code without its closing line break, or an empty string
// when Windows has none, so callers can put the result into an exception unchecked.
std::string SystemErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return {};
    // The buffer was allocated by FormatMessageA and must go back through LocalFree; the owner
    // frees it even when building the string throws.
    const std::unique_ptr<char, decltype(&LocalFree)> owned(text, &LocalFree);
    std::string result(text, length);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}

// Stores one export in a typed pointer. The constructor calls this, and a throw there means the
// destructor will not run, so a missing name has to release the module here.
template <typename Function>
void TWinsockLibrary::Resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    if (function == nullptr) {
        // Read before FreeLibrary, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        FreeLibrary(module_);
        module_ = nullptr;
        throw ESocketLibraryError(fileName_, SystemErrorText(error));
    }
}

// Loads the DLL, resolves the entry points and then starts Winsock, in that order, because
// WSAStartup is itself called through a resolved pointer. A failure at any step throws with the
// module released.
TWinsockLibrary::TWinsockLibrary(const char* fileName, WORD version) : fileName_(fileName) {
    module_ = LoadLibraryA(fileName);
    if (module_ == nullptr) throw ESocketLibraryError(fileName_, SystemErrorText(GetLastError()));
    Resolve(startup_, "WSAStartup");
    Resolve(cleanup_, "WSACleanup");
    Resolve(socket, "socket");
    Resolve(bind, "bind");
    Resolve(getsockname, "getsockname");
    Resolve(setsockopt, "setsockopt");
    Resolve(getsockopt, "getsockopt");
    Resolve(ioctlsocket, "ioctlsocket");
    Resolve(shutdown, "shutdown");
    Resolve(closesocket, "closesocket");
    Resolve(recvfrom, "recvfrom");
    Resolve(WSAEventSelect, "WSAEventSelect");
    Resolve(WSAEnumNetworkEvents, "WSAEnumNetworkEvents");
    Resolve(WSAGetLastError, "WSAGetLastError");
    Resolve(inet_addr, "inet_addr");
    WSADATA data{};
    // WSAStartup returns its error directly, and a failed start must not be paired with
    // WSACleanup, so only the module is released.
    if (startup_(version, &data) != 0) {
        FreeLibrary(module_);
        module_ = nullptr;
        throw EStackInitializationFailed();
    }
    started_ = true;
}

// WSACleanup has to come first: cleanup_ points into the DLL and must not be called once the
// module may be unloaded.
TWinsockLibrary::~TWinsockLibrary() {
    if (started_) cleanup_();
    if (module_ != nullptr) FreeLibrary(module_);
}

// Valid only between StartSocketLibrary and ReleaseSocketLibrary; outside that span the optional
// is empty and dereferencing it is undefined. The same holds for the functions below that call it,
// LastError included.
TWinsockLibrary& Winsock() { return *Loaded(); }

void StartSocketLibrary() { Loaded().emplace(kLibraryFileName); }
void ReleaseSocketLibrary() noexcept { Loaded().reset(); }

TSocket CreateUdpSocket() {
    const SOCKET socket = Winsock().socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) throw EInvalidSocket();
    // The listener must never block outside its wait, even on a stale readable report.
    u_long nonBlocking = 1;
    Winsock().ioctlsocket(socket, FIONBIO, &nonBlocking);
    return static_cast<TSocket>(socket);
}

// Binds to an IPv4 address given as text, or to all local interfaces when ip is empty. An address
// already in use has an exception of its own; other failures carry the Windows Sockets number.
void Bind(TSocket socket, std::string_view ip, std::uint16_t port) {
    TWinsockLibrary& ws = Winsock();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Swaps the two bytes into network order, which suits the little-endian machines Windows runs
    // on: 8080 is 0x1F90 and is stored as 0x901F.
    address.sin_port = static_cast<u_short>((port >> 8) | ((port & 0xFF) << 8));
    if (ip.empty()) {
        address.sin_addr.s_addr = INADDR_ANY;
    } else {
        // inet_addr needs a terminating zero, which a string_view does not promise.
        const std::string text(ip);
        const unsigned long parsed = ws.inet_addr(text.c_str());
        // inet_addr also takes "255.255.255.255", which is INADDR_NONE; nothing binds to it.
        if (parsed == INADDR_NONE) throw SocketError(WSAEINVAL);
        address.sin_addr.s_addr = parsed;
    }
    if (ws.bind(Sock(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = LastError();
        if (error == WSAEADDRINUSE) throw ECouldNotBindSocket();
        throw SocketError(error);
    }
}

TIPv4Endpoint BoundEndpoint(TSocket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (Winsock().getsockname(Sock(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ThrowLastError();
    }
    TIPv4Endpoint endpoint;
    std::memcpy(endpoint.Address.data(), &address.sin_addr.s_addr, 4);
    const auto* port = reinterpret_cast<const unsigned char*>(&address.sin_port);
    // The first byte is the high one whatever the machine's order: 0x1F and 0x90 give 31 * 256 +
    // 144 = 8080.
    endpoint.Port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);
    return endpoint;
}

void SetBroadcast(TSocket socket, bool enabled) {
    const BOOL value = enabled ? TRUE : FALSE;
    if (Winsock().setsockopt(Sock(socket), SOL_SOCKET, SO_BROADCAST,
                             reinterpret_cast<const char*>(&value), sizeof value) != 0) {
        ThrowLastError();
    }
}

// The result tells only whether the request was accepted; ReceiveBufferSize reads back the size in
// force.
bool RequestReceiveBufferSize(TSocket socket, int bytes) noexcept {
    return Winsock().setsockopt(Sock(socket), SOL_SOCKET, SO_RCVBUF,
                                reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

int ReceiveBufferSize(TSocket socket) {
    int bytes = 0;
    int length = sizeof bytes;
    if (Winsock().getsockopt(Sock(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes),
                             &length) != 0) {
        ThrowLastError();
    }
    return bytes;
}

int GrantedReceiveBufferSize(TSocket socket) { return ReceiveBufferSize(socket); }

std::size_t WaitingCost(TSocket socket) noexcept {
    // Windows tells the bytes of every datagram waiting (FIONREAD); Wine only those of the first,
    // and either may hold more than the buffer size it reports. The larger of the two, then.
    TWinsockLibrary& ws = Winsock();
    u_long waiting = 0;
    if (ws.ioctlsocket(Sock(socket), FIONREAD, &waiting) != 0) waiting = 0;
    int buffer = 0;
    int length = sizeof buffer;
    if (ws.getsockopt(Sock(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&buffer),
                      &length) != 0 ||
        buffer < 0) {
        buffer = 0;
    }
    return std::max<std::size_t>(waiting, static_cast<std::size_t>(buffer));
}

std::size_t DatagramCost(std::size_t length) noexcept {
    // Windows counts a datagram's bytes; an empty one still counts, so that a budget always ends.
    return length + 1;
}

bool DatagramWaiting(TSocket socket) noexcept {
    // A look at the next datagram, one byte of it: a longer one reports WSAEMSGSIZE, an ICMP
    // report of an earlier send WSAECONNRESET; an empty queue fails otherwise.
    char byte = 0;
    sockaddr_in from{};
    int fromLength = sizeof from;
    TWinsockLibrary& ws = Winsock();
    if (ws.recvfrom(Sock(socket), &byte, 1, MSG_PEEK, reinterpret_cast<sockaddr*>(&from),
                    &fromLength) != SOCKET_ERROR) {
        return true;
    }
    const int error = ws.WSAGetLastError();
    return error == WSAEMSGSIZE || error == WSAECONNRESET;
}

void ShutdownAndClose(TSocket socket) noexcept {
    TWinsockLibrary& ws = Winsock();
    ws.shutdown(Sock(socket), SD_SEND);
    ws.closesocket(Sock(socket));
}

bool ReceiveDatagram(TSocket socket, std::span<char> buffer, std::size_t& length,
                     TIPv4Endpoint& sender,
                     std::chrono::system_clock::time_point& arrival) noexcept {
    sockaddr_in from{};
    int fromLength = sizeof from;
    // A datagram longer than the buffer fails with WSAEMSGSIZE and is gone whole; an ICMP report
    // of an earlier send shows up as WSAECONNRESET. Both lose nothing but that one receive.
    const int received =
        Winsock().recvfrom(Sock(socket), buffer.data(), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) return false;
    // Windows Sockets keeps no receive time of its own: the moment the listener took it.
    arrival = std::chrono::system_clock::now();
    length = static_cast<std::size_t>(received);
    std::memcpy(sender.Address.data(), &from.sin_addr.s_addr, 4);
    const auto* port = reinterpret_cast<const unsigned char*>(&from.sin_port);
    sender.Port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);
    return true;
}

// The number belongs to the calling thread and a later Winsock call can replace it, so read it
// straight after the failure.
int LastError() noexcept { return Winsock().WSAGetLastError(); }

TSocketCondition ConditionOf(int error) noexcept {
    for (const TWsaCondition& entry : kWsaConditions) {
        if (entry.error == error) return entry.condition;
    }
    return TSocketCondition::Unknown;
}

// Owns the two event handles but not the sockets, which it never closes. A socket's position in
// the vector is the index that Wait reports.
struct TWaitSet::TImpl {
    std::vector<SOCKET> sockets;
    HANDLE network = nullptr;  // manual reset: set by Windows Sockets for any of the sockets
    HANDLE wake = nullptr;     // auto reset: a wake-up before the wait is kept for it

    // The checks matter when the constructor throws because an event could not be created; impl_
    // is already built then and is destroyed with whichever handle exists.
    ~TImpl() {
        if (network != nullptr) CloseHandle(network);
        if (wake != nullptr) CloseHandle(wake);
    }
};

TWaitSet::TWaitSet(std::span<const TSocket> sockets) : impl_(std::make_unique<TImpl>()) {
    impl_->network = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (impl_->network == nullptr || impl_->wake == nullptr) {
        throw SocketError(static_cast<int>(GetLastError()));
    }
    impl_->sockets.reserve(sockets.size());
    for (TSocket socket : sockets) {
        impl_->sockets.push_back(Sock(socket));
        if (Winsock().WSAEventSelect(Sock(socket), impl_->network, FD_READ) != 0) {
            ThrowLastError();
        }
    }
}

TWaitSet::~TWaitSet() = default;

// Several calls before a wait merge into one wake-up, as the event is either set or not.
void TWaitSet::Wake() noexcept { SetEvent(impl_->wake); }

// Waits for a wake-up, network activity or the timeout, and fills readable with socket indexes in
// ascending order. A wake-up and a timeout both leave it empty, so the caller cannot tell them
// apart from the result.
void TWaitSet::Wait(std::chrono::milliseconds timeout, std::vector<std::size_t>& readable) {
    readable.clear();
    // The order sets the priority: when both events are set, the lower index is reported, so a
    // wake-up wins. The network event is manual reset and stays set for the next wait.
    const HANDLE handles[] = {impl_->wake, impl_->network};
    const DWORD result =
        WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeout.count()));
    if (result == WAIT_FAILED) throw SocketError(static_cast<int>(GetLastError()));
    if (result != WAIT_OBJECT_0 + 1) return;  // woken or timed out
    // Reset before reading the records: a datagram that comes after this sets the event again.
    ResetEvent(impl_->network);
    TWinsockLibrary& ws = Winsock();
    for (std::size_t i = 0; i < impl_->sockets.size(); ++i) {
        // The call below returns and clears this socket's records. Its event argument is null
        // because passing the shared event would reset it once per socket and could lose the
        // signal of a datagram that reached a socket already checked.
        WSANETWORKEVENTS events{};
        // A socket closed by a stop fails here and is simply not readable.
        if (ws.WSAEnumNetworkEvents(impl_->sockets[i], nullptr, &events) != 0) continue;
        if ((events.lNetworkEvents & FD_READ) != 0) readable.push_back(i);
    }
}

}  // namespace vestrel::socket_layer
