// The text pane as a user meets it, on Qt's offscreen platform: real key and mouse events, the
// clipboard, pictures of the viewport, focus, the context menu and the accessibility interface.
#include "app/qt/text_pane.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/frame_pacer.h"
#include "app/qt/qt_text.h"
#include "monitor/text_list.h"
#include "tests/app/list_ops.h"
#include "tests/support/case_name.h"

namespace vestrel {

void PrintTo(const TextPosition& p, std::ostream* os) {
    *os << "(" << p.line << ", " << p.column << ")";
}

namespace {

using Lines = std::vector<std::string>;

QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString Joined(const std::vector<std::u16string>& lines) {
    QStringList parts;
    for (const std::u16string& line : lines) parts << Q(line);
    return parts.join(QLatin1Char('\n'));
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
void SetClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

void Press(QWidget* widget, const Key& key) {
    if (key.key == Qt::Key_Paste || key.key == Qt::Key_Cut || key.key == Qt::Key_Copy) {
        // Keys without a character, which keyClick cannot spell.
        QTest::sendKeyEvent(QTest::Click, widget, key.key, QString(), key.modifiers);
    } else {
        QTest::keyClick(widget, key.key, key.modifiers);
    }
}

// Pictures are compared whole; a failure names only the first differing pixel.
::testing::AssertionResult SamePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return ::testing::AssertionFailure() << "pixels differ first at " << x << "," << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Which rows of pixels hold anything but the background.
std::vector<bool> InkRows(const QImage& image, QColor background) {
    std::vector<bool> rows(static_cast<std::size_t>(image.height()), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                rows[static_cast<std::size_t>(y)] = true;
                break;
            }
        }
    }
    return rows;
}

// The rightmost column with ink in rows [top, bottom), or -1.
int RightmostInk(const QImage& image, QColor background, int top, int bottom) {
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
            if (image.pixelColor(x, y) != background) return x;
        }
    }
    return -1;
}

class TextPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 340);
        pane_ = new TTextPane(window_.get());  // the window owns it
        pane_->setGeometry(10, 10, 300, 220);
        pane_->SetList(&list_);
    }

    void Fill(const Lines& lines) {
        for (const std::string& line : lines) list_.Append(line);
    }

    void Show() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        pane_->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(pane_->hasFocus());
    }

    QWidget* Viewport() const { return pane_->viewport(); }

    // During a burst the view follows the list once a frame; this waits until the frame is due
    // no longer (however late a busy machine gets round to it).
    void WaitForFrame() const {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !pane_->FrameDue(); }, 10000))
            << "the pane's frame never came";
    }

    // A point just inside the left edge of the character at `at` (its left half, so a click
    // there puts the caret before it); past the end of the line for a column beyond it.
    QPoint PointOf(TextPosition at) const {
        const QRect r = pane_->CharacterRect(at);
        if (at.column > list_[at.line].size())
            return QPoint(Viewport()->width() - 2, r.center().y());
        return QPoint(r.left() + 1, r.center().y());
    }

    QString CopyAll() {
        Press(pane_, {Qt::Key_A, kCtrl});
        Press(pane_, {Qt::Key_C, kCtrl});
        return ClipboardText();
    }

    QImage Picture(TTextPane* pane) const {
        return pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QColor Background() const { return pane_->palette().color(QPalette::Base); }

    // The list outlives the window and its pane, as in the program.
    TextList list_;
    std::unique_ptr<QWidget> window_;
    TTextPane* pane_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Appends and deletes: the pane shows the list's entries in order, one a row.
using testing::AppendOp;
using testing::Apply;
using testing::DeleteOp;
using testing::Op;

struct ShowCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<std::u16string> shown;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class TextPaneShowTest : public TextPaneTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(TextPaneShowTest, ShowsTheListsLinesInOrder) {
    const ShowCase& c = GetParam();
    Show();
    for (const Op& op : c.ops) {
        Apply(list_, op);
        QCoreApplication::processEvents();  // paints between changes, as the program may
    }

    // Row by row, what is under the mouse is the expected line.
    for (std::size_t row = 0; row < c.shown.size(); ++row) {
        SetClipboard(QStringLiteral("<nothing copied>"));
        const int y = static_cast<int>(row) * pane_->LineHeight() + pane_->LineHeight() / 2;
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
        Press(pane_, {Qt::Key_End, kShift});
        Press(pane_, {Qt::Key_C, kCtrl});
        const QString expected =
            c.shown[row].empty() ? QStringLiteral("<nothing copied>") : Q(c.shown[row]);
        EXPECT_EQ(ClipboardText(), expected) << "row " << row;
    }
    // And nothing else.
    EXPECT_EQ(CopyAll(), Joined(c.shown));
    ASSERT_EQ(pane_->LineCount(), static_cast<int>(c.shown.size()));
    for (std::size_t row = 0; row < c.shown.size(); ++row) {
        EXPECT_EQ(pane_->LineText(static_cast<int>(row)), Q(c.shown[row])) << "row " << row;
    }

    // Each painted row is its own line: it looks as that line alone in a pane of its own.
    Press(pane_, {Qt::Key_Home, kCtrl});  // drops the selection
    pane_->clearFocus();
    const int lh = pane_->LineHeight();
    const QImage whole = Picture(pane_);
    for (std::size_t row = 0; row < c.shown.size(); ++row) {
        TextList single;
        single.Append(list_[row]);
        TTextPane alone(window_.get());
        alone.setGeometry(pane_->geometry());
        alone.SetList(&single);
        alone.show();
        const QRect band(0, static_cast<int>(row) * lh, whole.width(), lh);
        EXPECT_TRUE(
            SamePicture(whole.copy(band), Picture(&alone).copy(band.translated(0, -band.top()))))
            << "row " << row;
    }

    // The picture matches a pane that got the final entries all at once.
    TextList fresh;
    for (const std::string& entry : list_.Entries()) fresh.Append(entry);
    TTextPane other(window_.get());
    other.setGeometry(pane_->geometry());
    other.SetList(&fresh);
    other.show();
    EXPECT_TRUE(SamePicture(whole, Picture(&other)));
}

const ShowCase kShowCases[] = {
    {"AppendsKeepArrivalOrder",
     {AppendOp("alpha"), AppendOp("beta"), AppendOp("gamma")},
     {u"alpha", u"beta", u"gamma"}},
    {"DeleteInMiddleMovesLinesUp",
     {AppendOp("a1"), AppendOp("a2"), AppendOp("a3"), AppendOp("a4"), DeleteOp(1)},
     {u"a1", u"a3", u"a4"}},
    {"DeleteFirstLine",
     {AppendOp("a1"), AppendOp("a2"), AppendOp("a3"), DeleteOp(0)},
     {u"a2", u"a3"}},
    {"DeleteLastLine",
     {AppendOp("a1"), AppendOp("a2"), AppendOp("a3"), DeleteOp(2)},
     {u"a1", u"a2"}},
    {"DeleteEverythingThenAppend",
     {AppendOp("x"), AppendOp("y"), DeleteOp(0), DeleteOp(0), AppendOp("z")},
     {u"z"}},
    {"ConnectAndDisconnectPattern",
     {AppendOp("c1"), AppendOp("c2"), AppendOp("c3"), DeleteOp(1), AppendOp("c4"), DeleteOp(0)},
     {u"c3", u"c4"}},
    {"CyrillicEntries",
     {AppendOp("\xCF\xEE\xF2\xE5\xF0\xFF"), AppendOp("AP-\xD5\xEE\xEB\xEB")},
     {u"\u041F\u043E\u0442\u0435\u0440\u044F", u"AP-\u0425\u043E\u043B\u043B"}},
    {"EmptyEntryIsARow",
     {AppendOp("top"), AppendOp(""), AppendOp("bottom")},
     {u"top", u"", u"bottom"}},
};

INSTANTIATE_TEST_SUITE_P(Changes, TextPaneShowTest, ::testing::ValuesIn(kShowCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// A change clears the selection and brings its line into view wherever the user had scrolled.
struct ScrollCase {
    const char* name;
    std::size_t lines;
    bool longLines;
    enum Where { Top, Bottom, BottomRight } scrolled;
    Op op;
    std::size_t changedLine;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class TextPaneScrollTest : public TextPaneTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(TextPaneScrollTest, ChangeClearsSelectionAndShowsItsLine) {
    const ScrollCase& c = GetParam();
    for (std::size_t i = 0; i < c.lines; ++i) {
        std::string line = "line " + std::to_string(i);
        if (c.longLines) line += " " + std::string(200, 'w');
        list_.Append(line);
    }
    Show();
    // The user selects the first lines, then scrolls elsewhere.
    Press(pane_, {Qt::Key_Home, kCtrl});
    Press(pane_, {Qt::Key_Down, kShift});
    Press(pane_, {Qt::Key_Down, kShift});
    ASSERT_TRUE(pane_->Model().HasSelection());
    QScrollBar* v = pane_->verticalScrollBar();
    QScrollBar* h = pane_->horizontalScrollBar();
    v->setValue(c.scrolled == ScrollCase::Top ? 0 : v->maximum());
    if (c.scrolled == ScrollCase::BottomRight) {
        h->setValue(h->maximum());
        ASSERT_GT(h->value(), 0);
    }

    Apply(list_, c.op);

    EXPECT_FALSE(pane_->Model().HasSelection());
    SetClipboard(QStringLiteral("sentinel"));
    Press(pane_, {Qt::Key_C, kCtrl});
    EXPECT_EQ(ClipboardText(), QStringLiteral("sentinel")) << "something was still selected";

    EXPECT_EQ(pane_->Model().Caret(), (TextPosition{c.changedLine, 0}));
    const auto line = static_cast<int>(c.changedLine);
    EXPECT_LE(v->value(), line);
    EXPECT_LT(line, v->value() + pane_->PageLines());
    EXPECT_EQ(h->value(), 0) << "the start of the changed line is out of view";
}

const ScrollCase kScrollCases[] = {
    {"AppendWhileScrolledToTop", 100, false, ScrollCase::Top, AppendOp("new"), 100},
    {"AppendWhileScrolledRight", 40, true, ScrollCase::BottomRight, AppendOp("new"), 40},
    {"DeleteWhileScrolledToBottom", 100, false, ScrollCase::Bottom, DeleteOp(3), 3},
    {"DeleteLastWhileScrolledToTop", 100, false, ScrollCase::Top, DeleteOp(99), 98},
    {"DeleteWhileScrolledRight", 40, true, ScrollCase::BottomRight, DeleteOp(5), 5},
};

INSTANTIATE_TEST_SUITE_P(Changes, TextPaneScrollTest, ::testing::ValuesIn(kScrollCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Keyboard selection and copying. The second line is "Вторая строка" in Windows-1251.
const Lines kCopyText = {"first line", "\xC2\xF2\xEE\xF0\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0",
                         "third"};
constexpr char16_t kSecondLine[] =
    u"\u0412\u0442\u043E\u0440\u0430\u044F "
    u"\u0441\u0442\u0440\u043E\u043A\u0430";

struct KeySelectCase {
    const char* name;
    std::vector<Key> keys;
    Key copy;
    std::u16string expected;
};

void PrintTo(const KeySelectCase& c, std::ostream* os) { *os << c.name; }

class TextPaneKeySelectTest : public TextPaneTest,
                              public ::testing::WithParamInterface<KeySelectCase> {};

TEST_P(TextPaneKeySelectTest, CopiesExactlyTheSelectedTextDecoded) {
    const KeySelectCase& c = GetParam();
    Fill(kCopyText);
    Show();
    SetClipboard(QStringLiteral("sentinel"));
    for (const Key& key : c.keys) Press(pane_, key);
    Press(pane_, c.copy);
    EXPECT_EQ(ClipboardText(), Q(c.expected));
    EXPECT_EQ(list_.Entries(), kCopyText);
}

const Key kCtrlC{Qt::Key_C, kCtrl};
const Key kCtrlInsert{Qt::Key_Insert, kCtrl};

const KeySelectCase kKeySelectCases[] = {
    {"ShiftDownAndRightAcrossLines",
     {{Qt::Key_Home, kCtrl},
      {Qt::Key_Down, kShift},
      {Qt::Key_Right, kShift},
      {Qt::Key_Right, kShift},
      {Qt::Key_Right, kShift}},
     kCtrlC,
     u"first line\n\u0412\u0442\u043E"},
    {"ShiftEndOnCyrillicLine",
     {{Qt::Key_Home, kCtrl}, {Qt::Key_Down}, {Qt::Key_End, kShift}},
     kCtrlC,
     kSecondLine},
    {"ShiftUpAndHomeFromTextEnd",
     {{Qt::Key_End, kCtrl}, {Qt::Key_Up, kShift}, {Qt::Key_Home, kShift}},
     kCtrlC,
     std::u16string(kSecondLine) + u"\nthird"},
    {"CtrlShiftEndFromSecondLine",
     {{Qt::Key_Home, kCtrl}, {Qt::Key_Down}, {Qt::Key_End, kCtrlShift}},
     kCtrlInsert,
     std::u16string(kSecondLine) + u"\nthird"},
    {"ShiftLeftOverLineBreak",
     {{Qt::Key_Home, kCtrl}, {Qt::Key_Down}, {Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}},
     kCtrlC,
     u"e\n"},
    {"CtrlShiftRightTakesAWord",
     {{Qt::Key_Home, kCtrl}, {Qt::Key_Down}, {Qt::Key_Right, kCtrlShift}},
     kCtrlC,
     u"\u0412\u0442\u043E\u0440\u0430\u044F "},
    {"ShiftPageDownToTheEnd",
     {{Qt::Key_Home, kCtrl}, {Qt::Key_End}, {Qt::Key_PageDown, kShift}},
     kCtrlInsert,
     std::u16string(u"\n") + kSecondLine + u"\nthird"},
    {"CtrlAThenCtrlInsert",
     {{Qt::Key_A, kCtrl}},
     kCtrlInsert,
     std::u16string(u"first line\n") + kSecondLine + u"\nthird"},
    {"NoSelectionCopiesNothing", {{Qt::Key_Home, kCtrl}, {Qt::Key_Right}}, kCtrlC, u"sentinel"},
};

INSTANTIATE_TEST_SUITE_P(Keys, TextPaneKeySelectTest, ::testing::ValuesIn(kKeySelectCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Mouse selection and copying. Line 1 is "Потеря данных." in Windows-1251.
const Lines kMouseText = {"02:1A:2B:3C:4D:5E AP-Hall",
                          "\xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.", "short"};

struct MouseCase {
    const char* name;
    enum Gesture { Drag, ShiftClick, DoubleClick } gesture;
    TextPosition from;
    TextPosition to;  // a column past the line's end means a point right of its text
    std::u16string expected;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class TextPaneMouseTest : public TextPaneTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(TextPaneMouseTest, CopiesExactlyTheSelectedTextDecoded) {
    const MouseCase& c = GetParam();
    Fill(kMouseText);
    Show();
    const QPoint from = PointOf(c.from);
    const QPoint to = PointOf(c.to);
    switch (c.gesture) {
        case MouseCase::Drag:
            QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(Viewport(), (from + to) / 2);
            QTest::mouseMove(Viewport(), to);
            QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, to);
            break;
        case MouseCase::ShiftClick:
            QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, to);
            break;
        case MouseCase::DoubleClick:
            QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, from);
            break;
    }
    Press(pane_, kCtrlC);
    EXPECT_EQ(ClipboardText(), Q(c.expected));
    EXPECT_EQ(list_.Entries(), kMouseText);
}

const MouseCase kMouseCases[] = {
    {"DragAcrossLines",
     MouseCase::Drag,
     {0, 3},
     {2, 2},
     u"1A:2B:3C:4D:5E AP-Hall\n\u041F\u043E\u0442\u0435\u0440\u044F "
     u"\u0434\u0430\u043D\u043D\u044B\u0445.\nsh"},
    {"DragBackwards",
     MouseCase::Drag,
     {2, 2},
     {1, 7},
     u"\u0434\u0430\u043D\u043D\u044B\u0445.\nsh"},
    {"DragPastLineEnd", MouseCase::Drag, {2, 1}, {2, 99}, u"hort"},
    {"ShiftClickExtends",
     MouseCase::ShiftClick,
     {1, 7},
     {2, 5},
     u"\u0434\u0430\u043D\u043D\u044B\u0445.\nshort"},
    {"ShiftClickBackwards", MouseCase::ShiftClick, {0, 25}, {0, 18}, u"AP-Hall"},
    {"DoubleClickTakesMacAddress", MouseCase::DoubleClick, {0, 5}, {0, 5}, u"02:1A:2B:3C:4D:5E"},
    {"DoubleClickTakesCyrillicWord",
     MouseCase::DoubleClick,
     {1, 9},
     {1, 9},
     u"\u0434\u0430\u043D\u043D\u044B\u0445."},
};

INSTANTIATE_TEST_SUITE_P(Gestures, TextPaneMouseTest, ::testing::ValuesIn(kMouseCases),
                         ::vestrel::testing::CaseName());

TEST_F(TextPaneTest, DragHeldBelowTheViewScrollsAndExtends) {
    for (int i = 0; i < 100; ++i) list_.Append("line " + std::to_string(i));
    Show();
    QScrollBar* v = pane_->verticalScrollBar();
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, PointOf({0, 0}));
    const QPoint below(20, Viewport()->height() + 5);
    QTest::mouseMove(Viewport(), below);
    // Held still outside, the drag keeps going.
    const int page = pane_->PageLines();
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->value() > page; }, 5000));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const auto reached = static_cast<int>(pane_->Model().Caret().line);
    EXPECT_GE(reached, v->value() + page - 1) << "the caret fell behind the view";

    Press(pane_, kCtrlC);
    const QStringList copied = ClipboardText().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), reached + 1);
    EXPECT_EQ(copied.front(), QStringLiteral("line 0"));
    EXPECT_EQ(copied[page], QStringLiteral("line %1").arg(page));
}

TEST_F(TextPaneTest, ClickWhenScrolledRightHitsTheCharacterUnderTheMouse) {
    Fill({std::string(300, 'a') + " TARGET word"});
    Show();
    Press(pane_, {Qt::Key_End});
    ASSERT_GT(pane_->horizontalScrollBar()->value(), 0);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, PointOf({0, 303}));
    Press(pane_, kCtrlC);
    EXPECT_EQ(ClipboardText(), QStringLiteral("TARGET"));
}

TEST_F(TextPaneTest, ClickPlacesTheCaretWithoutSelecting) {
    Fill(kMouseText);
    Show();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, PointOf({1, 4}));
    EXPECT_EQ(pane_->Model().Caret(), (TextPosition{1, 4}));
    EXPECT_FALSE(pane_->Model().HasSelection());
    // Below the last line is the last line.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(1, Viewport()->height() - 2));
    EXPECT_EQ(pane_->Model().Caret(), (TextPosition{2, 0}));
}

// ---------------------------------------------------------------------------------------------
// Editing keys are refused: the list, the text shown and the clipboard stay as they were.
struct EditCase {
    const char* name;
    Key key;
    QString typed;  // typed character by character when set
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class TextPaneEditTest : public TextPaneTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextPaneEditTest, ChangesNothing) {
    const EditCase& c = GetParam();
    Fill(kCopyText);
    Show();
    const QString before = CopyAll();  // leaves everything selected, as editing would want
    SetClipboard(QStringLiteral("PASTED"));

    if (!c.typed.isEmpty()) {
        // Typed as a keyboard does, letters beyond ASCII included.
        for (const QChar ch : c.typed) {
            QTest::sendKeyEvent(QTest::Click, pane_, static_cast<Qt::Key>(ch.toUpper().unicode()),
                                QString(ch), Qt::NoModifier);
        }
    } else {
        Press(pane_, c.key);
    }

    EXPECT_EQ(list_.Entries(), kCopyText);
    EXPECT_EQ(ClipboardText(), QStringLiteral("PASTED")) << "the clipboard was written";
    EXPECT_EQ(CopyAll(), before);
}

const EditCase kEditCases[] = {
    {"TypedLetters", {Qt::Key_unknown}, QStringLiteral("xyz")},
    {"TypedCyrillic", {Qt::Key_unknown}, QString::fromUtf16(u"\u0436\u0434")},
    {"Space", {Qt::Key_Space}, {}},
    {"Delete", {Qt::Key_Delete}, {}},
    {"Backspace", {Qt::Key_Backspace}, {}},
    {"Return", {Qt::Key_Return}, {}},
    {"CtrlV", {Qt::Key_V, kCtrl}, {}},
    {"ShiftInsert", {Qt::Key_Insert, kShift}, {}},
    {"CtrlX", {Qt::Key_X, kCtrl}, {}},
    {"ShiftDelete", {Qt::Key_Delete, kShift}, {}},
    {"CtrlZ", {Qt::Key_Z, kCtrl}, {}},
    {"PasteKey", {Qt::Key_Paste}, {}},
    {"CutKey", {Qt::Key_Cut}, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, TextPaneEditTest, ::testing::ValuesIn(kEditCases),
                         ::vestrel::testing::CaseName());

TEST_F(TextPaneTest, PaneKeysComeBeforeTheWindowsShortcuts) {
    Fill(kCopyText);
    int fired = 0;
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Copy), QKeySequence(QKeySequence::SelectAll),
          QKeySequence(Qt::Key_Home)}) {
        auto* shortcut = new QAction(window_.get());  // the window owns it
        shortcut->setShortcut(keys);
        window_->addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, [&] { ++fired; });
    }
    Show();
    Press(pane_, {Qt::Key_A, kCtrl});
    Press(pane_, {Qt::Key_C, kCtrl});
    EXPECT_EQ(ClipboardText(),
              QStringLiteral("first line\n") + Q(kSecondLine) + QStringLiteral("\nthird"));
    Press(pane_, {Qt::Key_Home});
    EXPECT_EQ(pane_->Model().Caret(), (TextPosition{2, 0}));
    EXPECT_EQ(fired, 0);
}

// ---------------------------------------------------------------------------------------------
// Long lines and control bytes: an entry is always one row.
TEST_F(TextPaneTest, LongLineIsNotWrappedAndTheScrollBarReachesItsEnd) {
    std::string longLine;
    for (int i = 0; i < 60; ++i) longLine += "0123456789";
    Fill({longLine, "short"});
    Show();
    pane_->clearFocus();
    QScrollBar* h = pane_->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);

    // Two entries, two rows of ink: the long one did not wrap.
    const int lh = pane_->LineHeight();
    const std::vector<bool> rows = InkRows(Picture(pane_), Background());
    bool inFirst = false;
    bool inSecond = false;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (!rows[y]) continue;
        const int row = static_cast<int>(y) / lh;
        EXPECT_LT(row, 2) << "ink on pixel row " << y;
        inFirst |= row == 0;
        inSecond |= row == 1;
    }
    EXPECT_TRUE(inFirst);
    EXPECT_TRUE(inSecond);

    // Scrolled fully right, the end of the long line is in view, near the right edge.
    h->setValue(h->maximum());
    const QImage end = Picture(pane_);
    const int right = RightmostInk(end, Background(), 0, lh);
    const int digit = QFontMetrics(pane_->font()).horizontalAdvance(QLatin1Char('0'));
    EXPECT_LT(right, end.width());
    EXPECT_GE(right, end.width() - 3 * digit) << "the scroll bar stops short of the end";

    // End on that line scrolls exactly there.
    h->setValue(0);
    pane_->setFocus();
    Press(pane_, {Qt::Key_Home, kCtrl});
    Press(pane_, {Qt::Key_End});
    EXPECT_EQ(h->value(), h->maximum());
}

TEST_F(TextPaneTest, HorizontalRangeFollowsTheWidestLine) {
    Fill({"short", std::string(400, 'W'), "tiny"});
    Show();
    QScrollBar* h = pane_->horizontalScrollBar();
    const int wide = h->maximum();
    ASSERT_GT(wide, 0);
    list_.Append(std::string(200, 'W'));
    WaitForFrame();
    EXPECT_EQ(h->maximum(), wide);
    list_.Delete(1);
    WaitForFrame();
    EXPECT_GT(h->maximum(), 0);
    EXPECT_LT(h->maximum(), wide);
    list_.Delete(2);
    WaitForFrame();
    EXPECT_EQ(h->maximum(), 0) << "nothing wider than the pane is left";
}

// A burst is shown once a frame, and a scroll bar repaints only when it looks different; a pane
// with many glyphs in view paints its frame in two halves. Whatever was skipped or split, the
// screen must end up as a fresh paint of the pane would be.
struct BurstCase {
    const char* name;
    QSize pane;
    std::size_t width;  // of the burst's lines
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class TextPaneBurstTest : public TextPaneTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(TextPaneBurstTest, ScreenEndsUpAsAFreshPaint) {
    const BurstCase& c = GetParam();
    window_->resize(c.pane + QSize(20, 20));
    pane_->resize(c.pane);
    for (int i = 0; i < 2000; ++i) list_.Append("line " + std::to_string(i));
    Show();
    pane_->clearFocus();  // no blinking caret between the two pictures
    for (std::size_t i = 0; i < 300; ++i) {
        std::string line = "burst " + std::to_string(i) + " ";
        line += std::string(c.width - std::min(c.width, line.size()) + i % 7, 'w');
        list_.Append(line);
        if (i % 7 == 0) list_.Delete(list_.Count() / 2);
        if (i % 10 == 0) QCoreApplication::processEvents();
    }
    WaitForFrame();
    // The frame's paint reaches the screen at the window's next update, which has a pace of its
    // own: wait for the screen to match, and compare once more for the message if it never does.
    const auto screen = [&] {
        return window_->screen()
            ->grabWindow(window_->winId())
            .toImage()
            .copy(pane_->geometry())
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage fresh = pane_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    static_cast<void>(QTest::qWaitFor([&] { return SamePicture(screen(), fresh); }, 10000));
    EXPECT_TRUE(SamePicture(screen(), fresh));
    EXPECT_EQ(pane_->verticalScrollBar()->value(), pane_->verticalScrollBar()->maximum());
}

const BurstCase kBurstCases[] = {
    {"SmallPaneShortLines", QSize(300, 220), 20},
    {"TallPaneLongLinesPaintedInHalves", QSize(640, 520), 150},
};

INSTANTIATE_TEST_SUITE_P(Frames, TextPaneBurstTest, ::testing::ValuesIn(kBurstCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// What a change repaints: rows that only moved are moved, not painted again, and only rows that
// look different are painted; whatever was spared, the screen ends up as a fresh paint of the
// pane would look.

// The region of every paint the viewport gets on the screen.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintRecorder() override { widget_->removeEventFilter(this); }
    const QRegion& Painted() const { return painted_; }
    int Paints() const { return paints_; }
    void Clear() {
        painted_ = QRegion();
        paints_ = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            painted_ += static_cast<QPaintEvent*>(event)->region();
            ++paints_;
        }
        return false;
    }

private:
    QWidget* widget_;
    QRegion painted_;
    int paints_ = 0;
};

class TextPaneRepaintTest : public TextPaneTest {
protected:
    // The viewport as it is on the screen (the window's backing store).
    QImage Screen() const {
        const QPoint at = Viewport()->mapTo(window_.get(), QPoint(0, 0));
        return window_->screen()
            ->grabWindow(window_->winId())
            .toImage()
            .copy(QRect(at, Viewport()->size()))
            .convertToFormat(QImage::Format_RGB32);
    }
    // Waits until the screen shows what a fresh paint of the viewport shows.
    ::testing::AssertionResult ScreenBecomesFresh() {
        const auto deadline = std::chrono::steady_clock::now() + 8 * FramePacer::kBurstFrame;
        ::testing::AssertionResult same = SamePicture(Screen(), Picture(pane_));
        while (!same && std::chrono::steady_clock::now() < deadline) {
            QTest::qWait(5);
            same = SamePicture(Screen(), Picture(pane_));
        }
        return same;
    }
    // Out of the frame of the last paint, so that the next change is shown at once.
    void Settle() {
        pane_->clearFocus();  // no caret blinking meanwhile
        ASSERT_TRUE(ScreenBecomesFresh());
        QTest::qWait(2 * TTextPane::kFrameMs);
    }
    // Waits for the first paint after a change.
    bool WaitForPaint(const PaintRecorder& recorder) {
        return QTest::qWaitFor([&] { return recorder.Paints() > 0; }, 2000);
    }
};

struct RepaintCase {
    const char* name;
    int lines;
    std::vector<Op> ops;
    // Rows that must not be painted, [from, to); a negative `to` counts back from the last
    // whole row in view.
    int untouchedFrom;
    int untouchedTo;
};

void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }

class TextPaneRepaintCaseTest : public TextPaneRepaintTest,
                                public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(TextPaneRepaintCaseTest, PaintsOnlyTheRowsThatLookDifferent) {
    const RepaintCase& c = GetParam();
    for (int i = 0; i < c.lines; ++i) list_.Append("line " + std::to_string(i));
    Show();
    Settle();
    PaintRecorder recorder(Viewport());
    for (const Op& op : c.ops) Apply(list_, op);
    ASSERT_TRUE(WaitForPaint(recorder));
    QCoreApplication::processEvents();
    const int lh = pane_->LineHeight();
    const int to = c.untouchedTo < 0 ? pane_->PageLines() + c.untouchedTo : c.untouchedTo;
    const QRect untouched(0, c.untouchedFrom * lh, Viewport()->width(),
                          (to - c.untouchedFrom) * lh);
    EXPECT_TRUE(recorder.Painted().intersected(untouched).isEmpty())
        << "painted " << recorder.Painted().boundingRect().top() << " to "
        << recorder.Painted().boundingRect().bottom();
    EXPECT_TRUE(ScreenBecomesFresh());
}

const RepaintCase kRepaintCases[] = {
    // The view follows the new last line: the rows above it move up a row, and only the new
    // row (with the part-row below it) is painted.
    {"AppendAtTheBottom", 200, {AppendOp("new")}, 0, -1},
    {"TwoAppendsAtTheBottom", 200, {AppendOp("new"), AppendOp("newer")}, 0, -2},
    // A short list: the line appears below the others, which stay.
    {"AppendToAShortList", 5, {AppendOp("new")}, 0, 5},
    // A line in view goes: the ones above it stay, the ones below move up.
    {"DeleteInView", 10, {DeleteOp(3)}, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(Changes, TextPaneRepaintCaseTest, ::testing::ValuesIn(kRepaintCases),
                         ::vestrel::testing::CaseName());

// A long list's bar keeps its look when a line comes at the end (the slider stays as short as it
// gets, at the bottom): it is not painted again, though the pane sets its range and then its
// value, and the bar looks different in between.
TEST_F(TextPaneRepaintTest, ABarThatKeepsItsLookIsNotPainted) {
    for (int i = 0; i < 5000; ++i) list_.Append("line " + std::to_string(i));
    Show();
    Settle();
    PaintRecorder viewport(Viewport());
    PaintRecorder bar(pane_->verticalScrollBar());
    list_.Append("new");
    ASSERT_TRUE(WaitForPaint(viewport));
    // The bar's own look is taken once the pane is done, and a paint it asks for comes after.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(bar.Paints(), 0);
    EXPECT_TRUE(ScreenBecomesFresh());
}

// Everything a user and a burst can do, in a random order: after each step the screen ends up
// as a fresh paint of the pane, whatever rows were moved or spared.
TEST_F(TextPaneRepaintTest, TheScreenAlwaysEndsUpAsAFreshPaint) {
    for (int i = 0; i < 40; ++i) list_.Append("start " + std::to_string(i));
    Show();
    std::mt19937 random(20261222);
    const auto line = [&](int n) {
        std::string text = "line " + std::to_string(n) + " ";
        text += std::string(random() % 3 == 0 ? random() % 90 : random() % 12, 'w');
        return text;
    };
    for (int step = 0; step < 150; ++step) {
        switch (random() % 10) {
            case 0:
            case 1:
            case 2:
                for (int n = static_cast<int>(random() % 4); n >= 0; --n) list_.Append(line(step));
                break;
            case 3:
            case 4:
                if (list_.Count() > 1) list_.Delete(random() % list_.Count());
                break;
            case 5:
                pane_->Select(TextPosition{random() % list_.Count(), random() % 5},
                              TextPosition{random() % list_.Count(), random() % 5});
                break;
            case 6: {
                const Key keys[] = {{Qt::Key_Up},           {Qt::Key_Down, kShift},
                                    {Qt::Key_PageUp},       {Qt::Key_PageDown, kShift},
                                    {Qt::Key_End, kCtrl},   {Qt::Key_Home},
                                    {Qt::Key_Right, kShift}};
                pane_->setFocus(Qt::OtherFocusReason);
                Press(pane_, keys[random() % std::size(keys)]);
                break;
            }
            case 7:
                if (pane_->hasFocus()) {
                    pane_->clearFocus();
                } else {
                    pane_->setFocus(Qt::OtherFocusReason);
                }
                break;
            case 8:
                pane_->verticalScrollBar()->setValue(
                    static_cast<int>(random() % (pane_->verticalScrollBar()->maximum() + 1)));
                break;
            default:
                QTest::qWait(static_cast<int>(random() % 60));
                break;
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(ScreenBecomesFresh()) << "step " << step;
    }
}

struct ControlCase {
    const char* name;
    std::string entry;
    std::u16string shown;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class TextPaneControlTest : public TextPaneTest,
                            public ::testing::WithParamInterface<ControlCase> {};

TEST_P(TextPaneControlTest, ControlBytesStayOnTheirLine) {
    const ControlCase& c = GetParam();
    Fill({c.entry, "next"});
    Show();
    EXPECT_EQ(CopyAll(), Q(c.shown) + QStringLiteral("\nnext"));

    pane_->clearFocus();
    const int lh = pane_->LineHeight();
    const std::vector<bool> rows = InkRows(Picture(pane_), Background());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y]) {
            EXPECT_LT(static_cast<int>(y) / lh, 2) << "ink on pixel row " << y;
        }
    }
    // The placeholders are painted: the entry is as wide as its visible text.
    const int right = RightmostInk(Picture(pane_), Background(), 0, lh);
    const int plain = RightmostInk(Picture(pane_), Background(), lh, 2 * lh);
    EXPECT_GT(right, plain) << "the entry's placeholders left no ink";
}

const ControlCase kControlCases[] = {
    {"CarriageReturnLineFeed", "ab\r\ncd", u"ab??cd"},
    {"LineFeedAlone", "ab\ncd", u"ab?cd"},
    {"Tab", "ab\tcd", u"ab?cd"},
    {"FormFeedAndVerticalTab", "ab\f\vcd", u"ab??cd"},
    {"Nul", std::string("ab\0cd", 5), u"ab?cd"},
    {"Del",
     "ab\x7F"
     "cd",
     u"ab?cd"},
    {"Unassigned",
     "ab\x98"
     "cd",
     u"ab\uFFFDcd"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, TextPaneControlTest, ::testing::ValuesIn(kControlCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Focus: Tab and Shift+Tab move between panes and insert nothing; the focused pane shows a caret.
struct FocusCase {
    const char* name;
    int from;
    Key key;
    int to;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class TextPaneFocusTest : public TextPaneTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(TextPaneFocusTest, TabMovesFocusToTheNextPane) {
    const FocusCase& c = GetParam();
    TextList secondList;
    TTextPane second(window_.get());
    TTextPane third(window_.get());
    second.setGeometry(320, 10, 120, 100);
    third.setGeometry(320, 120, 120, 100);
    second.SetList(&secondList);
    Fill({"one"});
    secondList.Append("two");
    Show();
    const std::vector<TTextPane*> panes = {pane_, &second, &third};
    panes[static_cast<std::size_t>(c.from)]->setFocus(Qt::OtherFocusReason);

    Press(panes[static_cast<std::size_t>(c.from)], c.key);

    EXPECT_EQ(QApplication::focusWidget(), panes[static_cast<std::size_t>(c.to)]);
    EXPECT_EQ(list_.Entries(), Lines{"one"});
    EXPECT_EQ(secondList.Entries(), Lines{"two"});
}

const FocusCase kFocusCases[] = {
    {"TabFromFirstGoesToSecond", 0, {Qt::Key_Tab}, 1},
    {"TabFromSecondGoesToThird", 1, {Qt::Key_Tab}, 2},
    {"TabFromLastWrapsToFirst", 2, {Qt::Key_Tab}, 0},
    {"ShiftTabFromSecondGoesToFirst", 1, {Qt::Key_Backtab, kShift}, 0},
    {"ShiftTabFromFirstWrapsToLast", 0, {Qt::Key_Backtab, kShift}, 2},
};

INSTANTIATE_TEST_SUITE_P(Keys, TextPaneFocusTest, ::testing::ValuesIn(kFocusCases),
                         ::vestrel::testing::CaseName());

TEST_F(TextPaneTest, FocusedPaneShowsItsCaretAndOutline) {
    Fill({"caret here"});
    Show();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, PointOf({0, 5}));
    const QImage focused = Picture(pane_);
    const QImage focusedFrame = pane_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pane_->clearFocus();
    const QImage unfocused = Picture(pane_);
    const QImage unfocusedFrame = pane_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(focused, unfocused);

    // The frame is outlined in the highlight colour while the pane has the focus.
    const QColor highlight = pane_->palette().color(QPalette::Highlight);
    for (const QPoint edge : {QPoint(0, pane_->height() / 2), QPoint(pane_->width() / 2, 0)}) {
        EXPECT_EQ(focusedFrame.pixelColor(edge), highlight);
        EXPECT_NE(unfocusedFrame.pixelColor(edge), highlight);
    }

    // What focus adds is the caret: a thin upright bar before column 5.
    const QRect caret = pane_->CharacterRect({0, 5});
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixelColor(x, y) == unfocused.pixelColor(x, y)) continue;
            EXPECT_LE(std::abs(x - caret.left()), 2) << "at " << x << "," << y;
            EXPECT_TRUE(caret.top() <= y && y <= caret.bottom()) << "at " << x << "," << y;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scrolling and the context menu.
TEST_F(TextPaneTest, WheelScrollsTheLines) {
    for (int i = 0; i < 100; ++i) list_.Append("line " + std::to_string(i));
    Show();
    QScrollBar* v = pane_->verticalScrollBar();
    v->setValue(0);
    const QPoint at(20, 20);
    QWheelEvent wheel(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &wheel);
    EXPECT_EQ(v->value(), QApplication::wheelScrollLines());
    EXPECT_EQ(list_.Count(), 100u);
}

// Runs `inMenu` on the pane's context menu while it is open, then closes it.
std::vector<QString> WithContextMenu(TTextPane* pane, const std::function<void(QMenu*)>& inMenu) {
    std::vector<QString> items;
    QTimer::singleShot(0, pane, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            items.push_back(action->text().remove(QLatin1Char('&')) +
                            (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        }
        inMenu(menu);
        menu->close();
    });
    const QPoint at(20, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    return items;
}

void Trigger(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text().remove(QLatin1Char('&')) == text) action->trigger();
    }
}

TEST_F(TextPaneTest, ContextMenuOffersCopyAndSelectAll) {
    Fill(kCopyText);
    Show();
    SetClipboard(QStringLiteral("sentinel"));
    // In the window's language, not Qt's, with the shortcuts after a tab as Windows shows them:
    // "Копировать", "Выделить всё".
    const QString copy =
        QStringLiteral(u"\u041A\u043E\u043F\u0438\u0440\u043E\u0432\u0430\u0442\u044C\tCtrl+C");
    const QString selectAll = QStringLiteral(
        u"\u0412\u044B\u0434\u0435\u043B\u0438\u0442\u044C \u0432\u0441\u0451\tCtrl+A");

    const std::vector<QString> before =
        WithContextMenu(pane_, [&](QMenu* menu) { Trigger(menu, selectAll); });
    EXPECT_EQ(before, (std::vector<QString>{copy + QStringLiteral(" (disabled)"), selectAll}));
    EXPECT_TRUE(pane_->Model().HasSelection());

    const std::vector<QString> after =
        WithContextMenu(pane_, [&](QMenu* menu) { Trigger(menu, copy); });
    EXPECT_EQ(after, (std::vector<QString>{copy, selectAll}));
    EXPECT_EQ(ClipboardText(),
              QStringLiteral("first line\n") + Q(kSecondLine) + QStringLiteral("\nthird"));
    EXPECT_EQ(list_.Entries(), kCopyText);
}

// ---------------------------------------------------------------------------------------------
// Screen readers: read-only multi-line text with its caret and selection.
TEST_F(TextPaneTest, AccessibilityExposesTextCaretAndSelection) {
    Fill({"ab", "\xC2\xE3"});  // "Вг"
    Show();
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(pane_);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->role(), QAccessible::EditableText);
    EXPECT_TRUE(pane->state().readOnly);
    EXPECT_TRUE(pane->state().multiLine);
    QAccessibleTextInterface* text = pane->textInterface();
    ASSERT_NE(text, nullptr);

    EXPECT_EQ(text->characterCount(), 5);
    EXPECT_EQ(text->text(0, 5), QString::fromUtf16(u"ab\n\u0412\u0433"));
    EXPECT_EQ(pane->text(QAccessible::Value), text->text(0, 5));

    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, PointOf({1, 1}));
    EXPECT_EQ(text->cursorPosition(), 4);
    EXPECT_EQ(text->selectionCount(), 0);
    Press(pane_, {Qt::Key_Left, kShift});
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 4);

    EXPECT_EQ(text->textAtOffset(1, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("ab\n"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end),
              QString::fromUtf16(u"\u0412\u0433"));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);

    // Geometry round-trips through screen coordinates.
    for (int offset : {0, 1, 3, 4}) {
        const QRect r = text->characterRect(offset);
        EXPECT_EQ(text->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), offset);
    }

    text->setCursorPosition(2);
    EXPECT_EQ(pane_->Model().Caret(), (TextPosition{0, 2}));
    text->setSelection(0, 1, 4);
    EXPECT_EQ(pane_->Model().SelectionStart(), (TextPosition{0, 1}));
    EXPECT_EQ(pane_->Model().SelectionEnd(), (TextPosition{1, 1}));
}

TEST(TextPaneDecoding, CaptionsKeepEveryCharacter) {
    EXPECT_EQ(DecodeCp1251("\xCF\xF0\xE8 AP\r\n"),
              QString::fromUtf16(u"\u041F\u0440\u0438 AP\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Lifetimes: the pane never touches its list when it goes, and a list that outlives a pane's use
// reaches nobody.
TEST(TextPaneLifetime, ListMayGoBeforeThePane) {
    // The list lives alone on a page that is made unreadable once it is gone, so any touch of it
    // from the pane's destruction faults.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto pane = std::make_unique<TTextPane>();
    auto* list = new (memory) TextList();
    pane->SetList(list);
    list->Append("x");
    list->~TextList();
    ASSERT_EQ(mprotect(memory, page, PROT_NONE), 0);
    pane.reset();
    EXPECT_EQ(munmap(memory, page), 0);
}

TEST(TextPaneLifetime, PaneMayGoBeforeTheList) {
    TextList list;
    auto pane = std::make_unique<TTextPane>();
    pane->SetList(&list);
    list.Append("seen");
    pane.reset();
    list.Append("after the pane");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1u);
}

}  // namespace
}  // namespace vestrel
