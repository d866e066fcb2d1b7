// Windows Sockets 2 as the socket layer uses it: "WS2_32.DLL" loaded at run time and the entry
// points it needs, started with WSAStartup. One loaded instance serves the process while the
// socket layer's count is above zero; construction throws ESocketLibraryError or
// EStackInitializationFailed, destruction cleans up and unloads quietly.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

namespace vestrel::socket_layer {

class TWinsockLibrary {
public:
    // Loads `fileName` and resolves its entry points, then starts it asking for `version`.
    explicit TWinsockLibrary(const char* fileName, WORD version = MAKEWORD(2, 2));
    ~TWinsockLibrary();
    TWinsockLibrary(const TWinsockLibrary&) = delete;
    TWinsockLibrary& operator=(const TWinsockLibrary&) = delete;

    decltype(&::socket) socket = nullptr;
    decltype(&::bind) bind = nullptr;
    decltype(&::getsockname) getsockname = nullptr;
    decltype(&::setsockopt) setsockopt = nullptr;
    decltype(&::getsockopt) getsockopt = nullptr;
    decltype(&::ioctlsocket) ioctlsocket = nullptr;
    decltype(&::shutdown) shutdown = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
    decltype(&::recvfrom) recvfrom = nullptr;
    decltype(&::WSAEventSelect) WSAEventSelect = nullptr;
    decltype(&::WSAEnumNetworkEvents) WSAEnumNetworkEvents = nullptr;
    decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
    decltype(&::inet_addr) inet_addr = nullptr;

private:
    template <typename Function>
    void Resolve(Function& function, const char* name);

    HMODULE module_ = nullptr;
    decltype(&::WSAStartup) startup_ = nullptr;
    decltype(&::WSACleanup) cleanup_ = nullptr;
    bool started_ = false;
    std::string fileName_;
};

// The library of the running socket layer; valid while SocketLayerUseCount() is above zero.
TWinsockLibrary& Winsock();

// The system's text for a Win32 error code, without the line break it ends with; empty when the
// system has none.
std::string SystemErrorText(DWORD code);

}  // namespace vestrel::socket_layer
