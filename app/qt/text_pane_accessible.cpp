/*
 * Translates between the flat character offsets that screen readers use and the pane's line and
 * column positions. The adapter keeps no text or positions of its own, so each answer is read from
 * the pane's model at the moment of the call. Incoming offsets pass through At, outgoing ones
 * through OffsetOf and ToInt, and changes of caret or selection go through the pane's Select.
 * Reading by character or line rests on Segment, with Qt's base class answering where Segment
 * declines.
 */
#include "app/qt/text_pane_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <limits>

#include "app/qt/text_pane.h"

namespace vestrel {
namespace {

// Qt counts in int and the model in size_t. A larger value stops at the highest int instead of
// turning negative.
int ToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

// Screen readers see the pane as read-only multi-line text with a caret and one selection.
// Offsets count one character per byte and one for each line break.
class TTextPaneAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TTextPaneAccessible(TTextPane* pane)
        : QAccessibleWidget(pane, QAccessible::EditableText) {}

    // The text interface is a second base class, at another address than the first. The cast
    // adjusts the pointer before it becomes void*; a plain `this` would make Qt call through the
    // wrong table.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    // The value is the whole text in one string, so its cost grows with the log. The offset
    // functions below avoid that for characters and lines.
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return text(0, characterCount());
        return QAccessibleWidget::text(type);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Both offsets are already 0 here, so a caller that asks for a selection that does not
        // exist still reads defined numbers.
        if (selectionIndex != 0 || !Model().HasSelection()) return;
        *startOffset = ToInt(Model().OffsetOf(Model().SelectionStart()));
        *endOffset = ToInt(Model().OffsetOf(Model().SelectionEnd()));
    }
    int selectionCount() const override { return Model().HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    // Selecting from the caret to itself leaves an empty selection, so the caret stays where it
    // was.
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) Pane()->Select(Model().Caret(), Model().Caret());
    }
    // The start becomes the anchor and the end the caret, in the order given.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        Pane()->Select(At(startOffset), At(endOffset));
    }

    int cursorPosition() const override { return ToInt(Model().OffsetOf(Model().Caret())); }
    // An equal anchor and caret drop any selection as the caret moves.
    void setCursorPosition(int position) override {
        Pane()->Select(At(position), At(position));
        Pane()->EnsureVisible(Model().Caret());
    }

    // The end is exclusive. Lines are joined by a single "\n" because offsets count one character
    // for each break; a longer separator would put the text out of step with them.
    QString text(int startOffset, int endOffset) const override {
        if (endOffset <= startOffset) return QString();
        return QString::fromStdU16String(
            Model().TextBetween(At(startOffset), At(endOffset), u"\n"));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        if (!Segment(offset, boundary, startOffset, endOffset)) {
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        }
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        int start = 0;
        int end = 0;
        if (!Segment(offset, boundary, &start, &end)) {
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset,
                                                              endOffset);
        }
        // A segment that starts at 0 has nothing before it, which is reported as -1 for both
        // offsets and an empty string.
        if (start == 0 || !Segment(start - 1, boundary, startOffset, endOffset)) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        return text(*startOffset, *endOffset);
    }
    // Mirrors textBeforeOffset: a segment's end is exclusive, so it is also the first offset of
    // the next segment.
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        int start = 0;
        int end = 0;
        if (!Segment(offset, boundary, &start, &end)) {
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset,
                                                             endOffset);
        }
        if (end >= characterCount() || !Segment(end, boundary, startOffset, endOffset)) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        return text(*startOffset, *endOffset);
    }

    int characterCount() const override { return ToInt(Model().CharacterCount()); }

    // The pane answers in viewport coordinates, while accessibility works in screen coordinates.
    QRect characterRect(int offset) const override {
        const QRect local = Pane()->CharacterRect(At(offset));
        return local.translated(Pane()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    // A point outside the viewport, such as one over a scroll bar, hits no character and gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Pane()->viewport()->mapFromGlobal(point);
        if (!Pane()->viewport()->rect().contains(local)) return -1;
        return ToInt(Model().OffsetOf(Pane()->PositionAtPoint(local)));
    }
    // The start is shown last, so it is the end that may scroll out of view when both do not fit.
    void scrollToSubstring(int startIndex, int endIndex) override {
        Pane()->EnsureVisible(At(endIndex));
        Pane()->EnsureVisible(At(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    TTextPane* Pane() const { return static_cast<TTextPane*>(widget()); }
    const PaneModel& Model() const { return Pane()->Model(); }
    // Negative offsets become 0 before the cast, which would otherwise turn them into huge
    // unsigned values.
    TextPosition At(int offset) const {
        return Model().PositionOfOffset(static_cast<std::size_t>(std::max(offset, 0)));
    }

    // Characters and lines are found from the pane's own lines, so a screen reader moving along
    // a long log never makes the whole text be built. Other boundaries go to Qt's defaults.
    bool Segment(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                 int* endOffset) const {
        const int count = characterCount();
        // An offset equal to the count, where a caret stands after the last character, is in no
        // segment. Empty text therefore has none at all.
        if (offset < 0 || offset >= count) return false;
        if (boundary == QAccessible::CharBoundary) {
            *startOffset = offset;
            *endOffset = offset + 1;
            return true;
        }
        // The pane never wraps, so a paragraph and a line are the same thing.
        if (boundary != QAccessible::LineBoundary && boundary != QAccessible::ParagraphBoundary) {
            return false;
        }
        const TextPosition at = At(offset);
        // Each line but the last owns the break after it. For "ab" and "cd", offset 4 has column
        // 1, so the start is 3 and the end 3 + 2 + 0 = 5; for offset 1 they are 0 and 0 + 2 + 1 =
        // 3.
        const bool last = at.line + 1 >= Model().LineCount();
        *startOffset = offset - ToInt(at.column);
        *endOffset = *startOffset + ToInt(Model().Line(at.line).size()) + (last ? 0 : 1);
        return true;
    }
};

// Qt offers a factory the class names of an object, from its own class up through its bases. Null
// means "not mine" and lets Qt go on looking.
QAccessibleInterface* AccessibleFactory(const QString& key, QObject* object) {
    if (key != QLatin1String(TTextPane::staticMetaObject.className())) return nullptr;
    auto* pane = qobject_cast<TTextPane*>(object);
    // Qt's accessibility cache owns the interfaces it is given.
    return pane ? new TTextPaneAccessible(pane) : nullptr;
}

}  // namespace

void InstallTextPaneAccessible() {
    // Qt keeps each factory once, however many panes install it.
    QAccessible::installFactory(&AccessibleFactory);
}

}  // namespace vestrel
