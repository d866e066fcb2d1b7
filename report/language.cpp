#include "report/language.h"

#include <array>
#include <vector>

#include "report/text.h"

namespace vestrel::report {
namespace {

struct Text {
    std::string_view english;
    std::string_view russian;
};

// The page's and the help's texts.
constexpr Text kTexts[] = {
    {"trouble", "проблем"},
    // KTEXTS
};

// Nouns after a count: the English plural, and the Russian for 1, for 2 to 4 and for 5 (21, 22,
// 25 alike).
struct Forms {
    std::string_view english;
    std::array<std::string_view, 3> russian;
};
constexpr Forms kNouns[] = {
    {"events", {"событие", "события", "событий"}},
    // KNOUNS
};

// Messages: English and Russian patterns, each "{}" a piece carried over in the same order.
constexpr Text kMessages[] = {
    {"FILE is missing", "не указан FILE"},
    // KMESSAGES
};

std::size_t RussianForm(std::int64_t n) {
    const std::int64_t m = (n < 0 ? -n : n) % 100;
    if (m % 10 == 1 && m != 11) return 0;
    if (m % 10 >= 2 && m % 10 <= 4 && (m < 12 || m > 14)) return 1;
    return 2;
}

// The pieces of `message` where `pattern`'s "{}" are, when the rest matches it whole.
bool Match(std::string_view pattern, std::string_view message, std::vector<std::string>& pieces) {
    pieces.clear();
    std::vector<std::string_view> literals;
    for (std::size_t at = 0;;) {
        const std::size_t hole = pattern.find("{}", at);
        literals.push_back(pattern.substr(at, hole == std::string_view::npos ? hole : hole - at));
        if (hole == std::string_view::npos) break;
        at = hole + 2;
    }
    if (!message.starts_with(literals.front())) return false;
    if (literals.size() == 1) return message == literals.front();
    if (!message.ends_with(literals.back()) ||
        message.size() < literals.front().size() + literals.back().size()) {
        return false;
    }
    std::string_view rest = message.substr(
        literals.front().size(), message.size() - literals.front().size() - literals.back().size());
    for (std::size_t k = 1; k + 1 < literals.size(); ++k) {
        const std::size_t at = literals[k].empty() ? 0 : rest.find(literals[k]);
        if (at == std::string_view::npos) return false;
        pieces.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + literals[k].size());
    }
    pieces.emplace_back(rest);
    return true;
}

}  // namespace

Language LanguageOfLocale(std::string_view locale) {
    return locale == "ru" || locale.starts_with("ru_") || locale.starts_with("ru.") ||
                   locale.starts_with("ru@")
               ? Language::Russian
               : Language::English;
}

Language LanguageOfEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value && *value) return LanguageOfLocale(value);
    }
    return Language::English;
}

const char* LanguageTag(Language language) { return language == Language::Russian ? "ru" : "en"; }

std::string_view Say(Language language, std::string_view english) {
    if (language != Language::Russian) return english;
    for (const Text& t : kTexts) {
        if (t.english == english) return t.russian;
    }
    return english;
}

std::string_view Noun(Language language, std::int64_t n, std::string_view one,
                      std::string_view many) {
    if (language == Language::Russian) {
        for (const Forms& f : kNouns) {
            if (f.english == many) return f.russian[RussianForm(n)];
        }
    }
    return n == 1 ? one : many;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            const auto k = static_cast<std::size_t>(pattern[i + 1] - '0');
            if (k < pieces.size()) out.append(*(pieces.begin() + k));
            i += 2;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

std::string SayMessage(Language language, const std::string& english) {
    if (language != Language::Russian) return english;
    std::vector<std::string> pieces;
    for (const Text& m : kMessages) {
        if (!Match(m.english, english, pieces)) continue;
        std::string out;
        std::size_t k = 0;
        std::string_view russian = m.russian;
        for (std::size_t at = 0;;) {
            const std::size_t hole = russian.find("{}", at);
            out.append(russian.substr(at, hole == std::string_view::npos ? hole : hole - at));
            if (hole == std::string_view::npos) break;
            if (k < pieces.size()) out.append(pieces[k++]);
            at = hole + 2;
        }
        return out;
    }
    return english;
}

std::string RussianTextsJson() {
    std::string out = "{";
    bool first = true;
    const auto key = [&](std::string_view k) {
        if (!first) out += ",";
        first = false;
        AppendJsonString(out, k);
        out += ":";
    };
    for (const Text& t : kTexts) {
        key(t.english);
        AppendJsonString(out, t.russian);
    }
    for (const Forms& f : kNouns) {
        key(f.english);
        out += "[";
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) out += ",";
            AppendJsonString(out, f.russian[i]);
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace vestrel::report
