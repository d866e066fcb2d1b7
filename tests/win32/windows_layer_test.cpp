// The Windows layer under the core: CompareStringA equality and the lists' index, the stamp in
// the user's formats, the event log file's sharing and error codes, the socket layer's receive
// and its Windows Sockets failures. Runs under Wine with the locale that LANG names.
// clang-format off
// Windows Sockets 2 before everything that brings in the other Windows headers.
#include <winsock2.h>
#include <windows.h>
// clang-format on
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/event_log_file.h"
#include "monitor/io_errors.h"
#include "monitor/local_stamp.h"
#include "monitor/system_text_win32.h"
#include "monitor/text_compare.h"
#include "monitor/text_list.h"
#include "syslog/socket_errors.h"
#include "syslog/socket_layer.h"
#include "syslog/winsock_library.h"
#include "tests/support/case_name.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/loopback.h"

namespace vestrel {
namespace {

using namespace std::chrono_literals;

// Tests whether LANG starts with the prefix, so "ru_RU.UTF-8" matches "ru_RU". Searching backwards
// from position 0 can match only at the start. Without LANG the answer is false and the checks
// tied to a locale do not run.
bool LocaleIs(const char* prefix) {
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::string(lang).rfind(prefix, 0) == 0;
}

// --- Comparison -------------------------------------------------------------------------------

struct CompareCase {
    // The texts are std::string and not char pointers because one case has a zero byte in the
    // middle.
    const char* name;
    std::string a;
    std::string b;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class LocaleCompare : public ::testing::TestWithParam<CompareCase> {};

// Whatever CompareStringA decides, the index must find what a scan with it finds.
TEST_P(LocaleCompare, IndexFindsWhatTheComparisonCallsEqual) {
    const CompareCase& c = GetParam();
    // The expected result is asked of Windows at run time, because equality depends on the user's
    // locale. The lengths are passed explicitly so that the comparison continues past a zero byte.
    const bool equal = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.a.data(),
                                      static_cast<int>(c.a.size()), c.b.data(),
                                      static_cast<int>(c.b.size())) == CSTR_EQUAL;
    EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), equal);
    // This holds in one direction only: equal texts must share a hash or the index would miss
    // them, while different texts may collide.
    if (equal) {
        EXPECT_EQ(CaseInsensitiveHash(c.a), CaseInsensitiveHash(c.b));
    }

    // Leaves the first case text at index 1 and the second at index 2, with another entry in front
    // so that a result of 0 would stand out.
    TextList list;
    list.Append("first");
    list.Append(c.a);
    list.Append(c.b);
    // Find must return the earliest match: if the texts are equal, looking for the second one
    // gives 1, otherwise its own place, 2.
    EXPECT_EQ(list.Find(c.b), std::optional<std::size_t>(equal ? 1 : 2));
    // Deleting index 1 moves the second text from 2 to 1. The first text is then found there if
    // the two are equal and nowhere if not, so the index has to follow both the removal and the
    // shift.
    list.Delete(1);
    EXPECT_EQ(list.Find(c.a), equal ? std::optional<std::size_t>(1) : std::nullopt);
}

// The table gives no expected results, as the test takes them from the system. The last case
// passes a length of 3, since construction from the literal alone would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, LocaleCompare,
    ::testing::Values(CompareCase{"MacLetterCase", "02:1a:2b:3c:4d:5e", "02:1A:2B:3C:4D:5E"},
                      CompareCase{"CyrillicCase", "\xD2\xEE\xF7\xEA\xE0", "\xF2\xCE\xD7\xCA\xC0"},
                      CompareCase{"YoPair", "\xA8\xEB\xEA\xE0", "\xB8\xCB\xCA\xC0"},
                      CompareCase{"DifferentLetters", "AP-Hall", "AP-Hell"},
                      CompareCase{"HyphenMatters", "AP-Hall", "APHall"},
                      CompareCase{"EmptyAndText", "", "x"},
                      CompareCase{"NulInside", std::string("a\0b", 3), std::string("A\0B", 3)}),
    ::vestrel::testing::CaseName());

// --- The system code page's text -------------------------------------------------------------

// Every byte the system's code page assigns comes back as itself, one at a time and all in one
// text, with an embedded zero kept by the counted length.
TEST(SystemText, EveryAssignedByteComesBackAsItself) {
    // Starts with one zero byte, which the loop from 1 leaves out, so that the round trip of the
    // whole text covers an embedded zero.
    std::string all(1, '\0');
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t unit[2] = {};
        // Bytes that do not form a character by themselves are skipped: with this flag the
        // conversion fails for unassigned bytes and for the first half of a double-byte character.
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, unit, 2) != 1) continue;
        const std::wstring wide = SystemText(std::string(1, byte));
        ASSERT_EQ(wide, std::wstring(1, unit[0])) << "byte " << b;
        EXPECT_EQ(SystemBytes(wide), std::string(1, byte)) << "byte " << b;
        all += byte;
    }
    // The zero byte and the 127 ASCII bytes make 128, so a larger size proves that at least one
    // byte from the upper half was tested too.
    EXPECT_GT(all.size(), 128u);
    EXPECT_EQ(SystemBytes(SystemText(all)), all);
    EXPECT_EQ(SystemText(""), L"");
    EXPECT_EQ(SystemBytes(L""), "");
}

// The Russian prefix's code page is 1251: its bytes read as Cyrillic, and a letter that the code
// page lacks comes back as the system's default character rather than vanishing.
TEST(SystemText, ReadsTheSystemsCodePage) {
    if (GetACP() != 1251) GTEST_SKIP() << "needs the code page 1251 of the Russian prefix";
    EXPECT_EQ(SystemText("\xcf\xf0\xe8 Mikrotik.txt"), L"\u041f\u0440\u0438 Mikrotik.txt");
    EXPECT_EQ(SystemBytes(L"\u041f\u0440\u0438 Mikrotik.txt"), "\xcf\xf0\xe8 Mikrotik.txt");
    EXPECT_EQ(SystemBytes(L"a\u4e2db"), "a?b");
}

// --- Stamp ------------------------------------------------------------------------------------

// The user's formats as Windows gives them at this moment, for the expected stamp.
std::string UserFormatted(const SYSTEMTIME& at) {
    char date[128] = {};
    char time[128] = {};
    // Without a picture of its own the call uses the user's settings: the short date through the
    // flag here, and the long time through flags of 0 in the next call.
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &at, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &at, nullptr, time, sizeof time);
    return std::string(date) + " " + time;
}

TEST(WindowsStamp, UsesTheUsersShortDateAndLongTime) {
    LocalStamp stamp;
    stamp.ReadUserFormats();
    // TZ=UTC0: the moment's local time is its UTC time.
    const auto moment = fixtures::At(2024, 3, 5, 21, 7, 3);
    // The third field is the day of the week, counted from Sunday as 0, so 2 is Tuesday and the
    // day of the month is the 5 after it.
    const SYSTEMTIME at{2024, 3, 2, 5, 21, 7, 3, 0};
    // The ANSI calls answer in the system's code page, Windows-1251 only for these two.
    if (LocaleIs("ru_RU") || LocaleIs("en_US")) {
        EXPECT_EQ(stamp.Format(moment), UserFormatted(at));
    }
    // Wine's Korean and Japanese formats are digits and Latin letters, which Windows-1251 has.
    if (LocaleIs("ko_KR")) {
        EXPECT_EQ(stamp.Format(moment), "2024. 3. 5. PM 9:07:03");
    } else if (LocaleIs("ja_JP")) {
        EXPECT_EQ(stamp.Format(moment), "2024/3/5 21:07:03");
    } else if (LocaleIs("ru_RU")) {
        // The first 11 characters are the ten of the date and the space after it; the time starts
        // at index 11.
        EXPECT_EQ(stamp.Format(moment).substr(0, 11), "05.03.2024 ");
        EXPECT_EQ(stamp.Format(moment).substr(11), "21:07:03");
    } else if (LocaleIs("en_US")) {
        EXPECT_EQ(stamp.Format(moment), "3/5/2024 9:07:03 PM");
    }
}

// A picture with a character Windows-1251 lacks ("é" of the English code page, 1252): the piece
// is written in numbers, in the picture's order with its separators where a reader takes them
// for separators, otherwise year-month-day; the time on the 24-hour clock.
TEST(WindowsStamp, PiecesTheCodePageCannotSpellBecomeNumbers) {
    if (!LocaleIs("en_US")) GTEST_SKIP() << "needs the code page 1252 of the English prefix";
    const auto moment = fixtures::At(2024, 3, 5, 21, 7, 3);
    // In the first picture the dots survive, h becomes 21 and the tt marker goes. In the second,
    // yy grows to four digits and the numbers are padded. In the third the foreign letter itself
    // stands between the numbers, and in the fourth the date has names in it, so both fall back to
    // year-month-day.
    const struct {
        const char* date;
        const char* time;
        const char* stamp;
    } cases[] = {
        {"dd.MM.yyyy '\xE9'", "h.mm.ss tt '\xE9'", "05.03.2024 21.07.03"},
        {"M/d/yy '\xE9'", "HH:mm:ss", "03/05/2024 21:07:03"},
        {"d'\xE9'M'\xE9'yyyy", "H'\xE9'mm'\xE9'ss", "2024-03-05 21:07:03"},
        {"dddd d MMMM yyyy '\xE9'", "HH:mm:ss", "2024-03-05 21:07:03"},
    };
    for (const auto& c : cases) {
        LocalStamp stamp;
        stamp.SetFormats(c.date, c.time);
        EXPECT_EQ(stamp.Format(moment), c.stamp) << c.date << " " << c.time;
    }
}

TEST(WindowsStamp, ExplicitPicturesReplaceTheUsersFormats) {
    LocalStamp stamp;
    stamp.SetFormats("yyyy-MM-dd", "HH:mm:ss");
    // The extra 999 ms must be cut off and not rounded, or the stamp would jump to the next year.
    EXPECT_EQ(stamp.Format(fixtures::At(2024, 12, 31, 23, 59, 59) + 999ms), "2024-12-31 23:59:59");
}

// The stamp of a second is kept, but formats taken anew (the window does so when the regional
// settings change) apply to the very next stamp, within the same second too.
TEST(WindowsStamp, FormatsTakenAnewApplyWithinTheSecond) {
    LocalStamp stamp;
    const auto moment = fixtures::At(2024, 3, 5, 21, 7, 3);
    stamp.SetFormats("yyyy-MM-dd", "HH:mm:ss");
    EXPECT_EQ(stamp.Format(moment), "2024-03-05 21:07:03");
    // The date looks like the Russian user format, but the dots in the time do not. That
    // difference lets the last check tell these pictures from the user's formats in that locale
    // too.
    stamp.SetFormats("dd.MM.yyyy", "HH.mm.ss");
    EXPECT_EQ(stamp.Format(moment + 500ms), "05.03.2024 21.07.03");
    stamp.ReadUserFormats();
    if (LocaleIs("ru_RU") || LocaleIs("en_US")) {
        // At 900 ms the moment is still in the same second, so a stamp kept from the previous
        // pictures would be noticed here.
        EXPECT_EQ(stamp.Format(moment + 900ms), UserFormatted({2024, 3, 2, 5, 21, 7, 3, 0}));
    }
    EXPECT_NE(stamp.Format(moment + 900ms), "05.03.2024 21.07.03");
}

// --- File -------------------------------------------------------------------------------------

struct CodeCase {
    const char* name;
    int code;
    const char* message;
};

class WindowsFileCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WindowsFileCode, GoesStraightIntoTheMessage) {
    // The system's code is kept unchanged as the error code. Codes 2, 3 and 5 have sentences of
    // their own, while the others in the table become "I/O error" and the number.
    const EInOutError error = EInOutError::FromOsError(GetParam().code);
    EXPECT_EQ(error.ErrorCode(), GetParam().code);
    EXPECT_STREQ(error.what(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Codes, WindowsFileCode,
                         ::testing::Values(CodeCase{"FileNotFound", 2, "File not found"},
                                           CodeCase{"PathNotFound", 3, "Invalid filename"},
                                           CodeCase{"AccessDenied", 5, "File access denied"},
                                           CodeCase{"SharingViolation", 32, "I/O error 32"},
                                           CodeCase{"DiskFull", 112, "I/O error 112"}),
                         ::vestrel::testing::CaseName());

class WindowsFileTest : public ::testing::Test {
protected:
    // Must stay above the path, whose initializer calls this member; members are initialized in
    // the order they are declared.
    fixtures::TempDir dir_;
    std::string path_ = dir_.File("Mikrotik.txt");
};

TEST_F(WindowsFileTest, OthersMayReadButNotWriteWhileAnEventIsWritten) {
    EventLogFile file;
    file.Open(path_);
    file.Write("first\r\n");
    // The reader has to allow sharing for writing, because the log file is already open for
    // writing. Without that flag its own share mode would make the open fail.
    const HANDLE reader =
        CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a reader is refused";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // This open allows others both to read and to write, so a refusal can come only from the
    // sharing that EventLogFile chose.
    const HANDLE writer =
        CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a second writer got in";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    file.Close();
    EXPECT_TRUE(fixtures::FileIsFree(path_));
    EXPECT_EQ(fixtures::ReadBytes(path_), "first\r\n");
}

TEST_F(WindowsFileTest, OpenFailsWithTheSystemsCode) {
    std::filesystem::create_directory(dir_.File("folder"));
    // The comma expression writes the file first and then yields its path, so the file exists by
    // the time it is held.
    const auto release = fixtures::HoldForWriting((fixtures::WriteBytes(path_, "kept\r\n"), path_));
    ASSERT_TRUE(release);
    const struct {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"DirectoryInItsPlace", dir_.File("folder"), 5},
        {"MissingDirectory", dir_.File("nowhere\\Mikrotik.txt"), 3},
        {"HeldForWriting", path_, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventLogFile file;
        try {
            file.Open(c.path);
            // ADD_FAILURE notes the failure and goes on, so the remaining causes are still tried;
            // FAIL would leave the test at once.
            ADD_FAILURE() << "opened";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        EXPECT_FALSE(file.IsOpen());
    }
    // The hold ends before the file is read back. The unchanged content shows that the refused
    // open did not truncate the file.
    release();
    EXPECT_EQ(fixtures::ReadBytes(path_), "kept\r\n");
}

// --- Sockets ----------------------------------------------------------------------------------

class WindowsSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket_ = socket_layer::CreateUdpSocket();
        // Port 0 lets the system choose, so the real number has to be asked for after the bind.
        socket_layer::Bind(socket_, "127.0.0.1", 0);
        port_ = socket_layer::BoundEndpoint(socket_).Port;
    }
    void TearDown() override { socket_layer::ShutdownAndClose(socket_); }

    // Waits for the socket, then receives one datagram whole, or nothing.
    std::optional<std::string> ReceiveOne(socket_layer::TWaitSet& wait) {
        std::vector<std::size_t> readable;
        wait.Wait(5000ms, readable);
        // No readable socket means that the 5 seconds passed without a datagram. The caller gets
        // the same empty result as for a dropped datagram.
        if (readable.empty()) return std::nullopt;
        std::vector<char> buffer(8192);
        std::size_t length = 0;
        socket_layer::TIPv4Endpoint sender;
        std::chrono::system_clock::time_point arrival;
        // False means that nothing was delivered, as for a datagram longer than the 8192 byte
        // buffer.
        if (!socket_layer::ReceiveDatagram(socket_, buffer, length, sender, arrival)) {
            return std::nullopt;
        }
        const auto taken = std::chrono::system_clock::now();
        EXPECT_EQ(sender.Address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
        // The moment of the receive: the wait before it (at most 5 s) came first.
        EXPECT_LE(arrival, taken);
        // The wait may take up to 5 seconds and one more is allowed as margin.
        EXPECT_GT(arrival, taken - 6s);
        return std::string(buffer.data(), length);
    }

    // Declared first so that the socket layer is in use before the other members are built and
    // until after they are gone. SetUp and TearDown, which create and close the socket, run within
    // that span.
    socket_layer::TSocketLayerUse use_;
    socket_layer::TSocket socket_ = socket_layer::kNoSocket;
    std::uint16_t port_ = 0;
    testing::TLoopbackSocket sender_;
};

TEST_F(WindowsSocketTest, DatagramLongerThanTheBufferIsDroppedWhole) {
    const socket_layer::TSocket sockets[] = {socket_};
    socket_layer::TWaitSet wait(sockets);
    sender_.SendTo(port_, std::string(8193, 'x'));
    sender_.SendTo(port_, std::string(8192, 'y'));
    // The first receive uses up the long datagram without a result. The second must return the
    // whole text of y, with no rest of the x text in front of it.
    EXPECT_EQ(ReceiveOne(wait), std::nullopt);
    EXPECT_EQ(ReceiveOne(wait), std::string(8192, 'y'));
}

TEST_F(WindowsSocketTest, WakeEndsTheWaitWithNothingReadable) {
    const socket_layer::TSocket sockets[] = {socket_};
    socket_layer::TWaitSet wait(sockets);
    // The wake-up comes before the wait begins, so it has to be remembered until then.
    wait.Wake();
    // Starts with a value in it to show that Wait clears old results.
    std::vector<std::size_t> readable{99};
    const auto started = std::chrono::steady_clock::now();
    wait.Wait(60s, readable);
    EXPECT_TRUE(readable.empty());
    // A wait that ran out of time would leave the list empty as well, so the elapsed time is what
    // tells the two apart: 30 seconds is far above a prompt return and well below the 60 allowed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the wake-up was lost";
}

TEST_F(WindowsSocketTest, PortInUseIsCouldNotBind) {
    const socket_layer::TSocket other = socket_layer::CreateUdpSocket();
    // The fixture's socket already holds this port, so the second bind must fail with the
    // dedicated type and not a general socket error.
    EXPECT_THROW(socket_layer::Bind(other, "127.0.0.1", port_), ECouldNotBindSocket);
    socket_layer::ShutdownAndClose(other);
}

struct WinsockErrorCase {
    const char* name;
    int number;
    const char* text;
};

class WinsockErrorMessage : public ::testing::TestWithParam<WinsockErrorCase> {};

TEST_P(WinsockErrorMessage, ShowsTheNumberAndItsText) {
    const ESocketError failure = socket_layer::SocketError(GetParam().number);
    EXPECT_EQ(failure.LastError(), GetParam().number);
    EXPECT_EQ(failure.what(),
              "Socket Error # " + std::to_string(GetParam().number) + "\r\n" + GetParam().text);
}

// The texts are compared to the last character, so the space after "Operation would block." and
// the missing full stop in "Directory not empty" are part of what is expected. A number outside
// the table still gets the heading with its number.
INSTANTIATE_TEST_SUITE_P(
    Numbers, WinsockErrorMessage,
    ::testing::Values(WinsockErrorCase{"Interrupted", WSAEINTR, "Interrupted system call."},
                      WinsockErrorCase{"AccessDenied", WSAEACCES, "Access denied."},
                      WinsockErrorCase{"InvalidArgument", WSAEINVAL, "Invalid argument."},
                      WinsockErrorCase{"WouldBlock", WSAEWOULDBLOCK, "Operation would block. "},
                      WinsockErrorCase{"NotSocket", WSAENOTSOCK, "Socket operation on non-socket."},
                      WinsockErrorCase{"MessageSize", WSAEMSGSIZE, "Message too long."},
                      WinsockErrorCase{"AddressInUse", WSAEADDRINUSE, "Address already in use."},
                      WinsockErrorCase{"AddressNotAvailable", WSAEADDRNOTAVAIL,
                                       "Cannot assign requested address."},
                      WinsockErrorCase{"ConnectionReset", WSAECONNRESET,
                                       "Connection reset by peer."},
                      WinsockErrorCase{"NotEmpty", WSAENOTEMPTY, "Directory not empty"},
                      WinsockErrorCase{"HostNotFound", WSAHOST_NOT_FOUND, "Host not found."},
                      WinsockErrorCase{"NotInTheTable", ERROR_FILE_NOT_FOUND, ""}),
    ::vestrel::testing::CaseName());

TEST(WinsockLibrary, MissingLibraryNamesItselfAndTheSystemsText) {
    try {
        socket_layer::TWinsockLibrary library("NO_SUCH_WS.DLL");
        FAIL() << "loaded";
    } catch (const ESocketLibraryError& failure) {
        // The expected text is fetched at run time because it depends on the system's language.
        // The check that it is not empty keeps the comparison below from passing without it.
        const std::string text = socket_layer::SystemErrorText(ERROR_MOD_NOT_FOUND);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(failure.what(), "Error on loading Winsock2 library (NO_SUCH_WS.DLL): " + text);
    }
}

TEST(WinsockLibrary, StartupFailureIsStackInitializationFailed) {
    try {
        // The library itself loads, but Windows Sockets has no version 0.0 and refuses to start.
        // This separates a failed startup from a missing library, which has its own exception
        // type.
        socket_layer::TWinsockLibrary library("WS2_32.DLL", MAKEWORD(0, 0));
        FAIL() << "started";
    } catch (const EStackInitializationFailed& failure) {
        EXPECT_STREQ(failure.what(), "Winsock Initialization Error.");
    }
}

}  // namespace
}  // namespace vestrel
