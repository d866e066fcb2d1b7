// The pane's toolkit-free state: keyboard commands, words, copied text, the reaction to list
// changes, widths and offsets, and lifetimes of the model against its list.
#include "app/pane_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "monitor/text_list.h"
#include "tests/app/list_ops.h"
#include "tests/support/case_name.h"

namespace vestrel {

// GoogleTest finds a PrintTo by argument-dependent lookup, which searches the namespace of the
// argument's type. It therefore stands directly in vestrel, beside TextPosition, and not in the
// unnamed namespace below, where that lookup would not see it. Without it a failed comparison
// would print raw bytes instead of something like "(2, 5)".
void PrintTo(const TextPosition& p, std::ostream* os) {
    *os << "(" << p.line << ", " << p.column << ")";
}

namespace {

using Lines = std::vector<std::string>;

// The tests call this before SetList, so the lines are already there when the model takes the list
// on. Lines appended after SetList reach the model as changes instead, which clear the selection
// and move the caret.
void Fill(TextList& list, const Lines& lines) {
    for (const std::string& line : lines) list.Append(line);
}

// ---------------------------------------------------------------------------------------------
// Keyboard commands, on one text:
//   0 "one two"         7 bytes
//   1 ""
//   2 "three  four"    11 bytes, two blanks
//   3 "ab"
//   4 "five six seven" 14 bytes
const Lines kKeyText = {"one two", "", "three  four", "ab", "five six seven"};

// The three flags are Shift, Ctrl and Alt in that order. All are plain bools given by position, so
// reordering the fields of KeyStroke would still compile and quietly swap the modifiers in every
// row below.
KeyStroke Plain(PaneKey key) { return KeyStroke{key, false, false, false}; }
KeyStroke Shift(PaneKey key) { return KeyStroke{key, true, false, false}; }
KeyStroke Ctrl(PaneKey key) { return KeyStroke{key, false, true, false}; }
KeyStroke CtrlShift(PaneKey key) { return KeyStroke{key, true, true, false}; }
KeyStroke Alt(PaneKey key) { return KeyStroke{key, false, false, true}; }

// A row of the keyboard table: a starting selection, the keys pressed one after the other, and the
// selection they must leave. The anchor is the end that stays and the caret the end that moves, so
// the caret may lie before the anchor, as in a selection made backwards.
struct KeyCase {
    const char* name;
    TextPosition anchor;  // before the keys
    TextPosition caret;
    std::vector<KeyStroke> keys;
    // Passed with every key, though it matters only to Page Up and Page Down. Zero is a legal
    // value, for a pane too low to show a whole line, and must still move by one line.
    std::size_t pageLines;
    KeyOutcome outcome;  // of the last key
    TextPosition expectedAnchor;
    TextPosition expectedCaret;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PaneModelKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Replays the keys of one row against a fresh model, so state such as the goal column of Up and
// Down carries over between the keys of a row but never from one row to the next.
TEST_P(PaneModelKeyTest, MovesCaretAndSelection) {
    const KeyCase& c = GetParam();
    TextList list;
    Fill(list, kKeyText);
    PaneModel model;
    model.SetList(&list);
    model.Select(c.anchor, c.caret);

    // Overwritten by each key, so only the outcome of the last one is compared. A row without keys
    // would end as Ignored.
    KeyOutcome outcome = KeyOutcome::Ignored;
    for (const KeyStroke& key : c.keys) outcome = model.Press(key, c.pageLines);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(model.Anchor(), c.expectedAnchor);
    EXPECT_EQ(model.Caret(), c.expectedCaret);
    // The pane only shows the list: whether a key is moved, refused or ignored, the entries must
    // be the same afterwards.
    EXPECT_EQ(list.Entries(), kKeyText) << "a key changed the list";
}

using P = TextPosition;
using PK = PaneKey;
// Moved means that the key was handled as a movement or selection command, not that the caret
// changed place: Left at the start of the text gives it too, and so does Ctrl+A.
constexpr KeyOutcome kMoved = KeyOutcome::Moved;
constexpr KeyOutcome kCopy = KeyOutcome::Copy;
constexpr KeyOutcome kRefused = KeyOutcome::Refused;
constexpr KeyOutcome kIgnored = KeyOutcome::Ignored;

// No advances are set in this suite, so each byte is one unit wide and a goal x equals a column.
// In DownReturnsToGoalColumnAfterShortLine the caret starts at {2, 5}, is held to {3, 2} by the
// two bytes of "ab", and reaches {4, 5} because the goal is still 5. In HorizontalMoveResetsGoal a
// Left in between goes to {3, 1} and makes 1 the new goal, so the next Down ends at {4, 1}. Rows
// without Shift that move expect anchor and caret to be equal, as such a move drops the selection.
const KeyCase kKeyCases[] = {
    // Left and Right
    {"LeftMovesOneByte", {0, 3}, {0, 3}, {Plain(PK::Left)}, 3, kMoved, {0, 2}, {0, 2}},
    {"LeftAtLineStartGoesToPreviousLineEnd",
     {2, 0},
     {2, 0},
     {Plain(PK::Left)},
     3,
     kMoved,
     {1, 0},
     {1, 0}},
    {"LeftAtTextStartStays", {0, 0}, {0, 0}, {Plain(PK::Left)}, 3, kMoved, {0, 0}, {0, 0}},
    {"LeftCollapsesSelectionOntoItsStart",
     {2, 3},
     {0, 1},
     {Plain(PK::Left)},
     3,
     kMoved,
     {0, 1},
     {0, 1}},
    {"ShiftLeftExtends",
     {0, 3},
     {0, 3},
     {Shift(PK::Left), Shift(PK::Left)},
     3,
     kMoved,
     {0, 3},
     {0, 1}},
    {"ShiftLeftAcrossLineBreak",
     {2, 1},
     {2, 1},
     {Shift(PK::Left), Shift(PK::Left)},
     3,
     kMoved,
     {2, 1},
     {1, 0}},
    {"RightAtLineEndGoesToNextLine", {0, 7}, {0, 7}, {Plain(PK::Right)}, 3, kMoved, {1, 0}, {1, 0}},
    {"RightAtTextEndStays", {4, 14}, {4, 14}, {Plain(PK::Right)}, 3, kMoved, {4, 14}, {4, 14}},
    {"RightCollapsesSelectionOntoItsEnd",
     {0, 1},
     {2, 3},
     {Plain(PK::Right)},
     3,
     kMoved,
     {2, 3},
     {2, 3}},
    {"ShiftRightShrinksBackwardSelection",
     {0, 5},
     {0, 2},
     {Shift(PK::Right)},
     3,
     kMoved,
     {0, 5},
     {0, 3}},
    // Words
    {"CtrlRightGoesToNextWord", {0, 0}, {0, 0}, {Ctrl(PK::Right)}, 3, kMoved, {0, 4}, {0, 4}},
    {"CtrlRightSkipsAllBlanks", {2, 1}, {2, 1}, {Ctrl(PK::Right)}, 3, kMoved, {2, 7}, {2, 7}},
    {"CtrlRightFromLastWordGoesToLineEnd",
     {2, 8},
     {2, 8},
     {Ctrl(PK::Right)},
     3,
     kMoved,
     {2, 11},
     {2, 11}},
    {"CtrlRightAtLineEndGoesToNextLine",
     {0, 7},
     {0, 7},
     {Ctrl(PK::Right)},
     3,
     kMoved,
     {1, 0},
     {1, 0}},
    {"CtrlLeftGoesToWordStart", {2, 9}, {2, 9}, {Ctrl(PK::Left)}, 3, kMoved, {2, 7}, {2, 7}},
    {"CtrlLeftFromWordStartGoesToPreviousWord",
     {2, 7},
     {2, 7},
     {Ctrl(PK::Left)},
     3,
     kMoved,
     {2, 0},
     {2, 0}},
    {"CtrlLeftAtLineStartGoesToPreviousLineEnd",
     {3, 0},
     {3, 0},
     {Ctrl(PK::Left)},
     3,
     kMoved,
     {2, 11},
     {2, 11}},
    {"CtrlShiftRightSelectsWord",
     {4, 5},
     {4, 5},
     {CtrlShift(PK::Right)},
     3,
     kMoved,
     {4, 5},
     {4, 9}},
    // Up and Down
    {"DownKeepsColumn",
     {0, 2},
     {0, 2},
     {Plain(PK::Down), Plain(PK::Down)},
     3,
     kMoved,
     {2, 2},
     {2, 2}},
    {"DownClampsToShortLine", {2, 5}, {2, 5}, {Plain(PK::Down)}, 3, kMoved, {3, 2}, {3, 2}},
    {"DownReturnsToGoalColumnAfterShortLine",
     {2, 5},
     {2, 5},
     {Plain(PK::Down), Plain(PK::Down)},
     3,
     kMoved,
     {4, 5},
     {4, 5}},
    {"UpThroughEmptyLineKeepsGoal",
     {2, 5},
     {2, 5},
     {Plain(PK::Up), Plain(PK::Up)},
     3,
     kMoved,
     {0, 5},
     {0, 5}},
    {"HorizontalMoveResetsGoal",
     {2, 5},
     {2, 5},
     {Plain(PK::Down), Plain(PK::Left), Plain(PK::Down)},
     3,
     kMoved,
     {4, 1},
     {4, 1}},
    {"UpOnFirstLineStays", {0, 3}, {0, 3}, {Plain(PK::Up)}, 3, kMoved, {0, 3}, {0, 3}},
    {"DownOnLastLineStays", {4, 3}, {4, 3}, {Plain(PK::Down)}, 3, kMoved, {4, 3}, {4, 3}},
    {"ShiftDownSelectsIntoNextLine", {0, 2}, {0, 2}, {Shift(PK::Down)}, 3, kMoved, {0, 2}, {1, 0}},
    {"DownDropsSelection", {0, 1}, {0, 4}, {Plain(PK::Down)}, 3, kMoved, {1, 0}, {1, 0}},
    // Home and End
    {"HomeGoesToLineStart", {2, 5}, {2, 5}, {Plain(PK::Home)}, 3, kMoved, {2, 0}, {2, 0}},
    {"EndGoesToLineEnd", {2, 5}, {2, 5}, {Plain(PK::End)}, 3, kMoved, {2, 11}, {2, 11}},
    {"ShiftHomeSelectsToLineStart", {2, 5}, {2, 5}, {Shift(PK::Home)}, 3, kMoved, {2, 5}, {2, 0}},
    {"ShiftEndSelectsToLineEnd", {4, 5}, {4, 5}, {Shift(PK::End)}, 3, kMoved, {4, 5}, {4, 14}},
    {"CtrlHomeGoesToTextStart", {4, 3}, {4, 3}, {Ctrl(PK::Home)}, 3, kMoved, {0, 0}, {0, 0}},
    {"CtrlEndGoesToTextEnd", {1, 0}, {1, 0}, {Ctrl(PK::End)}, 3, kMoved, {4, 14}, {4, 14}},
    {"CtrlShiftEndSelectsToTextEnd",
     {1, 0},
     {1, 0},
     {CtrlShift(PK::End)},
     3,
     kMoved,
     {1, 0},
     {4, 14}},
    {"CtrlShiftHomeSelectsToTextStart",
     {3, 1},
     {3, 1},
     {CtrlShift(PK::Home)},
     3,
     kMoved,
     {3, 1},
     {0, 0}},
    // Page Up and Page Down
    {"PageDownMovesOnePage", {0, 2}, {0, 2}, {Plain(PK::PageDown)}, 3, kMoved, {3, 2}, {3, 2}},
    {"PageDownStopsAtLastLine", {3, 1}, {3, 1}, {Plain(PK::PageDown)}, 3, kMoved, {4, 1}, {4, 1}},
    {"PageUpMovesOnePage", {4, 5}, {4, 5}, {Plain(PK::PageUp)}, 2, kMoved, {2, 5}, {2, 5}},
    {"PageUpStopsAtFirstLine", {2, 3}, {2, 3}, {Plain(PK::PageUp)}, 10, kMoved, {0, 3}, {0, 3}},
    {"ShiftPageDownSelects", {0, 2}, {0, 2}, {Shift(PK::PageDown)}, 2, kMoved, {0, 2}, {2, 2}},
    {"EmptyPageMovesOneLine", {0, 2}, {0, 2}, {Plain(PK::PageDown)}, 0, kMoved, {1, 0}, {1, 0}},
    // Select all and copy
    {"CtrlASelectsAll", {2, 3}, {2, 3}, {Ctrl(PK::A)}, 3, kMoved, {0, 0}, {4, 14}},
    {"CtrlCAsksForCopy", {0, 1}, {2, 3}, {Ctrl(PK::C)}, 3, kCopy, {0, 1}, {2, 3}},
    {"CtrlInsertAsksForCopy", {0, 1}, {2, 3}, {Ctrl(PK::Insert)}, 3, kCopy, {0, 1}, {2, 3}},
    // Editing is refused and leaves the selection alone.
    {"TypingRefused", {0, 1}, {2, 3}, {Plain(PK::Character)}, 3, kRefused, {0, 1}, {2, 3}},
    {"PlainARefused", {0, 1}, {2, 3}, {Plain(PK::A)}, 3, kRefused, {0, 1}, {2, 3}},
    {"PlainCRefused", {0, 1}, {2, 3}, {Plain(PK::C)}, 3, kRefused, {0, 1}, {2, 3}},
    {"DeleteRefused", {0, 1}, {2, 3}, {Plain(PK::Delete)}, 3, kRefused, {0, 1}, {2, 3}},
    {"BackspaceRefused", {0, 1}, {2, 3}, {Plain(PK::Backspace)}, 3, kRefused, {0, 1}, {2, 3}},
    {"EnterRefused", {0, 1}, {2, 3}, {Plain(PK::Enter)}, 3, kRefused, {0, 1}, {2, 3}},
    {"CtrlVRefused", {0, 1}, {2, 3}, {Ctrl(PK::V)}, 3, kRefused, {0, 1}, {2, 3}},
    {"ShiftInsertRefused", {0, 1}, {2, 3}, {Shift(PK::Insert)}, 3, kRefused, {0, 1}, {2, 3}},
    {"CtrlXRefused", {0, 1}, {2, 3}, {Ctrl(PK::X)}, 3, kRefused, {0, 1}, {2, 3}},
    {"ShiftDeleteRefused", {0, 1}, {2, 3}, {Shift(PK::Delete)}, 3, kRefused, {0, 1}, {2, 3}},
    // Not the pane's keys.
    {"OtherKeysIgnored", {0, 1}, {2, 3}, {Plain(PK::Other)}, 3, kIgnored, {0, 1}, {2, 3}},
    {"AltKeysIgnored", {0, 1}, {2, 3}, {Alt(PK::Left)}, 3, kIgnored, {0, 1}, {2, 3}},
};

// Two namespaces called testing meet here: GoogleTest's at global scope and the project's own
// inside vestrel. Both are written from the global scope, since a bare "testing" in this place
// would find the project's.
INSTANTIATE_TEST_SUITE_P(Keys, PaneModelKeyTest, ::testing::ValuesIn(kKeyCases),
                         ::vestrel::testing::CaseName());

// Claims is asked without a model, while Press does the work, so the two decisions are made apart
// and could drift. This ties them together: a key is claimed exactly when Press gives something
// other than Ignored.
TEST(PaneModelKeys, ClaimsExactlyTheKeysItActsOn) {
    // The loop relies on the enumerators running without gaps from zero and on Other being the
    // last. A key added after Other would not be tested.
    for (int k = 0; k <= static_cast<int>(PaneKey::Other); ++k) {
        const auto key = static_cast<PaneKey>(k);
        TextList list;
        Fill(list, kKeyText);
        PaneModel model;
        model.SetList(&list);
        // Ctrl and Shift together are not among the combinations tried. The four strokes share one
        // model, which does no harm, as only the difference between Ignored and the other outcomes
        // counts here.
        for (const KeyStroke& stroke : {Plain(key), Ctrl(key), Shift(key), Alt(key)}) {
            EXPECT_EQ(PaneModel::Claims(stroke), model.Press(stroke, 3) != KeyOutcome::Ignored)
                << "key " << k;
        }
    }
}

// With no lines at all, {0, 0} is the only position there is. Each movement must stay on it rather
// than index a line that does not exist, and Ctrl+A selects nothing because both ends of the text
// coincide.
TEST(PaneModelKeys, EmptyPaneStaysAtStart) {
    TextList list;
    PaneModel model;
    model.SetList(&list);
    for (const KeyStroke& stroke :
         {Plain(PK::Down), Plain(PK::Right), Ctrl(PK::End), Shift(PK::PageDown), Ctrl(PK::A)}) {
        model.Press(stroke, 3);
        EXPECT_EQ(model.Caret(), P{});
        EXPECT_FALSE(model.HasSelection());
    }
}

// ---------------------------------------------------------------------------------------------
// Proportional widths: Up and Down aim at the x where they started, not at a byte count.
TEST(PaneModelKeys, VerticalMovesKeepTheGoalX) {
    TextList list;
    Fill(list, {"iiiiii", "WW", "iiiiii"});
    PaneModel model;
    PaneModel::Advances advances{};
    // Gives every byte a width before the two letters under test get their own; the braces alone
    // would leave the rest at zero.
    advances.fill(2);
    advances['i'] = 1;
    advances['W'] = 4;
    model.SetAdvances(advances);
    model.SetList(&list);
    // Four "i" of one unit each make x = 4. In "WW" the boundaries lie at 0, 4 and 8, so the caret
    // lands at column 1; a goal kept as a byte count would have given column 2. Back among the
    // narrow letters, x = 4 is column 4 again.
    model.PlaceCaret(P{0, 4}, false);  // x = 4
    model.Press(Plain(PK::Down), 3);
    EXPECT_EQ(model.Caret(), (P{1, 1}));  // x = 4 too
    model.Press(Plain(PK::Down), 3);
    EXPECT_EQ(model.Caret(), (P{2, 4}));
}

// A horizontal point in the units of the advances, counted from the start of the line. It may be
// negative or lie past the end of the text, and then the nearest end of the line is taken.
struct HitCase {
    const char* name;
    PaneModel::Width x;
    std::size_t column;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class PaneModelHitTest : public ::testing::TestWithParam<HitCase> {};

// "iWi" with i = 2 and W = 8 units: boundaries at 0, 2, 10, 12.
TEST_P(PaneModelHitTest, FindsNearestBoundary) {
    const HitCase& c = GetParam();
    TextList list;
    Fill(list, {"iWi"});
    PaneModel model;
    PaneModel::Advances advances{};
    advances.fill(1);
    advances['i'] = 2;
    advances['W'] = 8;
    model.SetAdvances(advances);
    model.SetList(&list);
    EXPECT_EQ(model.PositionAt(0, c.x), (P{0, c.column}));
    const PaneModel::Width boundaries[] = {0, 2, 10, 12};
    // XOf goes the other way, from the column to its boundary, and not back to the point that was
    // asked for: x = 500 gives column 3, whose x is 12.
    EXPECT_EQ(model.XOf(P{0, c.column}), boundaries[c.column]);
}

// The middle of a byte decides, and a point exactly on it goes to the right. "W" spans 2 to 10
// with its middle at 6, so 5 gives column 1 and 6 gives column 2; the first "i" has its middle at
// 1, which already gives column 1.
const HitCase kHitCases[] = {
    {"LeftOfText", -30, 0},    {"FirstHalfOfNarrow", 0, 0}, {"SecondHalfOfNarrow", 1, 1},
    {"FirstHalfOfWide", 5, 1}, {"SecondHalfOfWide", 6, 2},  {"LastByte", 11, 3},
    {"RightOfText", 500, 3},
};

INSTANTIATE_TEST_SUITE_P(Points, PaneModelHitTest, ::testing::ValuesIn(kHitCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Double-click words: runs of non-blank bytes, so a MAC address or a point name is one word.
//   "02:1A:2B:3C  AP-Hall\x01x": MAC 0..11, blanks 11..13, name 13..20, control 20, "x" 21.
struct WordCase {
    const char* name;
    Lines lines;
    TextPosition at;
    TextPosition expectedAnchor;
    TextPosition expectedCaret;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class PaneModelWordTest : public ::testing::TestWithParam<WordCase> {};

// The selection runs forward, with the anchor at the start of the run and the caret just after its
// last byte, so that Shift with a movement key afterwards extends it from the end.
TEST_P(PaneModelWordTest, SelectsTheWordAtThePoint) {
    const WordCase& c = GetParam();
    TextList list;
    Fill(list, c.lines);
    PaneModel model;
    model.SetList(&list);
    model.SelectWordAt(c.at);
    EXPECT_EQ(model.Anchor(), c.expectedAnchor);
    EXPECT_EQ(model.Caret(), c.expectedCaret);
}

// A hex escape takes in every hex digit that follows it. Here "x" is not one, so the control byte
// ends after "01" and "x" is a byte of its own. The empty second line serves the rows about an
// empty line and about a point beyond the text.
const Lines kWordLine = {"02:1A:2B:3C  AP-Hall\x01x", ""};

// A point on a blank selects the whole run of blanks, and the end of a line counts as its last
// word: column 22 selects 21 to 22. A position beyond the text is first brought to its end, so {9,
// 99} becomes {1, 0}. In the last row the literal is split because "c" and "d" are hex digits and
// would otherwise join the escape before them.
const WordCase kWordCases[] = {
    {"MacAddressIsOneWord", kWordLine, {0, 4}, {0, 0}, {0, 11}},
    {"StartOfWord", kWordLine, {0, 13}, {0, 13}, {0, 20}},
    {"BlankRun", kWordLine, {0, 12}, {0, 11}, {0, 13}},
    {"ControlByteSeparates", kWordLine, {0, 20}, {0, 20}, {0, 21}},
    {"EndOfLineTakesLastWord", kWordLine, {0, 22}, {0, 21}, {0, 22}},
    {"EmptyLineSelectsNothing", kWordLine, {1, 0}, {1, 0}, {1, 0}},
    {"BeyondTextClamps", kWordLine, {9, 99}, {1, 0}, {1, 0}},
    {"CyrillicLettersFormWords", {"\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"}, {0, 2}, {0, 0}, {0, 6}},
    {"NoBreakSpaceSeparates",
     {"ab\xA0"
      "cd"},
     {0, 4},
     {0, 3},
     {0, 5}},
};

INSTANTIATE_TEST_SUITE_P(Words, PaneModelWordTest, ::testing::ValuesIn(kWordCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// The copied text: decoded, one character per byte, the given line break between lines.
struct CopyCase {
    const char* name;
    Lines lines;
    TextPosition anchor;
    TextPosition caret;
    std::u16string lineBreak;
    std::u16string expected;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class PaneModelCopyTest : public ::testing::TestWithParam<CopyCase> {};

// Anchor and caret may come in either order; the text is always given from the earlier position to
// the later one.
TEST_P(PaneModelCopyTest, GivesTheSelectedTextDecoded) {
    const CopyCase& c = GetParam();
    TextList list;
    Fill(list, c.lines);
    PaneModel model;
    model.SetList(&list);
    model.Select(c.anchor, c.caret);
    EXPECT_EQ(model.SelectedText(c.lineBreak), c.expected);
}

const Lines kCopyText = {"one two", "", "three  four"};

// From {0, 4} to {2, 5} the copy takes "two", nothing from the empty line, and "three", with two
// breaks between them. Only the ends of list lines give a break: a CR or LF byte inside a line
// becomes "?" like other control bytes, so eight bytes give eight characters. Byte 0x98 has no
// character in Windows-1251 and becomes U+FFFD.
const CopyCase kCopyCases[] = {
    {"NoSelectionIsEmpty", kCopyText, {0, 3}, {0, 3}, u"\r\n", u""},
    {"WithinOneLine", kCopyText, {0, 1}, {0, 5}, u"\r\n", u"ne t"},
    {"AcrossLinesWithCrLf", kCopyText, {0, 4}, {2, 5}, u"\r\n", u"two\r\n\r\nthree"},
    {"AcrossLinesWithLf", kCopyText, {0, 4}, {2, 5}, u"\n", u"two\n\nthree"},
    {"BackwardSelection", kCopyText, {2, 5}, {0, 4}, u"\n", u"two\n\nthree"},
    {"WholeLineWithItsBreak", kCopyText, {0, 0}, {1, 0}, u"\n", u"one two\n"},
    {"Cyrillic",
     {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
     {0, 0},
     {0, 11},
     u"\n",
     u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
    {"ControlBytesAreCopiedAsTheFileWritesThem",
     {"a\r\nb\tc\x7F\x98"},
     {0, 0},
     {0, 8},
     u"\n",
     u"a??b?c?\uFFFD"},
    {"PositionsBeyondTextClamp", kCopyText, {2, 7}, {40, 40}, u"\n", u"four"},
};

INSTANTIATE_TEST_SUITE_P(Selections, PaneModelCopyTest, ::testing::ValuesIn(kCopyCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Following the list: each change clears the selection and puts the caret where it happened.
using testing::AppendOp;
using testing::Apply;
using testing::DeleteOp;
using testing::Op;

// One list, one change to it, and where the caret must stand afterwards.
struct ChangeCase {
    const char* name;
    Lines before;
    Op op;
    TextPosition expectedCaret;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PaneModelChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PaneModelChangeTest, ClearsSelectionAndMovesCaretToTheChange) {
    const ChangeCase& c = GetParam();
    TextList list;
    Fill(list, c.before);
    PaneModel model;
    model.SetList(&list);
    std::vector<TextList::Change> heard;
    // Set after SetList and before the change, so the single call expected below can come only
    // from Apply.
    model.SetChangeListener([&](const TextList::Change& change) {
        // The model has already followed the change when the front-end hears of it.
        EXPECT_EQ(model.LineCount(), list.Count());
        heard.push_back(change);
    });
    // Gives the model a selection to lose; without it the check on HasSelection would pass
    // whatever the model did.
    model.SelectAll();

    Apply(list, c.op);

    // Must stop the test when it fails, since the next line reads heard[0].
    ASSERT_EQ(heard.size(), 1u);
    // The list's change and the test's Op have separate enumerations, so each is reduced to "was
    // it an append" before they are compared.
    EXPECT_EQ(heard[0].kind == TextList::Change::Kind::Append, c.op.kind == Op::Append);
    EXPECT_FALSE(model.HasSelection());
    EXPECT_EQ(model.Caret(), c.expectedCaret);
}

// After a delete the caret keeps the index of the line that went, held to the last line left:
// deleting 2 of three lines gives 1, and deleting the only line gives {0, 0}.
const ChangeCase kChangeCases[] = {
    {"AppendGoesToNewLine", {"a", "b", "c"}, AppendOp("d"), {3, 0}},
    {"AppendToEmptyList", {}, AppendOp("first"), {0, 0}},
    {"DeleteInMiddleGoesToTheLineThatMovedUp", {"a", "b", "c"}, DeleteOp(1), {1, 0}},
    {"DeleteFirst", {"a", "b", "c"}, DeleteOp(0), {0, 0}},
    {"DeleteLastGoesToNewLastLine", {"a", "b", "c"}, DeleteOp(2), {1, 0}},
    {"DeleteOnlyLine", {"a"}, DeleteOp(0), {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Changes, PaneModelChangeTest, ::testing::ValuesIn(kChangeCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Widths: every line's cached width follows appends and deletes, and the widest line is right
// after its line goes.
struct WidthCase {
    const char* name;
    Lines before;
    std::vector<Op> ops;
    PaneModel::Width expectedWidest;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class PaneModelWidthTest : public ::testing::TestWithParam<WidthCase> {};

// Ten against three makes the widest line differ from the longest one: "aW" is 13 units and "aaa"
// only 9, so a count of bytes would pick the wrong line.
PaneModel::Advances TestAdvances() {
    PaneModel::Advances advances{};
    advances.fill(3);
    advances['W'] = 10;
    return advances;
}

// The changes come after SetList, so the widths checked are those the model kept up to date while
// following the list, compared with a sum made afresh from the bytes.
TEST_P(PaneModelWidthTest, TracksEveryLineAndTheWidest) {
    const WidthCase& c = GetParam();
    TextList list;
    Fill(list, c.before);
    PaneModel model;
    model.SetAdvances(TestAdvances());
    model.SetList(&list);
    for (const Op& op : c.ops) Apply(list, op);

    EXPECT_EQ(model.WidestLine(), c.expectedWidest);
    ASSERT_EQ(model.LineCount(), list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        PaneModel::Width w = 0;
        // Where char is signed, bytes from 0x80 up would be negative and index outside the table
        // without this cast.
        for (char ch : list[i]) w += TestAdvances()[static_cast<unsigned char>(ch)];
        EXPECT_EQ(model.LineWidth(i), w) << "line " << i;
        EXPECT_EQ(model.XOf(P{i, list[i].size()}), w) << "line " << i;
    }
}

const WidthCase kWidthCases[] = {
    {"EmptyIsZero", {}, {}, 0},
    {"AdvancesWeighBytes", {"aW", "aaa"}, {}, 13},
    {"WiderAppendGrows", {"aa"}, {AppendOp("aaaa")}, 12},
    {"NarrowerAppendKeeps", {"aaaa"}, {AppendOp("a")}, 12},
    {"DeletingWidestShrinks", {"a", "WW", "aa"}, {DeleteOp(1)}, 6},
    {"DeletingNarrowerKeeps", {"a", "WW", "aa"}, {DeleteOp(0)}, 20},
    {"DeletingOneOfTwoWidestKeeps", {"WW", "a", "WW"}, {DeleteOp(0)}, 20},
    {"DeletingBothWidestShrinks", {"WW", "a", "WW"}, {DeleteOp(0), DeleteOp(1)}, 3},
    {"WiderAppendAfterTiesIsAlone", {"WW", "WW"}, {AppendOp("WWW"), DeleteOp(2)}, 20},
    {"DeletingAllIsZero", {"W", "a"}, {DeleteOp(0), DeleteOp(0)}, 0},
    {"AppendAfterWidestDeleted", {"WWW", "a"}, {DeleteOp(0), AppendOp("aa")}, 6},
    {"WidthsShiftUpAfterDelete", {"a", "aa", "aaa", "W"}, {DeleteOp(1), DeleteOp(0)}, 10},
};

INSTANTIATE_TEST_SUITE_P(Widths, PaneModelWidthTest, ::testing::ValuesIn(kWidthCases),
                         ::vestrel::testing::CaseName());

// Thousands of lines, deleted from everywhere: each cached width stays with its line as the lines
// below move up, and the widest is right whichever line went.
TEST(PaneModelWidths, FollowDeletesAnywhereInALongList) {
    TextList list;
    // A fixed seed, so that a failure at some step comes back at the same step in the next run.
    std::mt19937 random(20261222);
    // One line in seven is made of the wide letter. Lengths run from 1 to 40, so these lines start
    // at up to 400 units against at most 120 for the others.
    for (int i = 0; i < 3000; ++i) list.Append(std::string(1 + random() % 40, i % 7 ? 'a' : 'W'));
    PaneModel model;
    model.SetAdvances(TestAdvances());
    model.SetList(&list);
    const auto measure = [](std::string_view line) {
        PaneModel::Width w = 0;
        for (char ch : line) w += TestAdvances()[static_cast<unsigned char>(ch)];
        return w;
    };
    // 2500 deletes against 500 appends bring the list from 3000 lines down to 1000. It is never
    // empty, which the remainders by Count() below depend on.
    for (int step = 0; step < 2500; ++step) {
        list.Delete(random() % list.Count());
        // Up to 60 wide letters, or 600 units, so an appended line can overtake every line of the
        // first filling and later be deleted in its turn.
        if (step % 5 == 0) list.Append(std::string(1 + random() % 60, 'W'));
        const std::size_t probe = random() % list.Count();
        ASSERT_EQ(model.LineWidth(probe), measure(list[probe])) << "step " << step;
        if (step % 50 != 0) continue;  // the whole list now and then: each look costs a scan
        PaneModel::Width widest = 0;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            ASSERT_EQ(model.LineWidth(i), measure(list[i])) << "step " << step << " line " << i;
            widest = std::max(widest, measure(list[i]));
        }
        ASSERT_EQ(model.WidestLine(), widest) << "step " << step;
    }
}

// The change of advances must reach the widths already cached and also pick the widest line anew:
// by bytes "aaaaa" leads with 5, by the test's advances "WW" leads with 20 against 15.
TEST(PaneModelWidths, NewAdvancesRemeasureEveryLine) {
    TextList list;
    Fill(list, {"WW", "aaaaa"});
    PaneModel model;
    model.SetList(&list);
    EXPECT_EQ(model.WidestLine(), 5);  // one unit a byte until told otherwise
    model.SetAdvances(TestAdvances());
    EXPECT_EQ(model.WidestLine(), 20);
    EXPECT_EQ(model.LineWidth(1), 15);
}

// ---------------------------------------------------------------------------------------------
// Offsets as accessibility clients count them: one per byte, one per line break.
struct OffsetCase {
    const char* name;
    TextPosition at;
    std::size_t offset;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class PaneModelOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// "ab", "" and "cde" have five bytes and two breaks, which makes 7; the last line has no break
// after it. {1, 0} comes after "ab" and its break, at 3, and {2, 0} one break later, at 4. The end
// of a line and the start of the next have different offsets, so the mapping can be reversed
// without doubt.
TEST_P(PaneModelOffsetTest, MapsBothWays) {
    const OffsetCase& c = GetParam();
    TextList list;
    Fill(list, {"ab", "", "cde"});
    PaneModel model;
    model.SetList(&list);
    EXPECT_EQ(model.OffsetOf(c.at), c.offset);
    EXPECT_EQ(model.PositionOfOffset(c.offset), c.at);
    EXPECT_EQ(model.CharacterCount(), 7u);
}

const OffsetCase kOffsetCases[] = {
    {"TextStart", {0, 0}, 0},     {"FirstLineEnd", {0, 2}, 2}, {"EmptyLine", {1, 0}, 3},
    {"LastLineStart", {2, 0}, 4}, {"TextEnd", {2, 3}, 7},
};

INSTANTIATE_TEST_SUITE_P(Offsets, PaneModelOffsetTest, ::testing::ValuesIn(kOffsetCases),
                         ::vestrel::testing::CaseName());

// The text has six characters, so 100 is far outside and is held to the position after the last
// byte.
TEST(PaneModelOffsets, OffsetsBeyondTheTextGoToItsEnd) {
    TextList list;
    Fill(list, {"ab", "cde"});
    PaneModel model;
    model.SetList(&list);
    EXPECT_EQ(model.PositionOfOffset(100), (P{1, 3}));
}

// ---------------------------------------------------------------------------------------------
// Lifetimes: the model and its list may end in either order.
TEST(PaneModelLifetime, ListOutlivingTheModelReachesNobody) {
    TextList list;
    int heard = 0;
    {
        // Ends before the list does, so the model has to stop following the list as it goes.
        // Otherwise the append and the delete after this block would call into an object that no
        // longer exists.
        PaneModel model;
        model.SetList(&list);
        model.SetChangeListener([&](const TextList::Change&) { ++heard; });
        list.Append("seen");
    }
    list.Append("after the model");
    list.Delete(0);
    // Only "seen" was heard; the two later changes reached the list alone.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(PaneModelLifetime, ModelOutlivingTheListNeverTouchesIt) {
    PaneModel model;
    {
        // Freed at the end of this block while the model still follows it. The model must learn of
        // that by itself, as nothing here tells it before SetList(nullptr).
        auto list = std::make_unique<TextList>();
        model.SetList(list.get());
        list->Append("x");
        EXPECT_EQ(model.LineCount(), 1u);
    }
    // Forgetting the gone list must not reach it; the model then shows nothing.
    model.SetList(nullptr);
    EXPECT_EQ(model.LineCount(), 0u);
}

TEST(PaneModelLifetime, SwitchingListsStopsFollowingTheOldOne) {
    TextList first;
    TextList second;
    Fill(second, {"b1", "b2"});
    PaneModel model;
    int heard = 0;
    // Set before either list, which shows two things: taking on a list is not reported as a
    // change, as the count is still 0 after both SetList calls, and the listener stays with the
    // model when the list is switched.
    model.SetChangeListener([&](const TextList::Change&) { ++heard; });
    model.SetList(&first);
    model.SetList(&second);
    first.Append("ignored");
    EXPECT_EQ(heard, 0);
    second.Append("b3");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(model.LineCount(), 3u);
    EXPECT_EQ(model.Caret(), (P{2, 0}));
}

}  // namespace
}  // namespace vestrel
