// A read-only, never-wrapping text pane that mirrors one TextList: it follows each append and
// delete at once, paints only the visible lines from a per-byte glyph table, and copies the
// selection as text decoded from Windows-1251. Main thread only; throws only std::bad_alloc.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_pacer.h"
#include "app/pane_model.h"
#include "app/pane_view.h"

class QPainter;

namespace vestrel {

class TTextPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    // During a burst a pane shows its list's changes at most once a frame (FramePacer).
    static constexpr int kFrameMs = static_cast<int>(FramePacer::kFrame.count());

    explicit TTextPane(QWidget* parent = nullptr);
    ~TTextPane() override;

    // Shows `list` (nullptr: nothing) and follows its changes from now on. The list must outlive
    // every use of the pane (painting, input), but not the pane itself: the pane's destruction
    // never touches it, and a list that outlives the pane may go on changing.
    void SetList(TextList* list);

    // Where in each frame this pane paints during a burst, in milliseconds (0 to kFrameMs - 1).
    // The panes of one window get different phases, so that no two of them paint in one pass of
    // the event loop, which would hold up the next delivery for the sum of their paints.
    void SetFramePhase(int milliseconds);
    // Whether list changes still wait for this pane's frame: its scroll bars, or the paint it has
    // asked for, do not show them yet.
    bool FrameDue() const {
        return view_.ViewDue() || repaintDue_.isActive() || secondHalfDue_.isActive();
    }

    const PaneModel& Model() const { return model_; }
    // What the pane shows: its number of lines, and one line as painted and copied.
    int LineCount() const;
    QString LineText(int line) const;

    // Puts the selection, decoded, on the clipboard; does nothing without a selection.
    void Copy();
    void SelectAll();
    void Select(TextPosition anchor, TextPosition caret);
    // Scrolls as little as needed to show `at`.
    void EnsureVisible(TextPosition at);

    // Geometry in viewport coordinates.
    QRect CharacterRect(TextPosition at) const;
    TextPosition PositionAtPoint(QPoint point) const;
    int LineHeight() const { return lineHeight_; }
    // How many whole lines the viewport shows (at least 1).
    int PageLines() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    QSize viewportSizeHint() const override;

private:
    // Where one byte's glyph comes from: the font that has it (a fallback font for some) and its
    // index there.
    struct Glyph {
        quint32 index = 0;
        quint8 font = 0;
    };

    void OnListChanged(const TextList::Change& change);
    // Shows a frame that waits for the timer once it is due (PaneView::FrameDueBy); called as
    // the event loop is about to sleep.
    void ShowDueFrame();
    // Starts the frame timer, or catches up at once, as the view decides.
    void TakeFrameStep(PaneView::FrameStep step, bool mayHalve);
    // Brings the scroll bars and the scroll position up to the list changes that wait for the
    // frame; before any input is handled too, so that it acts on the view as it will be shown.
    void CatchUpView();
    // Scrolls as little as needed to show `at`, from the view as it stands.
    void ScrollToShow(TextPosition at);
    void MeasureFont();
    // Gives the view the viewport's metrics and the scroll bars the view's ranges.
    void UpdateScrollBars();
    // The view's origin from the scroll bars' values, which the user and Qt move too.
    void SyncOrigin();
    void AfterCaretMoved();
    void RestartCaretBlink();
    void UpdateSelectionClipboard();
    void ExtendDrag();
    void EndDrag();
    void PaintLine(QPainter& painter, std::size_t line, int top, const QRect& area);

    using RowLook = PaneView::RowLook;
    int RowsInView() const;
    // What row `row` of the viewport is to show now.
    void LookOfRow(int row, RowLook& look) const;
    // Brings the viewport's pixels up to what it is to show: rows that only moved are moved
    // (a scroll of the backing store), and only rows that look different are painted. With
    // `mayHalve`, a paint of many glyphs paints its first half now and the rest a moment later.
    void ShowChanges(bool mayHalve);
    void ForgetShown();
    qreal ToPixels(PaneModel::Width width) const;
    int CaretX(TextPosition at) const;

    PaneModel model_;
    PaneView view_{model_};
    std::array<Glyph, 256> glyphs_{};
    QList<QRawFont> fonts_;
    int lineHeight_ = 1;
    int ascent_ = 0;
    int spaceWidth_ = 1;
    int caretWidth_ = 1;
    QBasicTimer caretBlink_;
    int blinksLeft_ = 0;  // the caret stops blinking, shown, when the user leaves it alone
    bool caretShown_ = false;
    QBasicTimer repaintDue_;
    QBasicTimer secondHalfDue_;
    bool inListChange_ = false;
    bool dragging_ = false;
    // While a drag holds the mouse outside the viewport, the selection keeps growing and the
    // view keeps scrolling towards it.
    QBasicTimer autoScroll_;
    QPoint dragPoint_;
    // What the viewport's pixels show, row by row, as painted and moved since; with the scroll
    // values they were painted at.
    std::vector<RowLook> shown_;
    int shownFirst_ = 0;
    int shownScrollX_ = 0;
    // Scratch for painting, kept to spare allocations.
    std::vector<RowLook> wanted_;
    QList<quint32> runGlyphs_;
    QList<QPointF> runPositions_;
};

}  // namespace vestrel
