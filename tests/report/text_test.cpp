// The file's bytes as UTF-8 text: Windows-1251 through the code page, UTF-8 checked, control
// characters replaced, letter case folded for Latin and Cyrillic; and escaping for the page.
#include "report/text.h"

#include <gtest/gtest.h>

#include <string>

#include "report/sha256.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

TEST(Decode, Windows1251EveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string text = DecodeToUtf8(all, TextEncoding::Windows1251);
    EXPECT_TRUE(IsUtf8(text));
    // Controls (C0, DEL and the code page's unassigned 0x98) as replacements; letters as such.
    EXPECT_TRUE(text.starts_with("\uFFFD\uFFFD"));
    EXPECT_NE(text.find(" !\"#"), std::string::npos);
    EXPECT_NE(text.find("~\uFFFD\u0402"), std::string::npos);       // 0x7E, 0x7F, 0x80
    EXPECT_NE(text.find("\u2014\uFFFD\u2122"), std::string::npos);  // 0x97, 0x98, 0x99
    EXPECT_TRUE(text.ends_with("юя"));
    EXPECT_EQ(DecodeToUtf8("\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB",
                           TextEncoding::Windows1251),
              "Слабый сигнал");
    EXPECT_EQ(DecodeToUtf8("\xA8\xB8", TextEncoding::Windows1251), "Ёё");
}

struct Utf8Case {
    std::string bytes;
    std::string text;
    bool wellFormed;
};

TEST(Decode, Utf8CheckedAndCleaned) {
    for (const Utf8Case& c : {
             Utf8Case{"Склад-3", "Склад-3", true},
             Utf8Case{"a\xF0\x9F\x93\xB6z", "a\xF0\x9F\x93\xB6z", true},  // four bytes
             Utf8Case{"\xEF\xBF\xBD", "\xEF\xBF\xBD", true},  // a replacement character itself
             Utf8Case{"a\x01"
                      "b\x7F",
                      "a\uFFFDb\uFFFD", true},                       // controls are well formed
             Utf8Case{"\xC2\x85", "\uFFFD", true},                   // C1 control
             Utf8Case{"\xD0", "\uFFFD", false},                      // cut short
             Utf8Case{"\xC0\xAF", "\uFFFD\uFFFD", false},            // overlong
             Utf8Case{"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},  // a surrogate
             Utf8Case{"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
             Utf8Case{"\xFF"
                      "a",
                      "\uFFFDa", false},
             Utf8Case{"\xD1\xEA\xEB\xE0\xE4", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},  // cp1251
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DecodeToUtf8(c.bytes, TextEncoding::Utf8), c.text);
        EXPECT_EQ(IsUtf8(c.bytes), c.wellFormed);
    }
}

TEST(FoldCase, LatinAndCyrillicCapitals) {
    EXPECT_EQ(FoldCase("AP-Hall 02:1A:BC"), "ap-hall 02:1a:bc");
    EXPECT_EQ(FoldCase("СКЛАД ЁЖ ЇЄІЎЂ Ґ"), "склад ёж їєіўђ ґ");
    EXPECT_EQ(FoldCase("склад ß é É"), "склад ß é É");  // others are left as they are
}

TEST(Escape, HtmlAndJson) {
    EXPECT_EQ(Html("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    std::string json;
    AppendJsonString(json, "a\"b\\c\n\x01</script>Ж");
    EXPECT_EQ(json, R"("a\"b\\c\u000a\u0001\u003c/script>Ж")");
}

// FIPS 180-4's examples, one and two blocks, and lengths around the padding's edge.
TEST(Sha256, KnownDigestsInBase64) {
    const auto base64 = [](const std::string& text) {
        const auto d = Sha256(text);
        return Base64(d.data(), d.size());
    };
    EXPECT_EQ(base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(base64("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
    EXPECT_EQ(base64(std::string(55, 'a')), "n0OQ+NMMLdkuyfCVtl4rmumwqSWlJY4kHJ8ekQ9zQxg=");
    EXPECT_EQ(base64(std::string(56, 'a')), "s1Q5pKxvCUi21vnjxq8PX1kM4g8b3nCQ73lwaG7Gc4o=");
    EXPECT_EQ(base64(std::string(64, 'a')), "/+BU/nrgy23GXDr5th1SCfQ5hR20PQulmXM33xVGaOs=");
    EXPECT_EQ(base64(std::string(1000000, 'a')), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA=");
    EXPECT_EQ(ScriptHashSource("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(Base64(reinterpret_cast<const std::uint8_t*>("ab"), 2), "YWI=");
}

}  // namespace
}  // namespace vestrel::report
