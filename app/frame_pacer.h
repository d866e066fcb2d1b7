// When a pane shows its list's changes: at once after a quiet frame, otherwise at the start of
// its next frame (20 a second). A paint takes up to a few milliseconds and a reader cannot follow
// faster updates anyway. At a trickle every pane of a window paints at the same moment of the
// frame, so that the frame costs one wake-up of the main thread and one flush to the screen for
// all of them. A pane that changes more than kBurstChanges times within a frame is in a heavy
// burst, which the main thread spends draining the socket: it then paints once a kBurstFrame, at
// a phase of its own within the frame, so that panes never paint in one pass of the event loop,
// which would hold up the next delivery for the sum of their paints. Toolkit-free: each
// front-end keeps its own timer and asks the pacer when it is due. Main thread only.
#pragma once

#include <chrono>
#include <optional>

namespace vestrel {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrame{50};
    static constexpr int kBurstChanges = 50;  // in one frame: a thousand changes a second
    static constexpr std::chrono::milliseconds kBurstFrame{250};

    // Where in each frame this pane paints during a heavy burst (taken modulo the frame).
    void SetPhase(std::chrono::milliseconds phase);

    // For a list change at `now`, and again when the paint waited for comes due: nothing when
    // the pane may paint at once (it has not painted for a frame), otherwise how long until its
    // next frame: the first start of a frame at least half a frame after its last paint, so a
    // pane that keeps changing paints once a frame; never later than a frame after the last paint,
    // so a change shows within a frame of its coming. In a heavy burst the frame is kBurstFrame
    // and the moment is the pane's phase instead of the frame's start.
    std::optional<std::chrono::milliseconds> PaintDelay(Clock::time_point now) const;

    // The pane's list changed; counted until the next paint.
    void Changed() { ++changes_; }
    // More than kBurstChanges changes since the last paint.
    bool HeavyBurst() const { return changes_ > kBurstChanges; }
    // The pane painted at `now`.
    void Painted(Clock::time_point now) {
        lastPaint_ = now;
        changes_ = 0;
    }

private:
    std::chrono::milliseconds phase_{0};
    std::optional<Clock::time_point> lastPaint_;
    int changes_ = 0;
};

}  // namespace vestrel
