// The notices' language on Linux from the locale environment, and their Russian texts converted
// with iconv from Windows-1251 to the character set of the locale the program set at start.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/notice_language.h"

namespace vestrel {
namespace {

// The locale that messages follow, as the C library picks it: LC_ALL, then LC_MESSAGES, then
// LANG.
std::string_view MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

bool NamesRussian(std::string_view locale) {
    if (locale.substr(0, 2) != "ru") return false;
    return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

std::string Codeset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? codeset : "";
}

// `text` from Windows-1251 into `codeset`, each character it lacks as '?'; false when iconv
// knows no such conversion.
bool Convert(std::string_view text, const std::string& codeset, std::string& out) {
    const iconv_t convert = iconv_open(codeset.c_str(), "CP1251");
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char buffer[256];
    std::string in(text);
    char* from = in.data();
    std::size_t fromLeft = in.size();
    while (fromLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = iconv(convert, &from, &fromLeft, &to, &toLeft);
        out.append(buffer, sizeof buffer - toLeft);
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the character set lacks: a '?' for it, and on with the next.
            out.push_back('?');
            ++from;
            --fromLeft;
        }
    }
    iconv_close(convert);
    return true;
}

bool AllAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

NoticeLanguage UserNoticeLanguage() {
    if (!NamesRussian(MessagesLocale())) return NoticeLanguage::English;
    // "Русский" in Windows-1251: the locale's character set must hold it whole.
    const std::string_view probe = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";
    const std::string codeset = Codeset();
    if (codeset == "CP1251") return NoticeLanguage::Russian;
    std::string out;
    if (!Convert(probe, codeset, out) || out.find('?') != std::string::npos) {
        return NoticeLanguage::English;  // a "C" locale, or one whose characters lack Cyrillic
    }
    return NoticeLanguage::Russian;
}

std::string NoticeSystemText(std::string_view text) {
    if (AllAscii(text)) return std::string(text);
    const std::string codeset = Codeset();
    if (codeset == "CP1251") return std::string(text);
    std::string out;
    if (Convert(text, codeset, out)) return out;
    for (const char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
}

}  // namespace vestrel
