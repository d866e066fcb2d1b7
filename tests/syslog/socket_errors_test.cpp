// The receiver's failure classes and their exact texts, and how the platform's error numbers map
// onto the socket error conditions.
#include "syslog/socket_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "syslog/socket_layer.h"
#include "tests/support/case_name.h"

namespace vestrel {
namespace {

using testing::PrintTo;

// One row of the message table: a way to raise one failure class and the whole text it must carry.
struct FixedMessageCase {
    // Becomes part of the generated test's name, so gtest needs it unique within the table and
    // made of letters, digits and underscores.
    const char* name;
    // Throws the concrete class itself. Hiding the throw in a function lets rows with different
    // exception types and constructor arguments share one table.
    std::function<void()> raise;
    // The complete expected text, line breaks included, not a fragment to search for.
    const char* message;
};

class FixedMessage : public ::testing::TestWithParam<FixedMessageCase> {};

// Each row is thrown as its own class but caught through the base, so a row passes only if its
// class derives publicly from ENetError and what() gives the derived text through a base
// reference.
TEST_P(FixedMessage, IsExactAndCaughtAsNetError) {
    // There is no catch-all on purpose: an exception outside the ENetError family leaves the body,
    // and gtest reports it as a failure of that row.
    try {
        GetParam().raise();
        // Reached only when the row's function returns normally; without it such a row would pass
        // with nothing compared.
        FAIL() << "nothing raised";
    } catch (const ENetError& failure) {
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare the
        // pointers.
        EXPECT_STREQ(failure.what(), GetParam().message);
    }
}

// Two pairs of rows fix the edges of the composed texts. With a system text the library error ends
// in ": " and that text; with an empty one the colon goes too. A socket error puts its condition's
// text after "\r\n", and for Unknown the line break stays with nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    Classes, FixedMessage,
    ::testing::Values(
        FixedMessageCase{"CouldNotBindSocket", [] { throw ECouldNotBindSocket(); },
                         "Could not bind socket. Address and port are already in use."},
        FixedMessageCase{"InvalidSocket", [] { throw EInvalidSocket(); },
                         "Cannot allocate socket."},
        FixedMessageCase{"StackInitializationFailed", [] { throw EStackInitializationFailed(); },
                         "Winsock Initialization Error."},
        FixedMessageCase{"LibraryErrorWithSystemText",
                         [] {
                             // The first argument lands in the parentheses, the second after the
                             // colon.
                             throw ESocketLibraryError("WS2_32.DLL",
                                                       "The specified module could not be found.");
                         },
                         "Error on loading Winsock2 library (WS2_32.DLL): The specified module "
                         "could not be found."},
        FixedMessageCase{"LibraryErrorWithoutSystemText",
                         [] { throw ESocketLibraryError("WS2_32.DLL", ""); },
                         "Error on loading Winsock2 library (WS2_32.DLL)"},
        FixedMessageCase{"Thread", [] { throw EThread("Resource temporarily unavailable"); },
                         "Thread creation error: Resource temporarily unavailable"},
        FixedMessageCase{"SocketErrorOfHostNotFound",
                         [] { throw ESocketError(11001, TSocketCondition::HostNotFound); },
                         "Socket Error # 11001\r\nHost not found."},
        FixedMessageCase{"SocketErrorOfUnknownNumber",
                         [] { throw ESocketError(99999, TSocketCondition::Unknown); },
                         "Socket Error # 99999\r\n"}),
    testing::CaseName());

// errno numbers; the Windows Sockets numbers are tested beside the Windows layer.
#ifndef _WIN32
struct ErrnoCase {
    const char* name;
    // Written as the errno macro, since the numbers differ between platforms.
    int error;
    // Only the condition's part of the message; the test puts the number and line break in front.
    const char* text;
};

class PlatformSocketError : public ::testing::TestWithParam<ErrnoCase> {};

// Checks the mapping through the finished message. On Linux, where EINTR is 4, its row expects
// "Socket Error # 4\r\nInterrupted system call."
TEST_P(PlatformSocketError, ShowsPlatformNumberWithConditionText) {
    const ESocketError failure = socket_layer::SocketError(GetParam().error);
    EXPECT_EQ(failure.LastError(), GetParam().error);
    // The right side is a std::string, so this compares contents. The number is taken from the
    // row, so it must be the platform's own, not a translated one.
    EXPECT_EQ(failure.what(),
              "Socket Error # " + std::to_string(GetParam().error) + "\r\n" + GetParam().text);
}

// Some macros may share a value: on Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals EOPNOTSUPP,
// so those rows repeat a check there, while EACCES and EPERM are different numbers with one text.
// Texts are matched exactly, including the space after "Operation would block." and the missing
// full stop in "Directory not empty". ENOENT stands for a number without a socket condition: it
// keeps its number and gets an empty text.
INSTANTIATE_TEST_SUITE_P(
    Errno, PlatformSocketError,
    ::testing::Values(
        ErrnoCase{"Interrupted", EINTR, "Interrupted system call."},
        ErrnoCase{"BadFile", EBADF, "Bad file number."},
        ErrnoCase{"AccessDenied", EACCES, "Access denied."},
        ErrnoCase{"NotPermitted", EPERM, "Access denied."},
        ErrnoCase{"BadAddress", EFAULT, "Bad address."},
        ErrnoCase{"InvalidArgument", EINVAL, "Invalid argument."},
        ErrnoCase{"TooManyOpenFiles", EMFILE, "Too many open files."},
        ErrnoCase{"TooManyOpenFilesInSystem", ENFILE, "Too many open files."},
        ErrnoCase{"WouldBlock", EWOULDBLOCK, "Operation would block. "},
        ErrnoCase{"TryAgain", EAGAIN, "Operation would block. "},
        ErrnoCase{"InProgress", EINPROGRESS, "Operation now in progress."},
        ErrnoCase{"Already", EALREADY, "Operation already in progress."},
        ErrnoCase{"NotSocket", ENOTSOCK, "Socket operation on non-socket."},
        ErrnoCase{"DestinationRequired", EDESTADDRREQ, "Destination address required."},
        ErrnoCase{"MessageSize", EMSGSIZE, "Message too long."},
        ErrnoCase{"ProtocolType", EPROTOTYPE, "Protocol wrong type for socket."},
        ErrnoCase{"NoProtocolOption", ENOPROTOOPT, "Bad protocol option."},
        ErrnoCase{"ProtocolNotSupported", EPROTONOSUPPORT, "Protocol not supported."},
        ErrnoCase{"SocketTypeNotSupported", ESOCKTNOSUPPORT, "Socket type not supported."},
        ErrnoCase{"OperationNotSupported", EOPNOTSUPP, "Operation not supported on socket."},
        ErrnoCase{"NotSupported", ENOTSUP, "Operation not supported on socket."},
        ErrnoCase{"ProtocolFamily", EPFNOSUPPORT, "Protocol family not supported."},
        ErrnoCase{"AddressFamily", EAFNOSUPPORT,
                  "Address family not supported by protocol family."},
        ErrnoCase{"AddressInUse", EADDRINUSE, "Address already in use."},
        ErrnoCase{"AddressNotAvailable", EADDRNOTAVAIL, "Cannot assign requested address."},
        ErrnoCase{"NetworkDown", ENETDOWN, "Network is down."},
        ErrnoCase{"NetworkUnreachable", ENETUNREACH, "Network is unreachable."},
        ErrnoCase{"NetworkReset", ENETRESET, "Net dropped connection or reset."},
        ErrnoCase{"ConnectionAborted", ECONNABORTED, "Software caused connection abort."},
        ErrnoCase{"ConnectionReset", ECONNRESET, "Connection reset by peer."},
        ErrnoCase{"NoBuffers", ENOBUFS, "No buffer space available."},
        ErrnoCase{"IsConnected", EISCONN, "Socket is already connected."},
        ErrnoCase{"NotConnected", ENOTCONN, "Socket is not connected."},
        ErrnoCase{"Shutdown", ESHUTDOWN, "Cannot send or receive after socket is closed."},
        ErrnoCase{"TooManyReferences", ETOOMANYREFS, "Too many references, cannot splice."},
        ErrnoCase{"TimedOut", ETIMEDOUT, "Connection timed out."},
        ErrnoCase{"ConnectionRefused", ECONNREFUSED, "Connection refused."},
        ErrnoCase{"Loop", ELOOP, "Too many levels of symbolic links."},
        ErrnoCase{"NameTooLong", ENAMETOOLONG, "File name too long."},
        ErrnoCase{"HostDown", EHOSTDOWN, "Host is down."},
        ErrnoCase{"HostUnreachable", EHOSTUNREACH, "No route to host."},
        ErrnoCase{"NotEmpty", ENOTEMPTY, "Directory not empty"},
        ErrnoCase{"NotASocketCondition", ENOENT, ""}),
    testing::CaseName());
#endif

}  // namespace
}  // namespace vestrel
