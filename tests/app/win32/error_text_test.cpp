// The error boxes' texts as the Windows program shows them. The system's messages (FormatMessage)
// come in the system's code page, which is not Windows-1251 everywhere: decoded as such, they
// must read as the system wrote them, in a failed start's box too. Runs in a Russian and an
// English locale.
// clang-format off
// Windows Sockets 2 before everything that brings in the other Windows headers.
#include <winsock2.h>
#include <windows.h>
// clang-format on
#include "app/error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/win32/wide_text.h"
#include "syslog/socket_errors.h"
#include "syslog/winsock_library.h"

namespace vestrel {
namespace {

// The system's own text for `code`, as wide characters: what the box must show.
std::wstring WideSystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
    return result;
}

TEST(ErrorBoxText, SystemMessagesReadAsTheSystemWroteThem) {
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                             DWORD{ERROR_MOD_NOT_FOUND}, DWORD{ERROR_PROC_NOT_FOUND}}) {
        SCOPED_TRACE(code);
        const std::wstring expected = WideSystemText(code);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(SystemText(socket_layer::SystemErrorText(code)), expected);

        // The socket library's failure carries the text into the failed start's box.
        const ESocketLibraryError failure("WS2_32.DLL", socket_layer::SystemErrorText(code));
        const std::wstring box = SystemText(StartErrorTextFor(
            failure, "C:\\Program Files\\Vestrel\\vestrel.exe", 0x401000, 0x400000, "\r\n"));
        EXPECT_NE(box.find(expected), std::wstring::npos)
            << "box: " << std::string(box.begin(), box.end());
        EXPECT_EQ(
            box.rfind(L"Exception ESocketLibraryError in module vestrel.exe at 00001000.\r\n", 0),
            0u);
    }
}

}  // namespace
}  // namespace vestrel
