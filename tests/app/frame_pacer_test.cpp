// When a pane paints: at once after a quiet frame, otherwise at the start of the next frame at
// least half a frame after its last paint; in a heavy burst at its phase of the next burst frame.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

using std::chrono::milliseconds;

struct PaceCase {
    const char* name;
    int phase;        // ms
    int lastPaint;    // ms on the clock, or -1 for never
    int change;       // ms on the clock
    int expectDelay;  // ms, or -1 for "paint now"
    int changes = 0;  // since the last paint: above FramePacer::kBurstChanges is a heavy burst
};

constexpr int kHeavy = FramePacer::kBurstChanges + 1;

// The clock starts at a whole number of frames, so that clock times read as phases.
constexpr int kBase = 1000;

constexpr PaceCase kCases[] = {
    {"NeverPaintedPaintsNow", 0, -1, 10, -1},
    {"AFrameAfterThePaintPaintsNow", 0, 0, 50, -1},
    {"LongAfterThePaintPaintsNow", 20, 0, 400, -1},
    // Painted at 0, phase 0: the next frame that is half a frame away begins at 50.
    {"SoonAfterAPaintWaitsForTheNextFrame", 0, 0, 10, 40},
    // At a trickle every pane paints at the frame's start, whatever its phase: 50.
    {"AtATrickleThePhaseIsIgnored", 30, 0, 5, 45},
    {"AtATrickleAPhaseBeyondTheFrameIsIgnoredToo", 130, 0, 5, 45},
    // Painted at 26, the first frame start half a frame on is 100: 74 ms after a change at 27,
    // more than a frame. A frame after the paint instead, at 76.
    {"AtATrickleAChangeShowsWithinAFrame", 0, 26, 27, 49},
    // In a heavy burst the frame is 250 ms: the first moment of the phase at least 225 ms after
    // the paint at 0. Phase 30: 230.
    {"InABurstThePhaseOfTheBurstFrame", 30, 0, 5, 225, kHeavy},
    // Phase 10 would be 210, under 225: the next one, at 260.
    {"InABurstAPhaseTooCloseTakesTheNextFrame", 10, 0, 5, 255, kHeavy},
    // A phase at exactly the earliest moment counts.
    {"InABurstAPhaseAtTheEarliestCounts", 25, 0, 1, 224, kHeavy},
    // Phases beyond the frame wrap around.
    {"InABurstPhaseWraps", 130, 0, 5, 225, kHeavy},
    {"InABurstNegativePhaseWraps", -20, 0, 5, 225, kHeavy},
    // A burst frame after the paint: at once.
    {"InABurstABurstFrameAfterThePaintPaintsNow", 30, 0, 250, -1, kHeavy},
};

class FramePacerTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(FramePacerTest, PaintsAtOnceOrAtItsNextFrame) {
    const PaceCase& c = GetParam();
    const FramePacer::Clock::time_point origin{milliseconds(kBase * 50)};
    FramePacer pacer;
    pacer.SetPhase(milliseconds(c.phase));
    if (c.lastPaint >= 0) pacer.Painted(origin + milliseconds(c.lastPaint));
    for (int i = 0; i < c.changes; ++i) pacer.Changed();
    const std::optional<milliseconds> delay = pacer.PaintDelay(origin + milliseconds(c.change));
    if (c.expectDelay < 0) {
        EXPECT_FALSE(delay.has_value()) << "waits " << delay->count() << " ms";
    } else {
        ASSERT_TRUE(delay.has_value());
        EXPECT_EQ(delay->count(), c.expectDelay);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FramePacerTest, ::testing::ValuesIn(kCases),
                         ::vestrel::testing::CaseName());

TEST(FramePacer, AStreamOfChangesPaintsOnceAFrameAtItsStart) {
    const FramePacer::Clock::time_point origin{milliseconds(kBase * 50)};
    FramePacer pacer;
    pacer.SetPhase(milliseconds(20));
    int due = -1;  // ms on the clock of the paint that waits, if any
    std::vector<int> paints;
    // A change every millisecond for half a second; a paint runs when it is due.
    for (int t = 0; t < 500; ++t) {
        const auto now = origin + milliseconds(t);
        if (due >= 0 && t >= due) {
            pacer.Painted(now);
            paints.push_back(t);
            due = -1;
        }
        if (due >= 0) continue;  // the paint that is due will show this change too
        if (const auto delay = pacer.PaintDelay(now)) {
            due = t + static_cast<int>(delay->count());
        } else {
            pacer.Painted(now);
            paints.push_back(t);
        }
    }
    ASSERT_GE(paints.size(), 2u);
    EXPECT_EQ(paints.front(), 0);
    for (std::size_t i = 1; i < paints.size(); ++i) {
        EXPECT_EQ(paints[i] % 50, 0) << "paint " << i << " at " << paints[i];
        EXPECT_GE(paints[i] - paints[i - 1], 25);
    }
    EXPECT_EQ(paints.size(), 10u);  // 0, then 50, 100, ... 450
}

// A pane driven as the front-ends drive it: every change is counted; a change with no paint due
// asks when to paint; when the paint comes due in a heavy burst it asks again, as the burst may
// have grown since the paint was set.
class PacedPane {
public:
    explicit PacedPane(int phase) { pacer_.SetPhase(milliseconds(phase)); }

    void Change(int t) {
        pacer_.Changed();
        if (due_ >= 0) return;  // the paint that is due will show this change too
        Ask(t);
    }
    void Tick(int t) {
        if (due_ < 0 || t < due_) return;
        due_ = -1;
        if (pacer_.HeavyBurst()) {
            Ask(t);
        } else {
            Paint(t);
        }
    }
    const std::vector<int>& Paints() const { return paints_; }

private:
    void Ask(int t) {
        const auto now = FramePacer::Clock::time_point{milliseconds(kBase * 50 + t)};
        const std::optional<milliseconds> delay = pacer_.PaintDelay(now);
        if (delay && delay->count() > 0) {
            due_ = t + static_cast<int>(delay->count());
            return;
        }
        Paint(t);
    }
    void Paint(int t) {
        pacer_.Painted(FramePacer::Clock::time_point{milliseconds(kBase * 50 + t)});
        paints_.push_back(t);
    }

    FramePacer pacer_;
    int due_ = -1;
    std::vector<int> paints_;
};

// Three changes a millisecond for a second, then one every 10 ms: the burst paints about four
// times a second, each at the pane's phase; once it is over, the pane is back to a frame.
TEST(FramePacer, AHeavyBurstPaintsEveryBurstFrame) {
    PacedPane pane(20);
    for (int t = 0; t < 1000; ++t) {
        for (int i = 0; i < 3; ++i) pane.Change(t);
        pane.Tick(t);
    }
    const std::size_t inBurst = pane.Paints().size();
    for (int t = 1000; t < 1500; ++t) {
        if (t % 10 == 0) pane.Change(t);
        pane.Tick(t);
    }
    const std::vector<int>& paints = pane.Paints();
    ASSERT_GE(inBurst, 3u);
    EXPECT_EQ(paints.front(), 0);
    // The first frame after the first paint is an ordinary one: the burst shows in its count.
    for (std::size_t i = 2; i < inBurst; ++i) {
        EXPECT_EQ(paints[i] % 50, 20) << "paint " << i << " at " << paints[i];
        const int gap = paints[i] - paints[i - 1];
        EXPECT_GE(gap, 225) << "paint " << i;
        EXPECT_LE(gap, 275) << "paint " << i;
    }
    EXPECT_LE(inBurst, 6u);
    // After the burst, a paint at most a frame apart again.
    ASSERT_GE(paints.size(), inBurst + 5);
    for (std::size_t i = inBurst + 1; i < paints.size(); ++i) {
        EXPECT_LE(paints[i] - paints[i - 1], 50) << "paint " << i;
    }
}

// Panes of different phases that change at a trickle paint at the same moments: one wake-up and
// one flush to the screen a frame for all of them.
TEST(FramePacer, AtATrickleEveryPhasePaintsAtTheSameMoments) {
    PacedPane first(0);
    PacedPane second(20);
    PacedPane third(40);
    for (int t = 0; t < 1000; ++t) {
        if (t % 10 == 3) {
            first.Change(t);
            second.Change(t);
            third.Change(t);
        }
        first.Tick(t);
        second.Tick(t);
        third.Tick(t);
    }
    ASSERT_GE(first.Paints().size(), 15u);
    EXPECT_EQ(second.Paints(), first.Paints());
    EXPECT_EQ(third.Paints(), first.Paints());
    for (std::size_t i = 1; i < first.Paints().size(); ++i) {
        EXPECT_EQ(first.Paints()[i] % 50, 0) << "paint " << i << " at " << first.Paints()[i];
    }
}

// Changes at uneven moments, none in a heavy burst: each one is shown by a paint within a frame
// of its coming.
TEST(FramePacer, AtATrickleEveryChangeShowsWithinAFrame) {
    PacedPane pane(30);
    std::vector<int> changes;
    unsigned seed = 20261226;
    for (int t = 0; t < 5000;) {
        changes.push_back(t);
        seed = seed * 1103515245u + 12345u;
        t += 1 + static_cast<int>((seed >> 16) % 80);  // gaps of 1 to 80 ms
    }
    std::size_t next = 0;
    for (int t = 0; t < 5100; ++t) {
        if (next < changes.size() && changes[next] == t) {
            pane.Change(t);
            ++next;
        }
        pane.Tick(t);
    }
    const std::vector<int>& paints = pane.Paints();
    for (const int change : changes) {
        const auto shown = std::lower_bound(paints.begin(), paints.end(), change);
        ASSERT_NE(shown, paints.end()) << "change at " << change << " never shown";
        EXPECT_LE(*shown - change, 50) << "change at " << change;
    }
}

// A trickle well under a burst (one change a frame) paints each change at once.
TEST(FramePacer, ATrickleIsNoBurst) {
    PacedPane pane(0);
    for (int t = 0; t < 1000; ++t) {
        if (t % 60 == 0) pane.Change(t);
        pane.Tick(t);
    }
    std::vector<int> expected;
    for (int t = 0; t < 1000; t += 60) expected.push_back(t);
    EXPECT_EQ(pane.Paints(), expected);
}

}  // namespace
}  // namespace vestrel
