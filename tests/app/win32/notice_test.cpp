// The administrator's notices on Windows, where the program has no console: each notice is a
// line of %LOCALAPPDATA%\Vestrel\notices.txt with the local date and time in front.
#include "app/notice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"

namespace vestrel {
namespace {

std::string NoticesFile() {
    const wchar_t* folder = _wgetenv(L"LOCALAPPDATA");
    EXPECT_NE(folder, nullptr);
    if (folder == nullptr) return {};
    const std::wstring path = std::wstring(folder) + L"\\Vestrel\\notices.txt";
    return testing::ReadFile(std::filesystem::path(path));
}

TEST(Notice, EachNoticeIsALineOfTheNoticesFileWithItsTime) {
    // Other runs in the same prefix leave their lines: this run's are told apart by a token.
    const std::string token = std::to_string(std::random_device{}());
    Notice("Vestrel: first " + token);
    Notice("Vestrel: second " + token);
    const std::string text = NoticesFile();
    const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Vestrel: first " + token +
                          "\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Vestrel: second " +
                          token + "\r\n");
    EXPECT_TRUE(std::regex_search(text, line))
        << text.substr(text.size() > 400 ? text.size() - 400 : 0);
}

}  // namespace
}  // namespace vestrel
