/*
 * Turns the parameters of each receiver failure into its finished message. Every constructor
 * passes a complete text to ENetError, which hands it to std::runtime_error, so what() does no
 * formatting later. The two messages with several parts are put together by helpers in the unnamed
 * namespace, and a socket error's text comes from the condition table. Only ESocketError also
 * keeps its parameters for the catcher to read.
 */
#include "syslog/socket_errors.h"

namespace vestrel {

// The views point at string literals, so they stay valid for the whole process and callers may
// keep them without copying.
std::string_view SocketConditionText(TSocketCondition condition) {
    using C = TSocketCondition;
    // There is no default case, so a compiler that checks switches over enumerations can report a
    // condition added to the enum without a text here.
    switch (condition) {
        case C::Unknown:
            return "";
        case C::Interrupted:
            return "Interrupted system call.";
        case C::BadFile:
            return "Bad file number.";
        case C::AccessDenied:
            return "Access denied.";
        case C::BadAddress:
            return "Bad address.";
        case C::InvalidArgument:
            return "Invalid argument.";
        case C::TooManyOpenFiles:
            return "Too many open files.";
        case C::WouldBlock:
            return "Operation would block. ";
        case C::InProgress:
            return "Operation now in progress.";
        case C::AlreadyInProgress:
            return "Operation already in progress.";
        case C::NotSocket:
            return "Socket operation on non-socket.";
        case C::DestinationAddressRequired:
            return "Destination address required.";
        case C::MessageTooLong:
            return "Message too long.";
        case C::ProtocolWrongType:
            return "Protocol wrong type for socket.";
        case C::BadProtocolOption:
            return "Bad protocol option.";
        case C::ProtocolNotSupported:
            return "Protocol not supported.";
        case C::SocketTypeNotSupported:
            return "Socket type not supported.";
        case C::OperationNotSupported:
            return "Operation not supported on socket.";
        case C::ProtocolFamilyNotSupported:
            return "Protocol family not supported.";
        case C::AddressFamilyNotSupported:
            return "Address family not supported by protocol family.";
        case C::AddressInUse:
            return "Address already in use.";
        case C::AddressNotAvailable:
            return "Cannot assign requested address.";
        case C::NetworkDown:
            return "Network is down.";
        case C::NetworkUnreachable:
            return "Network is unreachable.";
        case C::NetworkReset:
            return "Net dropped connection or reset.";
        case C::ConnectionAborted:
            return "Software caused connection abort.";
        case C::ConnectionReset:
            return "Connection reset by peer.";
        case C::NoBufferSpace:
            return "No buffer space available.";
        case C::AlreadyConnected:
            return "Socket is already connected.";
        case C::NotConnected:
            return "Socket is not connected.";
        case C::Shutdown:
            return "Cannot send or receive after socket is closed.";
        case C::TooManyReferences:
            return "Too many references, cannot splice.";
        case C::TimedOut:
            return "Connection timed out.";
        case C::ConnectionRefused:
            return "Connection refused.";
        case C::Loop:
            return "Too many levels of symbolic links.";
        case C::NameTooLong:
            return "File name too long.";
        case C::HostDown:
            return "Host is down.";
        case C::HostUnreachable:
            return "No route to host.";
        case C::NotEmpty:
            return "Directory not empty";
        case C::HostNotFound:
            return "Host not found.";
    }
    // Reached only by a value outside the named conditions, such as a cast integer; it then reads
    // like Unknown instead of running off the end of the function.
    return "";
}

namespace {

// For example, number 98 with AddressInUse gives "Socket Error # 98", CR LF, "Address already in
// use."; with Unknown the message ends right after the CR LF.
std::string SocketErrorMessage(int number, TSocketCondition condition) {
    std::string message = "Socket Error # " + std::to_string(number) + "\r\n";
    message += SocketConditionText(condition);
    return message;
}

std::string LibraryErrorMessage(std::string_view libraryFileName, std::string_view systemText) {
    std::string message = "Error on loading Winsock2 library (";
    message += libraryFileName;
    message += ")";
    // The colon comes only with a system text: "x.dll" and "Not found" give "(x.dll): Not found",
    // while an empty text leaves the message ending at the closing parenthesis.
    if (!systemText.empty()) {
        message += ": ";
        message += systemText;
    }
    return message;
}

}  // namespace

// The message is built from the parameters because the base is initialised before number_ and
// condition_ have values.
ESocketError::ESocketError(int number, TSocketCondition condition)
    : ENetError(SocketErrorMessage(number, condition)), number_(number), condition_(condition) {}

// Carries no error number and is not an ESocketError, so a handler for that class misses it; catch
// it by its own type or as ENetError.
ECouldNotBindSocket::ECouldNotBindSocket()
    : ENetError("Could not bind socket. Address and port are already in use.") {}

EInvalidSocket::EInvalidSocket() : ENetError("Cannot allocate socket.") {}

ESocketLibraryError::ESocketLibraryError(std::string_view libraryFileName,
                                         std::string_view systemText)
    : ENetError(LibraryErrorMessage(libraryFileName, systemText)) {}

EStackInitializationFailed::EStackInitializationFailed()
    : ENetError("Winsock Initialization Error.") {}

// The view is copied into a string first, as a literal and a string_view cannot be joined with +.
EThread::EThread(std::string_view systemText)
    : ENetError("Thread creation error: " + std::string(systemText)) {}

}  // namespace vestrel
