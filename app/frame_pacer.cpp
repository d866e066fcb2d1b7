#include "app/frame_pacer.h"

#include <algorithm>

namespace vestrel {

namespace {

using std::chrono::milliseconds;

milliseconds InFrame(milliseconds value) {
    const auto frame = FramePacer::kFrame.count();
    return milliseconds(((value.count() % frame) + frame) % frame);
}

milliseconds Since(FramePacer::Clock::time_point at) {
    return std::chrono::duration_cast<milliseconds>(at.time_since_epoch());
}

}  // namespace

void FramePacer::SetPhase(milliseconds phase) { phase_ = InFrame(phase); }

std::optional<milliseconds> FramePacer::PaintDelay(Clock::time_point now) const {
    const milliseconds frame = HeavyBurst() ? kBurstFrame : kFrame;
    if (!lastPaint_ || now - *lastPaint_ >= frame) return std::nullopt;
    const milliseconds painted = Since(*lastPaint_);
    const milliseconds earliest = painted + frame - kFrame / 2;
    const milliseconds phase = HeavyBurst() ? phase_ : milliseconds(0);
    milliseconds due = earliest + InFrame(phase - earliest);
    // At a trickle a change shows within a frame of its coming: no later than a frame after the
    // last paint, which came before the change. A steady trickle paints at frame starts anyway.
    if (!HeavyBurst()) due = std::min(due, painted + kFrame);
    return std::max(milliseconds(0), due - Since(now));
}

}  // namespace vestrel
