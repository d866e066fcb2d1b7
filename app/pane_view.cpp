/*
 * Keeps a text pane's origin inside the extent of its model and decides when, and in which rows,
 * list changes reach the screen. The private overloads that take Metrics let one calculation work
 * from a single measurement; the public ones measure afresh. ListChanged records the lowest
 * changed line and asks for a frame, FrameTimerFired ends the wait, and TakeDue hands that line
 * over and resets it. What is due and what is scheduled are separate states: taking the changes
 * does not cancel a frame. PlanRepaint uses none of this state, only the row descriptions passed
 * to it.
 */
#include "app/pane_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vestrel {

std::size_t PaneView::PageLines(const Metrics& m) {
    return static_cast<std::size_t>(std::max(1, m.height / std::max(1, m.lineHeight)));
}

std::size_t PaneView::PageLines() const { return PageLines(Measure()); }

std::size_t PaneView::RowsInView() const {
    const Metrics m = Measure();
    const int lineHeight = std::max(1, m.lineHeight);
    // Rounds up where PageLines rounds down: with a height of 100 and lines of 16, seven rows are
    // touched but six are whole.
    return static_cast<std::size_t>(std::max(1, (m.height + lineHeight - 1) / lineHeight));
}

std::size_t PaneView::MaxTop(const Metrics& m) const {
    const std::size_t lines = model_.LineCount();
    const std::size_t page = PageLines(m);
    return lines > page ? lines - page : 0;
}

std::size_t PaneView::MaxTop() const { return MaxTop(Measure()); }

PaneView::Width PaneView::MaxLeft(const Metrics& m) const {
    const Width content = ToSteps(model_.WidestLine(), m) + m.caret + m.beyond;
    return std::max<Width>(0, content - m.room);
}

PaneView::Width PaneView::MaxLeft() const { return MaxLeft(Measure()); }

PaneView::Width PaneView::ToSteps(Width units, const Metrics& m) {
    // Also keeps a zero or negative scale out of the division below.
    if (m.unitsPerStep <= 1) return units;
    return static_cast<Width>(
        std::llround(static_cast<double>(units) / static_cast<double>(m.unitsPerStep)));
}

PaneView::Width PaneView::ToSteps(Width units) const { return ToSteps(units, Measure()); }

PaneView::Origin PaneView::Clamp(Origin at, const Metrics& m) const {
    // The top is unsigned, so only its upper bound needs a check; it bites when the list has
    // shrunk since the last scroll.
    at.top = std::min(at.top, MaxTop(m));
    at.left = std::clamp<Width>(at.left, 0, MaxLeft(m));
    return at;
}

PaneView::Origin PaneView::Clamp(Origin at) const { return Clamp(at, Measure()); }

PaneView::Shift PaneView::ScrollTo(Origin to) {
    to = Clamp(to);
    // Taken after clamping, so it is the distance really moved. The tops are made signed before
    // subtracting: from 10 to 12 gives -2, rows moving up.
    const Shift shift{static_cast<Width>(origin_.top) - static_cast<Width>(to.top),
                      origin_.left - to.left};
    origin_ = to;
    return shift;
}

PaneView::Origin PaneView::Showing(TextPosition at) const {
    const Metrics m = Measure();
    at = model_.Clamp(at);
    Origin to = origin_;
    const std::size_t page = PageLines(m);
    if (at.line < to.top) {
        to.top = at.line;
    } else if (at.line >= to.top + page) {
        to.top = at.line - page + 1;
    }
    const Width x = ToSteps(model_.XOf(at), m);
    if (x < to.left) {
        to.left = x;
    } else if (x + m.caret > to.left + m.room) {
        // With x 400, a caret of 1, room 300 and 20 beyond, left becomes 121, so the caret ends 20
        // short of the room's edge.
        to.left = x + m.caret + m.beyond - m.room;
    }
    return Clamp(to, m);
}

std::ptrdiff_t PaneView::RowAt(int y) const {
    const int lineHeight = std::max(1, Measure().lineHeight);
    // Division truncates towards zero, which would put pixels just above the view in row 0.
    // Negative values are rounded away from zero instead: with lines of 16, -1 and -16 give row
    // -1, and -17 gives row -2.
    return y >= 0 ? y / lineHeight : -((-y + lineHeight - 1) / lineHeight);
}

TextPosition PaneView::PositionAt(std::ptrdiff_t row, Width across) const {
    if (model_.LineCount() == 0) return TextPosition{};
    const auto line = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(origin_.top) + row);
    return model_.PositionAt(static_cast<std::size_t>(line),
                             (across + origin_.left) * std::max<Width>(1, Measure().unitsPerStep));
}

std::optional<TextPosition> PaneView::DragTarget(int y, Width across) const {
    const TextPosition at = PositionAt(RowAt(y), across);
    if (at == model_.Caret()) return std::nullopt;
    return at;
}

PaneView::FrameStep PaneView::ListChanged(const TextList::Change& change, Clock::time_point now,
                                          bool paintPending) {
    viewDue_ = true;
    // kNone is the largest value, so the first change after TakeDue always replaces it.
    dirtyFrom_ = std::min(dirtyFrom_, change.index);
    if (slowInHeavyBurst_) pacer_.Changed();
    if (frameScheduled_) return {FrameStep::Kind::Wait};  // that frame shows this change too
    frameDue_.reset();
    if (paintPending) {
        frameScheduled_ = true;
        return {FrameStep::Kind::StartTimer, FramePacer::kFrame};
    }
    const auto delay = pacer_.PaintDelay(now);
    if (!delay) return {FrameStep::Kind::CatchUpNow};
    frameScheduled_ = true;
    if (showWhenAwake_ && !(slowInHeavyBurst_ && pacer_.HeavyBurst())) {
        // This is the first change that waits: it shows within a frame of its coming.
        frameDue_ = now + *delay;
        // The due time may come sooner than the timer, which is given at least a whole frame;
        // FrameDueBy tests the due time.
        return {FrameStep::Kind::StartTimer, std::max(*delay, FramePacer::kFrame), true};
    }
    return {FrameStep::Kind::StartTimer, *delay};
}

bool PaneView::FrameDueBy(Clock::time_point now) const {
    // A burst that has grown heavy waits for its longer frame, which the timer brings.
    return frameScheduled_ && frameDue_ && now >= *frameDue_ &&
           !(slowInHeavyBurst_ && pacer_.HeavyBurst());
}

PaneView::FrameStep PaneView::FrameTimerFired(Clock::time_point now) {
    // Cleared before anything is decided, or later changes would go on waiting for a timer that
    // has already fired.
    frameScheduled_ = false;
    frameDue_.reset();
    // The burst may have grown heavy since the timer was set: its frame is longer.
    if (slowInHeavyBurst_ && pacer_.HeavyBurst()) {
        if (const auto later = pacer_.PaintDelay(now); later && later->count() > 0) {
            frameScheduled_ = true;
            return {FrameStep::Kind::StartTimer, *later};
        }
    }
    return {FrameStep::Kind::CatchUpNow};
}

std::optional<std::size_t> PaneView::TakeDue() {
    if (!viewDue_) return std::nullopt;
    viewDue_ = false;
    return std::exchange(dirtyFrom_, kNone);
}

std::optional<std::size_t> PaneView::FirstRowFrom(std::size_t line) const {
    if (line >= origin_.top + RowsInView()) return std::nullopt;
    return line > origin_.top ? line - origin_.top : 0;
}

PaneView::Repaint PaneView::PlanRepaint(std::vector<RowLook>& shown,
                                        const std::vector<RowLook>& wanted, int scrolled,
                                        std::size_t perRow, std::size_t splitGlyphs) {
    const int rows = static_cast<int>(std::min(shown.size(), wanted.size()));
    const auto want = [&wanted](int row) -> const RowLook& {
        return wanted[static_cast<std::size_t>(row)];
    };
    const auto has = [&shown](int row) -> RowLook& { return shown[static_cast<std::size_t>(row)]; };

    // The longest run of rows that show what the rows k below (or above) them show now: the view
    // scrolled by k, or a line went (or came) above them. Moving their pixels spares painting
    // them; it is worth it from two rows on that would otherwise be painted.
    int bestShift = 0, bestFrom = 0, bestTo = 0, bestGain = 1;
    for (const int shift : {scrolled, 1, -1}) {
        if (shift == 0 || std::abs(shift) >= rows) continue;
        int from = -1, gain = 0;
        // Runs one step past the last row, where nothing counts as moved, so that a run reaching
        // the bottom is closed and weighed too.
        for (int row = 0; row <= rows; ++row) {
            const int source = row + shift;
            const bool moved = row < rows && source >= 0 && source < rows && has(source).known &&
                               want(row) == has(source);
            if (moved) {
                if (from < 0) from = row, gain = 0;
                // Rows that already look right lengthen the run but save no painting, so they do
                // not count as gain.
                if (!(want(row) == has(row))) ++gain;
                continue;
            }
            // bestGain starts at 1, so a run must spare two rows to win; on a tie the earlier
            // shift stays, `scrolled` first.
            if (from >= 0 && gain > bestGain) {
                bestShift = shift, bestFrom = from, bestTo = row, bestGain = gain;
            }
            from = -1;
        }
    }
    Repaint plan;
    plan.moveBy = bestShift;
    if (bestShift > 0) {
        // Up by bestShift rows; the rows uncovered below the run are to be painted.
        const int bottom = std::min(bestTo + bestShift, rows);
        plan.moveFrom = bestFrom;
        plan.moveTo = bottom;
        // Goes downwards because each source lies below its target and must be read before it is
        // overwritten; the other direction goes upwards. With ten rows all moving up by 3, rows 0
        // to 6 take their new looks and rows 7 to 9 become unknown.
        for (int row = bestFrom; row < bestTo; ++row) has(row) = std::move(has(row + bestShift));
        for (int row = bestTo; row < bottom; ++row) has(row).known = false;
    } else if (bestShift < 0) {
        const int top = std::max(bestFrom + bestShift, 0);
        plan.moveFrom = top;
        plan.moveTo = bestTo;
        for (int row = bestTo - 1; row >= bestFrom; --row) {
            has(row) = std::move(has(row + bestShift));
        }
        for (int row = top; row < bestFrom; ++row) has(row).known = false;
    }

    // The rows that look different; in two halves when they hold many glyphs.
    const auto glyphsOf = [&](int row) { return std::min(want(row).text.size(), perRow) + 1; };
    std::size_t glyphs = 0;
    for (int row = 0; row < rows; ++row) {
        if (!(want(row) == has(row))) glyphs += glyphsOf(row);
    }
    // Four differing rows of 81 glyphs make 324; with a split of 200, the first paint stops at
    // 162, after two rows. A row is never cut, and at least one is painted, so repeated paints
    // make progress.
    const std::size_t now = splitGlyphs > 0 && glyphs > splitGlyphs ? glyphs / 2 : glyphs;
    std::size_t painted = 0;
    for (int row = 0; row < rows; ++row) {
        if (want(row) == has(row)) continue;
        if (painted >= now) {
            plan.rest = true;
            break;
        }
        painted += glyphsOf(row);
        plan.paint.push_back(row);
    }
    return plan;
}

}  // namespace vestrel
