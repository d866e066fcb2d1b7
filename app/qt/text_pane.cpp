#include "app/qt/text_pane.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/pane_menu.h"
#include "app/qt/pane_scroll_bar.h"
#include "app/qt/qt_text.h"
#include "app/qt/screen_paint.h"
#include "app/qt/text_pane_accessible.h"
#include "monitor/cp1251.h"
#include "monitor/text_list.h"

namespace vestrel {
namespace {

// Advances are kept in 1/64 pixel, so a line's width is a sum of integers and every front-end
// places glyphs exactly where hit testing expects them.
constexpr qreal kUnitsPerPixel = 64.0;
// Blank pixels between the frame and the text, as edit controls leave.
constexpr int kMargin = 2;
constexpr int kAutoScrollMs = 50;
// A frame that paints more glyphs than this is painted in two halves a few milliseconds apart, so
// that neither holds up a delivery for long: in a burst the event log's pane may have all its
// lines to paint at a frame.
constexpr std::size_t kSplitGlyphs = 1500;
constexpr int kSecondHalfMs = 2;
// Caret blinks (half periods) after the last key, click or focus change: about ten seconds.
constexpr int kCaretBlinks = 20;

// The toolkit's keys that the pane's commands know by name.
constexpr std::pair<int, PaneKey> kKeys[] = {
    {Qt::Key_Left, PaneKey::Left},
    {Qt::Key_Right, PaneKey::Right},
    {Qt::Key_Up, PaneKey::Up},
    {Qt::Key_Down, PaneKey::Down},
    {Qt::Key_Home, PaneKey::Home},
    {Qt::Key_End, PaneKey::End},
    {Qt::Key_PageUp, PaneKey::PageUp},
    {Qt::Key_PageDown, PaneKey::PageDown},
    {Qt::Key_A, PaneKey::A},
    {Qt::Key_C, PaneKey::C},
    {Qt::Key_V, PaneKey::V},
    {Qt::Key_X, PaneKey::X},
    {Qt::Key_Insert, PaneKey::Insert},
    {Qt::Key_Delete, PaneKey::Delete},
    {Qt::Key_Backspace, PaneKey::Backspace},
    {Qt::Key_Return, PaneKey::Enter},
    {Qt::Key_Enter, PaneKey::Enter},
    {Qt::Key_Paste, PaneKey::V},
    {Qt::Key_Cut, PaneKey::X},
};

KeyStroke ToStroke(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    KeyStroke stroke;
    stroke.shift = modifiers.testFlag(Qt::ShiftModifier);
    stroke.ctrl = modifiers.testFlag(Qt::ControlModifier);
    stroke.alt = modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier);
    if (event.key() == Qt::Key_Copy) return KeyStroke{PaneKey::C, false, true, false};
    for (const auto& [qt, pane] : kKeys) {
        if (event.key() == qt) {
            stroke.key = pane;
            return stroke;
        }
    }
    const QString text = event.text();
    stroke.key = !text.isEmpty() && text.front().isPrint() ? PaneKey::Character : PaneKey::Other;
    return stroke;
}

int ToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

int Saturate(PaneModel::Width value) {
    return static_cast<int>(std::clamp<PaneModel::Width>(value, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
}

}  // namespace

TTextPane::TTextPane(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallTextPaneAccessible();

    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Owned by the pane, which takes them as their Qt parent.
    setVerticalScrollBar(new TPaneScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TPaneScrollBar(Qt::Horizontal, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);

    model_.SetChangeListener([this](const TextList::Change& change) { OnListChanged(change); });
    view_.SetMetricsSource([this] {
        PaneView::Metrics metrics;
        metrics.lineHeight = lineHeight_;
        metrics.height = viewport()->height();
        // The caret shows whole with a margin's room before the viewport's right edge, and a
        // scroll to the right leaves the margin after it.
        metrics.room = viewport()->width() - kMargin;
        metrics.caret = caretWidth_;
        metrics.beyond = kMargin;
        metrics.unitsPerStep = static_cast<PaneModel::Width>(kUnitsPerPixel);
        return metrics;
    });
    // A frame that is due is painted whenever the loop is about to sleep, most often in the
    // wake-up of the delivery that came after it was due, so that at a trickle the frame costs
    // no wake-up of its own; the frame timer is then only the bound.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
        view_.SetShowWhenAwake(true);
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TTextPane::ShowDueFrame);
    }
    MeasureFont();
    UpdateScrollBars();
}

TTextPane::~TTextPane() = default;

void TTextPane::ShowDueFrame() {
    if (!repaintDue_.isActive()) return;
    const auto now = FramePacer::Clock::now();
    if (!view_.FrameDueBy(now)) return;
    repaintDue_.stop();
    TakeFrameStep(view_.FrameTimerFired(now), true);
}

void TTextPane::SetList(TextList* list) {
    model_.SetList(list);
    EndDrag();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    ForgetShown();
    viewport()->update();
}

int TTextPane::LineCount() const { return ToInt(model_.LineCount()); }

QString TTextPane::LineText(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= model_.LineCount()) return QString();
    return QString::fromStdU16String(
        cp1251::DecodeVisible(model_.Line(static_cast<std::size_t>(line))));
}

void TTextPane::MeasureFont() {
    const QFont f = font();
    const QFontMetricsF metrics(f);
    PaneModel::Advances advances{};
    fonts_.clear();
    for (int b = 0; b < 256; ++b) {
        const QString ch(QChar(cp1251::Visible(static_cast<unsigned char>(b))));
        // A one-character layout tells which font Qt would draw the character with, fallback
        // fonts included.
        QTextLayout layout(ch, f);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QRawFont raw;
        quint32 index = 0;
        if (!runs.isEmpty() && !runs.front().glyphIndexes().isEmpty()) {
            raw = runs.front().rawFont();
            index = runs.front().glyphIndexes().front();
        } else {
            raw = QRawFont::fromFont(f);
            index = raw.glyphIndexesForString(ch).value(0);
        }
        qsizetype font = fonts_.indexOf(raw);
        if (font < 0) {
            fonts_.append(raw);
            font = fonts_.size() - 1;
        }
        glyphs_[b] = Glyph{index, static_cast<quint8>(std::min<qsizetype>(font, 255))};
        advances[b] =
            static_cast<std::int32_t>(std::lround(metrics.horizontalAdvance(ch) * kUnitsPerPixel));
    }
    model_.SetAdvances(advances);

    const QFontMetrics whole(f);
    lineHeight_ = std::max(1, whole.lineSpacing());
    ascent_ = whole.ascent();
    spaceWidth_ = std::max(1, static_cast<int>(std::ceil(advances[' '] / kUnitsPerPixel)));
    caretWidth_ = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    horizontalScrollBar()->setSingleStep(spaceWidth_ * 4);
}

qreal TTextPane::ToPixels(PaneModel::Width width) const {
    return static_cast<qreal>(width) / kUnitsPerPixel;
}

int TTextPane::PageLines() const { return ToInt(view_.PageLines()); }

void TTextPane::UpdateScrollBars() {
    // QAbstractScrollArea answers every rangeChanged with a queued relayout of its bars, which
    // only matters for bars shown as needed. Ours are always shown, and a relayout per appended
    // line would cost more than the rest of the append and pile up events during a burst.
    QScrollBar* v = verticalScrollBar();
    {
        const QSignalBlocker quiet(v);
        v->setRange(0, ToInt(view_.MaxTop()));
        v->setPageStep(PageLines());
    }
    QScrollBar* h = horizontalScrollBar();
    {
        const QSignalBlocker quiet(h);
        h->setRange(0, Saturate(view_.MaxLeft()));
        h->setPageStep(std::max(1, viewport()->width()));
    }
    // The new ranges may have moved the bars quietly; the view moves with them.
    SyncOrigin();
}

void TTextPane::SyncOrigin() {
    view_.ScrollTo({static_cast<std::size_t>(std::max(0, verticalScrollBar()->value())),
                    horizontalScrollBar()->value()});
}

void TTextPane::EnsureVisible(TextPosition at) {
    CatchUpView();
    ScrollToShow(at);
}

void TTextPane::ScrollToShow(TextPosition at) {
    // Through the bars, whose every move the view follows (scrollContentsBy).
    const PaneView::Origin to = view_.Showing(at);
    verticalScrollBar()->setValue(ToInt(to.top));
    horizontalScrollBar()->setValue(Saturate(to.left));
}

void TTextPane::OnListChanged(const TextList::Change& change) {
    EndDrag();  // the selection being dragged is gone
    TakeFrameStep(view_.ListChanged(change, FramePacer::Clock::now(), false), false);
    if (QAccessible::isActive()) {
        const TextPosition place = change.index < model_.LineCount()
                                       ? TextPosition{change.index, 0}
                                       : model_.End();  // the last line went
        const int at = ToInt(model_.OffsetOf(place));
        if (change.kind == TextList::Change::Kind::Append) {
            const bool first = change.index == 0;
            const QString line =
                QString::fromStdU16String(cp1251::DecodeVisible(model_.Line(change.index)));
            QAccessibleTextInsertEvent inserted(this, first ? 0 : at - 1,
                                                first ? line : QLatin1Char('\n') + line);
            QAccessible::updateAccessibility(&inserted);
        } else {
            // The list reports a delete after the entry is gone, so its text is not known here.
            QAccessibleTextRemoveEvent removed(this, at, QString());
            QAccessible::updateAccessibility(&removed);
        }
        QAccessibleTextCursorEvent moved(this, ToInt(model_.OffsetOf(model_.Caret())));
        QAccessible::updateAccessibility(&moved);
    }
}

void TTextPane::TakeFrameStep(PaneView::FrameStep step, bool mayHalve) {
    switch (step.kind) {
        case PaneView::FrameStep::Kind::CatchUpNow:
            CatchUpView();
            ShowChanges(mayHalve);
            break;
        case PaneView::FrameStep::Kind::StartTimer:
            // Coarse: the panes of a window that wait for the same frame are then due at the same
            // whole millisecond, and one wake-up of the main thread paints them all. A bound may
            // not fire late, which a coarse timer may.
            repaintDue_.start(static_cast<int>(step.delay.count()),
                              step.bound ? Qt::PreciseTimer : Qt::CoarseTimer, this);
            break;
        case PaneView::FrameStep::Kind::Wait:
            break;
    }
}

void TTextPane::SetFramePhase(int milliseconds) {
    view_.SetFramePhase(std::chrono::milliseconds(milliseconds));
}

int TTextPane::RowsInView() const { return ToInt(view_.RowsInView()); }

void TTextPane::LookOfRow(int row, RowLook& look) const {
    const auto line = view_.Top() + static_cast<std::size_t>(row);
    look.known = true;
    look.line = line < model_.LineCount();
    look.selectedFrom = look.selectedTo = 0;
    look.breakSelected = false;
    look.caretX = -1;
    if (!look.line) {
        look.text.clear();
        return;
    }
    const std::string_view text = model_.Line(line);
    look.text.assign(text);
    if (model_.HasSelection()) {
        const TextPosition start = model_.SelectionStart();
        const TextPosition end = model_.SelectionEnd();
        if (line >= start.line && line <= end.line) {
            look.selectedFrom = line == start.line ? start.column : 0;
            look.selectedTo = line == end.line ? end.column : text.size();
            look.breakSelected = line < end.line;
        }
    }
    if (hasFocus() && caretShown_ && model_.Caret().line == line) {
        look.caretX = CaretX(model_.Caret());
    }
}

void TTextPane::ForgetShown() {
    for (RowLook& row : shown_) row.known = false;
}

void TTextPane::ShowChanges(bool mayHalve) {
    secondHalfDue_.stop();
    const int rows = RowsInView();
    const int first = ToInt(view_.Top());
    const int scrollX = Saturate(view_.Left());
    if (static_cast<int>(shown_.size()) != rows || scrollX != shownScrollX_) {
        shown_.resize(static_cast<std::size_t>(rows));
        ForgetShown();
        shownScrollX_ = scrollX;
    }
    wanted_.resize(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) LookOfRow(row, wanted_[static_cast<std::size_t>(row)]);

    const int width = viewport()->width();
    const qreal digit = std::max<qreal>(1, ToPixels(model_.Advance('0')));
    const auto perRow = static_cast<std::size_t>(width / digit) + 1;
    const PaneView::Repaint plan = PaneView::PlanRepaint(shown_, wanted_, first - shownFirst_,
                                                         perRow, mayHalve ? kSplitGlyphs : 0);
    shownFirst_ = first;
    if (plan.moveBy != 0) {
        viewport()->scroll(0, -plan.moveBy * lineHeight_,
                           QRect(0, plan.moveFrom * lineHeight_, width,
                                 (plan.moveTo - plan.moveFrom) * lineHeight_));
    }
    QRegion dirty;
    for (const int row : plan.paint) dirty += QRect(0, row * lineHeight_, width, lineHeight_);
    if (!dirty.isEmpty()) viewport()->update(dirty);
    if (plan.rest) secondHalfDue_.start(kSecondHalfMs, Qt::PreciseTimer, this);
}

void TTextPane::CatchUpView() {
    if (!view_.TakeDue()) return;
    UpdateScrollBars();
    inListChange_ = true;
    ScrollToShow(model_.Caret());
    inListChange_ = false;
}

void TTextPane::AfterCaretMoved() {
    EnsureVisible(model_.Caret());
    RestartCaretBlink();
    ShowChanges(false);
    if (QAccessible::isActive()) {
        if (model_.HasSelection()) {
            QAccessibleTextSelectionEvent selected(this,
                                                   ToInt(model_.OffsetOf(model_.SelectionStart())),
                                                   ToInt(model_.OffsetOf(model_.SelectionEnd())));
            QAccessible::updateAccessibility(&selected);
        }
        QAccessibleTextCursorEvent moved(this, ToInt(model_.OffsetOf(model_.Caret())));
        QAccessible::updateAccessibility(&moved);
    }
}

void TTextPane::Copy() {
    if (!model_.HasSelection()) return;
    QGuiApplication::clipboard()->setText(
        QString::fromStdU16String(model_.SelectedText(u"\n")));  // Qt adds CR on Windows
}

void TTextPane::SelectAll() {
    model_.SelectAll();
    AfterCaretMoved();
}

void TTextPane::Select(TextPosition anchor, TextPosition caret) {
    model_.Select(anchor, caret);
    AfterCaretMoved();
}

void TTextPane::UpdateSelectionClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!model_.HasSelection() || !clipboard->supportsSelection()) return;
    clipboard->setText(QString::fromStdU16String(model_.SelectedText(u"\n")),
                       QClipboard::Selection);
}

int TTextPane::CaretX(TextPosition at) const {
    return Saturate(kMargin - view_.Left() + view_.ToSteps(model_.XOf(at)));
}

QRect TTextPane::CharacterRect(TextPosition at) const {
    at = model_.Clamp(at);
    const int top = (ToInt(at.line) - ToInt(view_.Top())) * lineHeight_;
    int width = spaceWidth_;
    if (model_.LineCount() > 0 && at.column < model_.Line(at.line).size()) {
        const auto byte = static_cast<unsigned char>(model_.Line(at.line)[at.column]);
        width = std::max(1, static_cast<int>(std::lround(ToPixels(model_.Advance(byte)))));
    }
    return QRect(CaretX(at), top, width, lineHeight_);
}

TextPosition TTextPane::PositionAtPoint(QPoint point) const {
    return view_.PositionAt(view_.RowAt(point.y()), point.x() - kMargin);
}

bool TTextPane::event(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The frame, then a focus outline over it in the highlight colour: a pane reached with
        // Tab shows it has the keyboard even while its caret is out of view.
        const bool done = QAbstractScrollArea::event(event);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(frameRect().adjusted(0, 0, -1, -1));
        }
        return done;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The pane's own keys (Ctrl+C, Ctrl+A, typing...) are not shortcuts of the window.
        if (PaneModel::Claims(ToStroke(*static_cast<QKeyEvent*>(event)))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TTextPane::keyPressEvent(QKeyEvent* event) {
    CatchUpView();
    const KeyStroke stroke = ToStroke(*event);
    const std::size_t lineBefore = model_.Caret().line;
    const auto pageLines = static_cast<std::size_t>(PageLines());
    switch (model_.Press(stroke, pageLines)) {
        case KeyOutcome::Ignored:
            event->ignore();
            return;
        case KeyOutcome::Moved:
            if (stroke.key == PaneKey::PageUp || stroke.key == PaneKey::PageDown) {
                // Paging moves the view with the caret, as edit controls do.
                const auto delta = static_cast<long long>(model_.Caret().line) -
                                   static_cast<long long>(lineBefore);
                QScrollBar* v = verticalScrollBar();
                v->setValue(static_cast<int>(v->value() + delta));
            }
            AfterCaretMoved();
            break;
        case KeyOutcome::Copy:
            Copy();
            break;
        case KeyOutcome::Refused:
            break;
    }
    event->accept();
}

void TTextPane::mousePressEvent(QMouseEvent* event) {
    CatchUpView();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    model_.PlaceCaret(PositionAtPoint(event->position().toPoint()), extend);
    dragging_ = true;
    AfterCaretMoved();
}

void TTextPane::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) return;
    dragPoint_ = event->position().toPoint();
    if (viewport()->rect().contains(dragPoint_)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        autoScroll_.start(kAutoScrollMs, this);
    }
    ExtendDrag();
}

void TTextPane::ExtendDrag() {
    const auto at = view_.DragTarget(dragPoint_.y(), dragPoint_.x() - kMargin);
    if (!at) return;
    model_.PlaceCaret(*at, true);
    AfterCaretMoved();
}

void TTextPane::EndDrag() {
    dragging_ = false;
    autoScroll_.stop();
}

void TTextPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    EndDrag();
    UpdateSelectionClipboard();
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* event) {
    CatchUpView();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    model_.SelectWordAt(PositionAtPoint(event->position().toPoint()));
    EndDrag();
    AfterCaretMoved();
    UpdateSelectionClipboard();
}

void TTextPane::contextMenuEvent(QContextMenuEvent* event) {
    CatchUpView();
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        at = viewport()->mapToGlobal(CharacterRect(model_.Caret()).bottomLeft());
    }
    QMenu menu(this);
    // The shortcut after a tab is what the menu shows in its shortcut column, in place of the
    // action's own shortcut in Qt's words: both programs read alike.
    const auto text = [](const pane_menu::Item& item) {
        return DecodeCp1251(item.label) + QLatin1Char('\t') + DecodeCp1251(item.shortcut);
    };
    QAction* copy = menu.addAction(text(pane_menu::kCopy));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(model_.HasSelection());
    connect(copy, &QAction::triggered, this, &TTextPane::Copy);
    menu.addSeparator();
    QAction* all = menu.addAction(text(pane_menu::kSelectAll));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(model_.LineCount() > 0);
    connect(all, &QAction::triggered, this, &TTextPane::SelectAll);
    menu.exec(at);
}

void TTextPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartCaretBlink();
    update();            // the focus outline on the frame
    ShowChanges(false);  // the caret
}

void TTextPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    caretBlink_.stop();
    caretShown_ = false;
    EndDrag();
    update();
    ShowChanges(false);
}

void TTextPane::RestartCaretBlink() {
    if (!hasFocus()) return;
    caretShown_ = true;
    blinksLeft_ = kCaretBlinks;
    const int flash = QApplication::cursorFlashTime();
    if (flash >= 2) {
        caretBlink_.start(flash / 2, this);
    } else {
        caretBlink_.stop();
    }
}

void TTextPane::timerEvent(QTimerEvent* event) {
    if (event->timerId() == autoScroll_.timerId()) {
        if (dragging_) {
            ExtendDrag();
        } else {
            autoScroll_.stop();
        }
        return;
    }
    if (event->timerId() == repaintDue_.timerId()) {
        repaintDue_.stop();
        TakeFrameStep(view_.FrameTimerFired(FramePacer::Clock::now()), true);
        return;
    }
    if (event->timerId() == secondHalfDue_.timerId()) {
        ShowChanges(false);
        return;
    }
    if (event->timerId() != caretBlink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // An idle program should not wake twice a second for a caret nobody looks at; it stays
    // shown, and the next key, click or focus change sets it blinking again.
    if (--blinksLeft_ <= 0 && !caretShown_) {
        caretBlink_.stop();
        caretShown_ = true;
    } else {
        caretShown_ = !caretShown_;
    }
    viewport()->update(CharacterRect(model_.Caret()).adjusted(-1, 0, caretWidth_ + 1, 0));
}

void TTextPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
            MeasureFont();
            UpdateScrollBars();
            ForgetShown();
            viewport()->update();
            break;
        case QEvent::PaletteChange:
        case QEvent::ActivationChange:
        case QEvent::EnabledChange:
            ForgetShown();  // colours the rows' looks do not record
            viewport()->update();
            break;
        default:
            break;
    }
}

void TTextPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    ForgetShown();
}

void TTextPane::scrollContentsBy(int, int) {
    SyncOrigin();
    if (inListChange_) return;  // a list change shows itself after it
    ShowChanges(false);
}

void TTextPane::wheelEvent(QWheelEvent* event) {
    CatchUpView();
    QAbstractScrollArea::wheelEvent(event);
}

QSize TTextPane::viewportSizeHint() const { return QSize(spaceWidth_ * 60, lineHeight_ * 10); }

void TTextPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // A paint into a picture (grab) leaves the screen as it was.
    const bool toScreen = PaintsToScreen(*viewport(), painter);
    if (toScreen) view_.Painted(FramePacer::Clock::now());
    const int rows = RowsInView();
    const int first = ToInt(view_.Top());
    const int scrollX = Saturate(view_.Left());
    if (toScreen && (static_cast<int>(shown_.size()) != rows || first != shownFirst_ ||
                     scrollX != shownScrollX_)) {
        // Scrolled without a word to ShowChanges: the rows not painted now are not known.
        shown_.resize(static_cast<std::size_t>(rows));
        ForgetShown();
        shownFirst_ = first;
        shownScrollX_ = scrollX;
    }
    const QRect area = event->rect();
    const int firstRow = std::max(0, area.top() / lineHeight_);
    const int lastRow = area.bottom() / lineHeight_;
    for (int row = firstRow; row <= lastRow; ++row) {
        const auto line = static_cast<std::size_t>(first) + static_cast<std::size_t>(row);
        if (line >= model_.LineCount()) break;
        PaintLine(painter, line, row * lineHeight_, area);
    }
    if (hasFocus() && caretShown_) {
        const TextPosition caret = model_.Caret();
        const int top = (ToInt(caret.line) - first) * lineHeight_;
        painter.fillRect(QRect(CaretX(caret), top, caretWidth_, lineHeight_),
                         palette().color(QPalette::Text));
    }

    // What the painted rows show now. A row painted only in part (the caret blinking) shows its
    // new look only if nothing but the caret changed.
    if (!toScreen) return;
    RowLook look;
    for (int row = std::max(firstRow, 0); row <= std::min(lastRow, rows - 1); ++row) {
        RowLook& was = shown_[static_cast<std::size_t>(row)];
        LookOfRow(row, look);
        const QRect whole(0, row * lineHeight_, viewport()->width(), lineHeight_);
        const bool all = (QRegion(whole) - event->region()).isEmpty();
        if (!all) {
            RowLook withoutCaret = look;
            withoutCaret.caretX = was.caretX;
            if (!was.known || !(withoutCaret == was)) {
                was.known = false;
                continue;
            }
        }
        was = look;
    }
}

void TTextPane::PaintLine(QPainter& painter, std::size_t line, int top, const QRect& area) {
    const std::string_view text = model_.Line(line);
    const QPalette& colors = palette();

    // The part of this line that is selected, and whether its line break is.
    std::size_t selFrom = 0;
    std::size_t selTo = 0;
    bool breakSelected = false;
    if (model_.HasSelection()) {
        const TextPosition start = model_.SelectionStart();
        const TextPosition end = model_.SelectionEnd();
        if (line >= start.line && line <= end.line) {
            selFrom = line == start.line ? start.column : 0;
            selTo = line == end.line ? end.column : text.size();
            breakSelected = line < end.line;
        }
    }

    const qreal origin = static_cast<qreal>(kMargin - view_.Left());
    const qreal baseline = top + ascent_;
    const qreal visibleLeft = area.left();
    const qreal visibleRight = area.right() + 1;

    if (selTo > selFrom || breakSelected) {
        const qreal left = origin + ToPixels(model_.XOf(TextPosition{line, selFrom}));
        qreal right = origin + ToPixels(model_.XOf(TextPosition{line, selTo}));
        if (breakSelected) right += spaceWidth_;  // so a selected empty line shows
        painter.fillRect(QRectF(left, top, right - left, lineHeight_),
                         colors.color(QPalette::Highlight));
    }

    // Glyphs go out in runs of one font and one colour.
    int runFont = -1;
    bool runSelected = false;
    auto flush = [&] {
        if (runGlyphs_.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(fonts_[runFont]);
        run.setGlyphIndexes(runGlyphs_);
        run.setPositions(runPositions_);
        painter.setPen(colors.color(runSelected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawGlyphRun(QPointF(0, 0), run);
        runGlyphs_.clear();
        runPositions_.clear();
    };

    PaneModel::Width x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const PaneModel::Width advance = model_.Advance(byte);
        const qreal left = origin + ToPixels(x);
        x += advance;
        if (left >= visibleRight) break;
        // Half a glyph of slack on the left catches overhanging ink.
        if (origin + ToPixels(x + advance / 2) < visibleLeft) continue;
        const Glyph glyph = glyphs_[byte];
        const bool selected = i >= selFrom && i < selTo;
        if (glyph.font != runFont || selected != runSelected) {
            flush();
            runFont = glyph.font;
            runSelected = selected;
        }
        runGlyphs_.append(glyph.index);
        runPositions_.append(QPointF(left, baseline));
    }
    flush();
}

}  // namespace vestrel
