// The failures of the syslog receiver, each a class of its own with a fixed message text.
// Raised on the main thread by construction and activation of a server; the listener thread drops
// its own. ESocketError carries the platform's error number beside its condition's text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vestrel {

// The conditions that a socket error number can stand for; the text shown for each is fixed
// whatever number the platform uses for it.
enum class TSocketCondition {
    Unknown,  // a number none of the others covers: shown with an empty text
    Interrupted,
    BadFile,
    AccessDenied,
    BadAddress,
    InvalidArgument,
    TooManyOpenFiles,
    WouldBlock,
    InProgress,
    AlreadyInProgress,
    NotSocket,
    DestinationAddressRequired,
    MessageTooLong,
    ProtocolWrongType,
    BadProtocolOption,
    ProtocolNotSupported,
    SocketTypeNotSupported,
    OperationNotSupported,
    ProtocolFamilyNotSupported,
    AddressFamilyNotSupported,
    AddressInUse,
    AddressNotAvailable,
    NetworkDown,
    NetworkUnreachable,
    NetworkReset,
    ConnectionAborted,
    ConnectionReset,
    NoBufferSpace,
    AlreadyConnected,
    NotConnected,
    Shutdown,
    TooManyReferences,
    TimedOut,
    ConnectionRefused,
    Loop,
    NameTooLong,
    HostDown,
    HostUnreachable,
    NotEmpty,
    HostNotFound,
};

std::string_view SocketConditionText(TSocketCondition condition);

// Common base, so that a caller can catch every receiver failure at once.
class ENetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Socket Error # <number>" CR LF <condition text>.
class ESocketError : public ENetError {
public:
    ESocketError(int number, TSocketCondition condition);

    int LastError() const { return number_; }
    TSocketCondition Condition() const { return condition_; }

private:
    int number_;
    TSocketCondition condition_;
};

class ECouldNotBindSocket : public ENetError {
public:
    ECouldNotBindSocket();
};

class EInvalidSocket : public ENetError {
public:
    EInvalidSocket();
};

// Raised only by a socket layer that loads its library at run time (Windows Sockets).
class ESocketLibraryError : public ENetError {
public:
    // `systemText` is the operating system's text for the error code; empty when it gives none.
    ESocketLibraryError(std::string_view libraryFileName, std::string_view systemText);
};

// Raised only by a socket layer whose library reports a failure when started (Windows Sockets).
class EStackInitializationFailed : public ENetError {
public:
    EStackInitializationFailed();
};

class EThread : public ENetError {
public:
    explicit EThread(std::string_view systemText);
};

}  // namespace vestrel
