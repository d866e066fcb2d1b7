/*
 * Checks the case-insensitive comparison with its hash, and the list that searches by it. The list
 * can look entries up through an index or by scanning, and both ways must give the same answer:
 * the first equal entry, or none. Fixed examples cover positions that shift after deletes, a long
 * random run compares the two kinds of list step by step, and the last test covers the change
 * notifications.
 */
#include "monitor/text_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "monitor/text_compare.h"
#include "tests/support/case_name.h"

namespace vestrel {
namespace {

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

// Cases show by name in test listings.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class SameTextIgnoringCaseTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(SameTextIgnoringCaseTest, ComparesBothWaysAndHashesEqualTextsAlike) {
    // Equal texts must hash alike, or an indexed search would miss them. Unequal texts may share a
    // hash, so nothing is checked for them.
    const CompareCase& c = GetParam();
    EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(SameTextIgnoringCase(c.b, c.a), c.equal);
    if (c.equal) {
        EXPECT_EQ(CaseInsensitiveHash(c.a), CaseInsensitiveHash(c.b));
    }
}

// No single bit separates the pairs: \xC0 and \xE0 differ by 0x20, \xA8 and \xB8 by 0x10, \x81 and
// \x83 by 0x02. On the other hand \xB9 and \x99 differ by 0x20 and are not a pair.
const CompareCase kCompareCases[] = {
    {"Identical", "02:1a:2b", "02:1a:2b", true},
    {"AsciiLetters", "AP-Hall-ab", "ap-hALL-AB", true},
    {"EmptyTexts", "", "", true},
    {"DifferentLength", "abc", "abcd", false},
    {"DifferentLetters", "abc", "abd", false},
    // Neighbours of the ASCII letters that differ by the same bit are not letters.
    {"AtSignAndBacktick", "@", "`", false},
    {"BracketsAndBraces", "[\\]^", "{|}~", false},
    // Windows-1251: А..Я and а..я.
    {"CyrillicAlphabet", "\xC0\xC1\xC2\xD7\xDF", "\xE0\xE1\xE2\xF7\xFF", true},
    {"CyrillicMixedCase", "\xD2\xEE\xF7\xEA\xE0", "\xF2\xCE\xD7\xCA\xC0", true},
    {"YoPair", "\xA8", "\xB8", true},
    {"YoIsNotYe", "\xA8", "\xC5", false},
    // Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ and their small letters.
    {"UpperHalfPairs", "\x80\x81\x8A\x8C\x8D\x8E\x8F\xA1\xA3\xA5\xAA\xAF\xB2\xBD",
     "\x90\x83\x9A\x9C\x9D\x9E\x9F\xA2\xBC\xB4\xBA\xBF\xB3\xBE", true},
    {"CyrillicNeighbours", "\xC0", "\xC1", false},
    {"LatinAIsNotCyrillicA", "A", "\xC0", false},
    {"NumeroSignIsNoLetter", "\xB9", "\x99", false},
};

INSTANTIATE_TEST_SUITE_P(Texts, SameTextIgnoringCaseTest, ::testing::ValuesIn(kCompareCases),
                         ::vestrel::testing::CaseName());

// The index must give exactly what a scan from the first entry gives.
class TextListFindTest : public ::testing::TestWithParam<TextList::Search> {};

TEST_P(TextListFindTest, FindsFirstEqualEntryAcrossDeletes) {
    TextList list(GetParam());
    list.Append("aa:bb");
    list.Append("\xC0P-1");  // "АP-1"
    list.Append("AA:BB");
    list.Append("cc");

    EXPECT_EQ(list.Find("Aa:bB"), 0u);
    EXPECT_EQ(list.Find("\xE0p-1"), 1u);
    EXPECT_EQ(list.Find("cc"), 3u);
    // A text that is only the beginning of an entry does not match.
    EXPECT_EQ(list.Find("aa:b"), std::nullopt);
    EXPECT_EQ(list.Find("a-p-1"), std::nullopt);

    // Later entries move down by one, so "AA:BB" goes from 2 to 1 and "cc" from 3 to 2. An index
    // that kept the old positions would fail here.
    list.Delete(0);  // the equal entry after it becomes the first
    EXPECT_EQ(list.Find("aa:bb"), 1u);
    EXPECT_EQ(list.Find("cc"), 2u);
    EXPECT_EQ(list[1], "AA:BB");

    list.Delete(1);
    EXPECT_EQ(list.Find("aa:bb"), std::nullopt);
    // Two entries are left, so the new one lands at 2 and is found although equal texts were
    // deleted before it.
    list.Append("aA:Bb");
    EXPECT_EQ(list.Find("AA:BB"), 2u);
    EXPECT_EQ(list.Count(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Lists, TextListFindTest,
                         ::testing::Values(TextList::Search::Indexed, TextList::Search::None),
                         [](const auto& info) {
                             return info.param == TextList::Search::Indexed ? "Indexed" : "Scanned";
                         });

TEST(TextListIndex, AgreesWithScanOverManyChanges) {
    TextList indexed(TextList::Search::Indexed);
    TextList scanned(TextList::Search::None);
    // Few words make long runs of equal entries; many make the index grow and wrap around.
    std::vector<std::string> words = {"a", "A", "b", "\xA8", "\xB8", "", "ab", "AB", "Ab"};
    for (int i = 0; i < 400; ++i) {
        // Gives w0, W0, w1, W1 and so on up to W199: 400 spellings, but only 200 different texts
        // when case is ignored.
        std::string word(1, i % 2 ? 'W' : 'w');
        word += std::to_string(i / 2);
        words.push_back(word);
    }
    // The fixed seed, with plain remainders instead of a library distribution, repeats the same
    // steps on each run, so a reported step can be reproduced.
    std::mt19937 random(20240305);
    for (int step = 0; step < 20000; ++step) {
        const std::string& word = words[random() % words.size()];
        // An empty list takes the append branch, which also avoids a remainder by zero below.
        // About one step in three deletes, so the lists keep growing overall.
        if (random() % 3 == 0 && indexed.Count() > 0) {
            const std::size_t at = random() % indexed.Count();
            indexed.Delete(at);
            scanned.Delete(at);
        } else {
            indexed.Append(word);
            scanned.Append(word);
        }
        const std::string& probe = words[random() % words.size()];
        // Stops at the first disagreement, which points to the change that caused it. The probe is
        // drawn separately from the changed word, so absent texts are tried too.
        ASSERT_EQ(indexed.Find(probe), scanned.Find(probe))
            << "step " << step << " probe " << probe;
    }
    EXPECT_EQ(indexed.Entries(), scanned.Entries());
}

TEST(TextListObserver, SeesEveryChangeAsItHappens) {
    TextList list;
    std::vector<std::string> seen;
    list.SetObserver([&](const TextList::Change& change) {
        // The list already shows the change when the observer runs.
        if (change.kind == TextList::Change::Kind::Append) {
            seen.push_back("append " + std::to_string(change.index) + " " +
                           std::string(list[change.index]));
        } else {
            // The deleted entry is already gone, so its index tells only where it stood and must
            // not be used to read it. Deleting 1 of three entries reports a count of 2.
            seen.push_back("delete " + std::to_string(change.index) + " count " +
                           std::to_string(list.Count()));
        }
    });
    list.Append("x");
    list.Append("y");
    list.Append("z");
    list.Delete(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"append 0 x", "append 1 y", "append 2 z",
                                              "delete 1 count 2"}));
}

}  // namespace
}  // namespace vestrel
