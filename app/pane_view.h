// What a text pane shows of its PaneModel, apart from painting: the view's origin and its clamp,
// scrolling to show the caret, which list changes the view has yet to show, when it shows them
// (once a frame during a burst, FramePacer), which rows to repaint and where a drag reaches.
// Toolkit-free, so that both front-ends decide alike; each keeps its scroll bars, its timers and
// its paint, and lets the view read its metrics. Main thread only; throws nothing but
// std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_pacer.h"
#include "app/pane_model.h"
#include "monitor/text_list.h"

namespace vestrel {

class PaneView {
public:
    using Width = PaneModel::Width;
    using Clock = FramePacer::Clock;

    // The viewport as the front-end measures it. Down, in pixels; across, in the front-end's
    // horizontal scroll units (its scroll bar's), which are `unitsPerStep` model advance units.
    struct Metrics {
        int lineHeight = 1;
        int height = 0;  // of the part that shows lines
        // Across: the caret is kept within `room` of the origin, whole (`caret` wide); a scroll
        // to the right goes `beyond` further, which the range leaves room for after the widest
        // line too.
        Width room = 1;
        Width caret = 1;
        Width beyond = 0;
        Width unitsPerStep = 1;
    };

    // The first line shown, and how far across the text is scrolled (in scroll units).
    struct Origin {
        std::size_t top = 0;
        Width left = 0;
        bool operator==(const Origin&) const = default;
    };

    // How far what is on screen moves for a change of origin: rows down, scroll units right.
    struct Shift {
        Width rows = 0;
        Width across = 0;
        bool None() const { return rows == 0 && across == 0; }
    };

    // What a list change, or the frame timer, asks of the front-end.
    struct FrameStep {
        enum class Kind {
            CatchUpNow,  // bring the view up to the list now (CatchUp) and show it
            Wait,        // a frame or a paint that is due already will show it
            StartTimer,  // start the frame timer for `delay`; FrameTimerFired when it fires
        };
        Kind kind = Kind::CatchUpNow;
        std::chrono::milliseconds delay{0};
        // The timer is only the bound of a frame shown when it is due (SetShowWhenAwake): it
        // must not fire late.
        bool bound = false;
    };

    // What one row of the viewport shows: its line's bytes, the part of it selected, and the
    // caret. Rows past the end of the list show nothing.
    struct RowLook {
        bool known = false;  // false: what the row's pixels show is not known
        bool line = false;
        std::string text;
        std::size_t selectedFrom = 0;
        std::size_t selectedTo = 0;
        bool breakSelected = false;
        int caretX = -1;  // in the front-end's coordinates, or -1 for none
        bool operator==(const RowLook&) const = default;
    };

    // How to bring the viewport's rows from what they show up to what they are to show: the
    // pixels of rows [moveFrom, moveTo) move up by `moveBy` rows (down when negative), clipped
    // to those rows; then the rows in `paint` are painted. With `rest`, rows that still look
    // different are left for a second paint a moment later.
    struct Repaint {
        int moveBy = 0;
        int moveFrom = 0;
        int moveTo = 0;
        std::vector<int> paint;
        bool rest = false;
    };

    // The viewport's metrics as they are at the moment of the call: read whenever the view
    // needs them, so that a viewport resized a moment ago counts before its resize is handled.
    using MetricsSource = std::function<Metrics()>;

    explicit PaneView(const PaneModel& model) : model_(model) {}
    PaneView(const PaneView&) = delete;
    PaneView& operator=(const PaneView&) = delete;

    // The origin keeps its place until the next ScrollTo, which clamps it to new metrics.
    void SetMetricsSource(MetricsSource source) { source_ = std::move(source); }
    void SetMetrics(const Metrics& metrics) {
        source_ = [metrics] { return metrics; };
    }
    Metrics Measure() const { return source_ ? source_() : Metrics{}; }

    // How many whole lines the view shows, and how many rows it touches (the last in part).
    std::size_t PageLines() const;
    std::size_t RowsInView() const;

    Origin Now() const { return origin_; }
    std::size_t Top() const { return origin_.top; }
    Width Left() const { return origin_.left; }
    // The furthest the origin goes: the last line at the bottom of the view, the widest line's
    // end (and the caret after it) at the right.
    std::size_t MaxTop() const;
    Width MaxLeft() const;
    Origin Clamp(Origin at) const;
    // Moves the origin to `to`, clamped; returns how far what is on screen moves.
    Shift ScrollTo(Origin to);
    // The origin nearest the current one that shows `at` (clamped to the text) whole.
    Origin Showing(TextPosition at) const;

    // Model advance units to scroll units, rounded.
    Width ToSteps(Width units) const;
    // The row of the view at pixel `y` from its top (negative above it).
    std::ptrdiff_t RowAt(int y) const;
    // The text position under row `row` of the view, `across` scroll units from the text's left
    // edge on screen; rows beyond the text take its first or last line.
    TextPosition PositionAt(std::ptrdiff_t row, Width across) const;
    // Where a drag held at (`y`, `across`) extends the selection to, or nothing when the caret is
    // there already. Held outside the view it reaches past its edge, so that extending it and
    // showing the caret scroll the view a little further each time.
    std::optional<TextPosition> DragTarget(int y, Width across) const;

    // Where in each frame the view shows list changes during a heavy burst.
    void SetFramePhase(std::chrono::milliseconds phase) { pacer_.SetPhase(phase); }
    // Whether a heavy burst (FramePacer::HeavyBurst) slows the view to FramePacer::kBurstFrame.
    void SetSlowInHeavyBurst(bool slow) { slowInHeavyBurst_ = slow; }
    // Whether the front-end asks, each time its thread is about to sleep, whether the frame is
    // due (FrameDueBy) and shows it then. Outside a heavy burst the frame timer is then only the
    // bound, a frame after the first change that waits, and a frame is painted in the wake-up of
    // a delivery (or of anything else) that comes once it is due: no wake-up of its own.
    void SetShowWhenAwake(bool on) { showWhenAwake_ = on; }

    // The model has followed a change of its list: notes what the view is to show, and says
    // when to show it. `paintPending`: a paint of the pane is due already, which catches up
    // first; the frame timer is then only a fallback for a paint that does not come.
    FrameStep ListChanged(const TextList::Change& change, Clock::time_point now, bool paintPending);
    // The frame timer fired, or could not be started.
    FrameStep FrameTimerFired(Clock::time_point now);
    // With SetShowWhenAwake: whether the frame the timer stands for is due at `now`, to be
    // shown as FrameTimerFired says.
    bool FrameDueBy(Clock::time_point now) const;
    // The frame timer could not be started; nothing waits for it.
    void FrameTimerFailed() { frameScheduled_ = false; }
    bool FrameScheduled() const { return frameScheduled_; }
    // The pane painted at `now`.
    void Painted(Clock::time_point now) { pacer_.Painted(now); }

    // List changes the view does not show yet: its origin is to follow the caret.
    bool ViewDue() const { return viewDue_; }
    // Takes what is due: nothing when the view shows every change already, otherwise the first
    // line that changed since (the lines from it down are to be repainted).
    std::optional<std::size_t> TakeDue();
    // The first row of the view at or below which line `line` and those under it show, or
    // nothing when they are all below the view.
    std::optional<std::size_t> FirstRowFrom(std::size_t line) const;

    // Compares what the rows show with what they are to show (as many rows each) and plans the
    // repaint: the longest run of rows that show what the rows `scrolled` (or one) below or
    // above them show now moves instead of being painted, when that spares two rows or more.
    // `shown` is updated for the move. Rows are painted in order; with `splitGlyphs` (0: never),
    // a paint of more glyphs than that (a row counts its bytes, at most `perRow`, and one) paints
    // its first half now and leaves the rest.
    static Repaint PlanRepaint(std::vector<RowLook>& shown, const std::vector<RowLook>& wanted,
                               int scrolled, std::size_t perRow, std::size_t splitGlyphs);

private:
    static std::size_t PageLines(const Metrics& m);
    std::size_t MaxTop(const Metrics& m) const;
    Width MaxLeft(const Metrics& m) const;
    Origin Clamp(Origin at, const Metrics& m) const;
    static Width ToSteps(Width units, const Metrics& m);

    const PaneModel& model_;
    MetricsSource source_;
    Origin origin_;
    FramePacer pacer_;
    bool slowInHeavyBurst_ = true;
    bool showWhenAwake_ = false;
    bool frameScheduled_ = false;
    // With showWhenAwake_: when the scheduled frame is due, if not only at the timer.
    std::optional<Clock::time_point> frameDue_;
    bool viewDue_ = false;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t dirtyFrom_ = kNone;
};

}  // namespace vestrel
