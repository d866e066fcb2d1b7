// The notices' language and bytes: Russian under a Russian locale (on Windows the regional
// settings), English otherwise; the Russian texts in the locale's own character set.
#include "app/notice_language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/sender_format_hint.h"
#include "tests/support/unavailable.h"

namespace vestrel {
namespace {

// "при" in Windows-1251 and in UTF-8.
constexpr const char* kCp1251 = "Vestrel: \xEF\xF0\xE8";
constexpr const char* kUtf8 = "Vestrel: \xD0\xBF\xD1\x80\xD0\xB8";

#ifndef _WIN32

// The locale variables of one case, set for its duration, and the program's locale set from them
// as the program sets it at start.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* all, const char* messages, const char* lang) {
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
        std::setlocale(LC_ALL, "");
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::setlocale(LC_ALL, "C");
    }

private:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool Installed(const char* locale) {
    const bool ok = std::setlocale(LC_ALL, locale) != nullptr;
    std::setlocale(LC_ALL, "C");
    return ok;
}

TEST(NoticeLanguage, RussianUnderARussianLocaleEnglishOtherwise) {
    if (!Installed("ru_RU.UTF-8") || !Installed("en_US.UTF-8")) {
        VESTREL_UNAVAILABLE("the ru_RU.UTF-8 and en_US.UTF-8 locales are not installed");
    }
    struct Row {
        const char* all;
        const char* messages;
        const char* lang;
        NoticeLanguage language;
    };
    const Row rows[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", NoticeLanguage::Russian},
        {nullptr, nullptr, "en_US.UTF-8", NoticeLanguage::English},
        {nullptr, nullptr, nullptr, NoticeLanguage::English},
        {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", NoticeLanguage::English},
        {"ru_RU.UTF-8", nullptr, "en_US.UTF-8", NoticeLanguage::Russian},
        // Messages in Russian under an English UTF-8 character set: it spells Russian.
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", NoticeLanguage::Russian},
        {"", "", "ru_RU.UTF-8", NoticeLanguage::Russian},  // empty ones do not count
        // A Russian name whose locale is not installed leaves the "C" locale: no Cyrillic.
        {nullptr, nullptr, "ru_RU.NO-SUCH-CHARSET", NoticeLanguage::English},
        {nullptr, nullptr, "rue_FR.UTF-8", NoticeLanguage::English},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.all ? row.all : "-") + " " +
                     (row.messages ? row.messages : "-") + " " + (row.lang ? row.lang : "-"));
        const LocaleEnvironment environment(row.all, row.messages, row.lang);
        EXPECT_EQ(UserNoticeLanguage(), row.language);
    }
}

TEST(NoticeSystemText, RussianInTheLocalesCharacterSet) {
    if (!Installed("ru_RU.UTF-8")) VESTREL_UNAVAILABLE("the ru_RU.UTF-8 locale is not installed");
    {
        const LocaleEnvironment environment(nullptr, nullptr, "ru_RU.UTF-8");
        EXPECT_EQ(NoticeSystemText(kCp1251), kUtf8);
        EXPECT_EQ(NoticeSystemText("Vestrel: 10.0.0.1 ascii"), "Vestrel: 10.0.0.1 ascii");
        // A whole notice reads in UTF-8 as it was written.
        const std::string notice = NoticeSystemText(
            SenderFormatNotice(SenderFault::NoHeader, "10.0.0.1", NoticeLanguage::Russian));
        EXPECT_NE(notice.find("10.0.0.1 \xD1\x88\xD0\xBB\xD1\x91\xD1\x82 "), std::string::npos)
            << notice;  // "шлёт"
    }
    const LocaleEnvironment environment("C", nullptr, nullptr);
    EXPECT_EQ(NoticeSystemText(kCp1251), "Vestrel: ???");
}

#else

// The Windows tests run in a Russian prefix and, with VESTREL_WINE_LANG=en_US.UTF-8, in an
// English one (cmake/wine-run.sh).
TEST(NoticeLanguage, TheRegionalSettingsDecide) {
    const char* lang = std::getenv("VESTREL_WINE_LANG");
    const bool english = lang != nullptr && std::string(lang).rfind("en", 0) == 0;
    EXPECT_EQ(UserNoticeLanguage(), english ? NoticeLanguage::English : NoticeLanguage::Russian);
    EXPECT_EQ(NoticeSystemText(kCp1251), english ? "Vestrel: ???" : kCp1251);
    (void)kUtf8;
}

#endif

}  // namespace
}  // namespace vestrel
