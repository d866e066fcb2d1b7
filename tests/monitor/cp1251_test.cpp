// The Windows-1251 table against the C library's own converter, and the placeholders that keep
// an entry on one line.
#include "monitor/cp1251.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

// The system's own CP1251 converter, one byte at a time; false where it has no character.
#ifdef _WIN32
bool SystemDecode(unsigned char byte, char16_t* out) {
    const char in[1] = {static_cast<char>(byte)};
    wchar_t result[2] = {};
    // The explicit length of 1 makes byte 0x00 an ordinary character rather than the end of a
    // string. MB_ERR_INVALID_CHARS turns a byte without a character into a failure, so it gives
    // false instead of a substitute character.
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, in, 1, result, 2) != 1) return false;
    *out = static_cast<char16_t>(result[0]);
    return true;
}
bool SystemHasConverter() { return IsValidCodePage(1251) != 0; }
#else
bool SystemDecode(unsigned char byte, char16_t* out) {
    // Naming the byte order fixes how the two result bytes are put together below and keeps a byte
    // order mark out of the output.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char in[1] = {static_cast<char>(byte)};
    unsigned char result[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(result);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof result;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Four bytes of room with two left means exactly one UTF-16 unit came out; any other amount
    // counts as no character.
    if (done == static_cast<std::size_t>(-1) || outLeft != 2) return false;
    *out = static_cast<char16_t>(result[0] | (result[1] << 8));
    return true;
}
// SystemDecode also returns false when the converter itself is missing, so this separate probe
// tells that case from an unassigned byte.
bool SystemHasConverter() {
    const iconv_t probe = iconv_open("UTF-16LE", "CP1251");
    if (probe == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(probe);
    return true;
}
#endif

TEST(Cp1251Table, AgreesWithTheSystemConverterOnEveryAssignedByte) {
    ASSERT_TRUE(SystemHasConverter()) << "the system has no CP1251 converter";
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        char16_t expected = 0;
        // A byte the converter refuses is skipped, not failed; the count of compared bytes keeps
        // the skips from hiding a broken converter.
        if (!SystemDecode(static_cast<unsigned char>(b), &expected)) continue;
        EXPECT_EQ(static_cast<int>(cp1251::Decode(static_cast<unsigned char>(b))),
                  static_cast<int>(expected))
            << "byte 0x" << std::hex << b;
        ++compared;
    }
    // Only the unassigned 0x98 may be missing from the converter.
    EXPECT_GE(compared, 255);
}

// One byte with its plain decoding and the form shown in an entry; the two differ only for bytes
// that must be replaced.
struct ByteCase {
    const char* name;
    unsigned char byte;
    char16_t decoded;
    char16_t visible;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class Cp1251ByteTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Cp1251ByteTest, DecodesAndShows) {
    const ByteCase& c = GetParam();
    EXPECT_EQ(static_cast<int>(cp1251::Decode(c.byte)), static_cast<int>(c.decoded));
    EXPECT_EQ(static_cast<int>(cp1251::Visible(c.byte)), static_cast<int>(c.visible));
    // IsControl must be true exactly where Visible puts a mark, so 0x98 counts as well as the
    // bytes below 0x20 and 0x7F.
    EXPECT_EQ(cp1251::IsControl(c.byte),
              c.visible == cp1251::kPlaceholder || c.visible == cp1251::kControlMark);
}

// The rows sit on the edges of the ranges: 0x1F is replaced but 0x20 is not, 0x7E stays but 0x7F
// is replaced. The letters from 0xC0 to 0xFF lie 0x350 below their code points, as in 0xC0 to
// U+0410 and 0xFF to U+044F, while 0xA8 and 0xB8 fall outside that run.
const ByteCase kByteCases[] = {
    {"Nul", 0x00, u'\u0000', cp1251::kControlMark},
    {"Tab", 0x09, u'\u0009', cp1251::kControlMark},
    {"LineFeed", 0x0A, u'\u000A', cp1251::kControlMark},
    {"CarriageReturn", 0x0D, u'\u000D', cp1251::kControlMark},
    {"UnitSeparator", 0x1F, u'\u001F', cp1251::kControlMark},
    {"Space", 0x20, u' ', u' '},
    {"Tilde", 0x7E, u'~', u'~'},
    {"Del", 0x7F, u'\u007F', cp1251::kControlMark},
    {"Unassigned", 0x98, u'\u0098', cp1251::kPlaceholder},
    {"Dje", 0x80, u'\u0402', u'\u0402'},
    {"Euro", 0x88, u'\u20AC', u'\u20AC'},
    {"NoBreakSpace", 0xA0, u'\u00A0', u'\u00A0'},
    {"CapitalYo", 0xA8, u'\u0401', u'\u0401'},
    {"SmallYo", 0xB8, u'\u0451', u'\u0451'},
    {"NumeroSign", 0xB9, u'\u2116', u'\u2116'},
    {"CapitalA", 0xC0, u'\u0410', u'\u0410'},
    {"CapitalYa", 0xDF, u'\u042F', u'\u042F'},
    {"SmallA", 0xE0, u'\u0430', u'\u0430'},
    {"SmallYa", 0xFF, u'\u044F', u'\u044F'},
};

INSTANTIATE_TEST_SUITE_P(Bytes, Cp1251ByteTest, ::testing::ValuesIn(kByteCases),
                         ::vestrel::testing::CaseName());

struct TextCase {
    const char* name;
    std::string bytes;
    std::u16string decoded;
    std::u16string visible;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Cp1251TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(Cp1251TextTest, KeepsOneCharacterPerByte) {
    const TextCase& c = GetParam();
    EXPECT_EQ(cp1251::Decode(c.bytes), c.decoded);
    EXPECT_EQ(cp1251::DecodeVisible(c.bytes), c.visible);

    // The text already there must survive, so a version that overwrites its output would lose the
    // "<".
    std::u16string appended = u"<";
    cp1251::AppendVisible(c.bytes, appended);
    EXPECT_EQ(appended, u"<" + c.visible);
}

// The marks are written out as "?" here, which pins the value that the byte cases only name. CR
// and LF give one mark each, so "a\r\nb" stays four characters long. The NUL case passes its
// length, since a plain literal would end at the NUL.
const TextCase kTextCases[] = {
    {"Empty", "", u"", u""},
    {"Ascii", "AP-Hall 02:1A", u"AP-Hall 02:1A", u"AP-Hall 02:1A"},
    {"RussianWords", "\xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.",
     u"\u041F\u043E\u0442\u0435\u0440\u044F \u0434\u0430\u043D\u043D\u044B\u0445.",
     u"\u041F\u043E\u0442\u0435\u0440\u044F \u0434\u0430\u043D\u043D\u044B\u0445."},
    {"LineBreaksShowAsTheFileWritesThem", "a\r\nb", u"a\r\nb", u"a??b"},
    {"EmbeddedNul", std::string("x\0y", 3), std::u16string(u"x\0y", 3), u"x?y"},
};

INSTANTIATE_TEST_SUITE_P(Texts, Cp1251TextTest, ::testing::ValuesIn(kTextCases),
                         ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel

namespace vestrel {
namespace {

// Every byte encodes back to itself; characters outside the code page are refused.
TEST(Cp1251Encode, IsTheTablesInverseAndRefusesWhatItLacks) {
    for (int b = 0; b < 256; ++b) {
        // This covers 0x98 too: it decodes to U+0098, which must encode back to 0x98.
        const char16_t c = cp1251::Decode(static_cast<unsigned char>(b));
        EXPECT_EQ(cp1251::Encode(std::u16string(1, c)), std::string(1, static_cast<char>(b)))
            << "byte " << b;
    }
    EXPECT_EQ(cp1251::Encode(u"25 \u0434\u0435\u043A \u2116"), std::string("25 \xE4\xE5\xEA \xB9"));
    // The four digits could be encoded, yet one character outside the table refuses the whole
    // text; no partial result comes back.
    EXPECT_EQ(cp1251::Encode(u"2026\u5E74"), std::nullopt);    // 年
    // Keeping just the low byte would give 0xE9, which is a Cyrillic letter in this code page.
    EXPECT_EQ(cp1251::Encode(u"\u00E9"), std::nullopt);        // é: Latin-1, not Cyrillic
    EXPECT_EQ(cp1251::Encode(u"\xD83D\xDE00"), std::nullopt);  // a surrogate pair
}

}  // namespace
}  // namespace vestrel
