// What a pane shows of its model, without a toolkit: the origin's clamp, scrolling to show the
// caret, hit testing and the drag's reach, what list changes leave due, when the frame shows
// them, and which rows a repaint moves and paints.
#include "app/pane_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/text_list.h"
#include "tests/support/case_name.h"

namespace vestrel {

void PrintTo(const TextPosition& p, std::ostream* os) {
    *os << "(" << p.line << ", " << p.column << ")";
}

void PrintTo(const PaneView::Origin& o, std::ostream* os) {
    *os << "{top " << o.top << ", left " << o.left << "}";
}

namespace {

using std::chrono::milliseconds;
using Kind = PaneView::FrameStep::Kind;
using Lines = std::vector<std::string>;

// Lines 10 pixels high in a view 35 high: 3 whole lines, 4 rows touched. Across, one unit per
// byte and 20 units of room, a caret 2 wide and a margin of 3 beyond it (as the Qt pane leaves).
PaneView::Metrics QtLike() {
    PaneView::Metrics m;
    m.lineHeight = 10;
    m.height = 35;
    m.room = 20;
    m.caret = 2;
    m.beyond = 3;
    return m;
}

// The Windows pane's: a caret of one unit that stays within the room, no margin beyond it.
PaneView::Metrics Win32Like() {
    PaneView::Metrics m = QtLike();
    m.caret = 1;
    m.beyond = 0;
    return m;
}

// Ten lines; line 4 is the widest (40 bytes), the others short.
Lines TenLines() {
    Lines lines;
    for (int i = 0; i < 10; ++i) lines.push_back(i == 4 ? std::string(40, 'w') : "line");
    return lines;
}

class Pane {
public:
    explicit Pane(const Lines& lines, const PaneView::Metrics& metrics = QtLike()) {
        for (const std::string& line : lines) list_.Append(line);
        model_.SetList(&list_);
        view_.SetMetrics(metrics);
    }
    TextList list_;
    PaneModel model_;
    PaneView view_{model_};
};

// ---------------------------------------------------------------------------------------------
// The origin's clamp: the last line at the bottom, the widest line (and the caret after it) at
// the right.

struct ClampCase {
    const char* name;
    bool win32;
    std::size_t lines;  // of TenLines, from the top
    PaneView::Origin to;
    PaneView::Origin expected;
};

constexpr ClampCase kClampCases[] = {
    {"InsideStays", false, 10, {2, 5}, {2, 5}},
    {"PastTheLastPageStopsThere", false, 10, {9, 0}, {7, 0}},
    {"FewerLinesThanAPageStayAtTheTop", false, 2, {1, 0}, {0, 0}},
    {"NegativeLeftIsZero", false, 10, {0, -4}, {0, 0}},
    // 40 wide, caret 2 and margin 3 after it, in a room of 20: 25.
    {"PastTheWidestLineLeavesTheCaretAndMargin", false, 10, {0, 100}, {0, 25}},
    // The one-unit caret after the widest line, and no margin: 21.
    {"Win32PastTheWidestLineLeavesTheCaret", true, 10, {0, 100}, {0, 21}},
    // The widest line is line 4; without it nothing is wider than the room.
    {"NothingWiderThanTheRoomDoesNotScroll", false, 4, {0, 7}, {0, 0}},
};

class PaneViewClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PaneViewClampTest, ScrollToClamps) {
    const ClampCase& c = GetParam();
    Lines lines = TenLines();
    lines.resize(c.lines);
    Pane pane(lines, c.win32 ? Win32Like() : QtLike());
    pane.view_.ScrollTo(c.to);
    EXPECT_EQ(pane.view_.Now(), c.expected);
    EXPECT_EQ(pane.view_.Top(), std::min(pane.view_.Top(), pane.view_.MaxTop()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneViewClampTest, ::testing::ValuesIn(kClampCases),
                         ::vestrel::testing::CaseName());

TEST(PaneView, ScrollToSaysHowFarTheScreenMoves) {
    Pane pane(TenLines());
    EXPECT_TRUE(pane.view_.ScrollTo({0, 0}).None());
    const PaneView::Shift down = pane.view_.ScrollTo({5, 10});
    EXPECT_EQ(down.rows, -5);  // the text moves up five rows
    EXPECT_EQ(down.across, -10);
    const PaneView::Shift clamped = pane.view_.ScrollTo({100, 0});
    EXPECT_EQ(clamped.rows, -2);  // from 5 to the last page at 7
    EXPECT_EQ(clamped.across, 10);
}

TEST(PaneView, MetricsAreReadWhenNeeded) {
    Pane pane(TenLines());
    int height = 35;
    pane.view_.SetMetricsSource([&height] {
        PaneView::Metrics m = QtLike();
        m.height = height;
        return m;
    });
    EXPECT_EQ(pane.view_.PageLines(), 3u);
    EXPECT_EQ(pane.view_.RowsInView(), 4u);
    height = 60;  // the viewport grew: six whole lines
    EXPECT_EQ(pane.view_.PageLines(), 6u);
    EXPECT_EQ(pane.view_.RowsInView(), 6u);
    EXPECT_EQ(pane.view_.MaxTop(), 4u);
    height = 4;  // less than a line still shows one
    EXPECT_EQ(pane.view_.PageLines(), 1u);
    EXPECT_EQ(pane.view_.RowsInView(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Showing a position: as little scrolling as needed, and none when it shows already.

struct ShowCase {
    const char* name;
    bool win32;
    PaneView::Origin from;
    TextPosition at;
    PaneView::Origin expected;
};

constexpr ShowCase kShowCases[] = {
    {"ShownAlreadyStays", false, {2, 0}, {3, 2}, {2, 0}},
    {"AboveTheViewBecomesTheTop", false, {5, 0}, {1, 0}, {1, 0}},
    {"BelowTheViewBecomesTheBottom", false, {0, 0}, {6, 0}, {4, 0}},
    {"PastTheTextShowsTheEnd", false, {0, 0}, {99, 99}, {7, 0}},
    {"LeftOfTheViewBecomesTheLeftEdge", false, {3, 20}, {4, 12}, {3, 12}},
    // x 19 and the caret (2) reach 21, past the room (20): scrolled so that the margin (3)
    // follows the caret: 19 + 2 + 3 - 20.
    {"RightOfTheRoomScrollsToLeaveTheMargin", false, {3, 0}, {4, 19}, {3, 4}},
    // x 18 and the caret end at 20: whole in the room.
    {"CaretAtTheRoomsEdgeStays", false, {3, 0}, {4, 18}, {3, 0}},
    // The Windows caret is one unit and has no margin after it: 20 + 1 - 20.
    {"Win32RightOfTheRoomScrollsJustEnough", true, {3, 0}, {4, 20}, {3, 1}},
    {"Win32CaretAtTheRoomsEdgeStays", true, {3, 0}, {4, 19}, {3, 0}},
    {"Win32EndOfTheWidestLine", true, {3, 0}, {4, 40}, {3, 21}},
    {"BothWays", false, {0, 20}, {8, 1}, {6, 1}},
};

class PaneViewShowTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(PaneViewShowTest, ScrollsAsLittleAsNeeded) {
    const ShowCase& c = GetParam();
    Pane pane(TenLines(), c.win32 ? Win32Like() : QtLike());
    pane.view_.ScrollTo(c.from);
    ASSERT_EQ(pane.view_.Now(), c.from);
    EXPECT_EQ(pane.view_.Showing(c.at), c.expected);
    EXPECT_EQ(pane.view_.Now(), c.from) << "Showing only answers";
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneViewShowTest, ::testing::ValuesIn(kShowCases),
                         ::vestrel::testing::CaseName());

TEST(PaneView, ScrollUnitsRoundModelUnits) {
    // 64 model units to a scroll unit, as the Qt pane measures in 1/64 pixel: each 'w' is 1.5
    // units wide, so the widest line (40 of them) is 60 units.
    Pane pane(TenLines());
    PaneModel::Advances advances{};
    advances.fill(64);
    advances['w'] = 96;
    pane.model_.SetAdvances(advances);
    PaneView::Metrics m = QtLike();
    m.unitsPerStep = 64;
    pane.view_.SetMetrics(m);
    EXPECT_EQ(pane.view_.ToSteps(96 * 3), 5);  // 4.5 rounds away from zero
    EXPECT_EQ(pane.view_.MaxLeft(), 60 + 2 + 3 - 20);
    EXPECT_EQ(pane.view_.Showing({4, 15}).left, 23 + 2 + 3 - 20);
    // Hit testing goes back to model units: 10 units in from a left edge at 5 is 15 units, where
    // the eleventh 'w' begins.
    pane.view_.ScrollTo({0, 5});
    EXPECT_EQ(pane.view_.PositionAt(4, 10), (TextPosition{4, 10}));
}

// ---------------------------------------------------------------------------------------------
// Hit testing and the drag's reach.

struct HitCase {
    const char* name;
    int y;
    PaneView::Width across;
    TextPosition expected;
};

// The view scrolled to line 3, two units across.
constexpr HitCase kHitCases[] = {
    {"FirstRow", 0, 0, {3, 2}},
    {"LastPixelOfARow", 19, 1, {4, 3}},
    {"AboveTheViewReachesTheLineAbove", -1, 0, {2, 2}},
    {"FarAboveStopsAtTheFirstLine", -100, 0, {0, 2}},
    {"BelowTheViewReachesPastIt", 45, 0, {7, 2}},
    {"PastTheTextIsTheLastLine", 500, 0, {9, 2}},
    {"PastTheLineEndIsItsEnd", 0, 50, {3, 4}},
    {"LeftOfTheTextIsTheLinesStart", 0, -10, {3, 0}},
};

class PaneViewHitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(PaneViewHitTest, PositionUnderAPoint) {
    const HitCase& c = GetParam();
    Pane pane(TenLines());
    pane.view_.ScrollTo({3, 2});
    EXPECT_EQ(pane.view_.PositionAt(pane.view_.RowAt(c.y), c.across), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneViewHitTest, ::testing::ValuesIn(kHitCases),
                         ::vestrel::testing::CaseName());

TEST(PaneView, ADragHeldBelowReachesFurtherAsTheViewFollows) {
    Pane pane(TenLines());
    pane.model_.PlaceCaret({0, 1}, false);
    EXPECT_FALSE(pane.view_.DragTarget(0, 1).has_value()) << "the caret is there already";
    // Held a row below the view: each step extends a line and the view follows the caret.
    std::vector<std::size_t> reached;
    for (int step = 0; step < 10; ++step) {
        const auto at = pane.view_.DragTarget(35, 1);
        if (!at) break;
        pane.model_.PlaceCaret(*at, true);
        pane.view_.ScrollTo(pane.view_.Showing(*at));
        reached.push_back(at->line);
    }
    EXPECT_EQ(reached, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pane.model_.Anchor(), (TextPosition{0, 1}));
}

TEST(PaneView, AnEmptyPaneHitsItsStart) {
    Pane pane({});
    EXPECT_EQ(pane.view_.PositionAt(5, 7), TextPosition{});
    EXPECT_FALSE(pane.view_.DragTarget(50, 7).has_value());
    EXPECT_EQ(pane.view_.Showing({3, 3}), PaneView::Origin{});
}

// ---------------------------------------------------------------------------------------------
// What list changes leave due, and which rows they dirty.

const FramePacer::Clock::time_point kT0{milliseconds(100000)};

TEST(PaneView, ChangesAreDueUntilTakenFromTheFirstChangedLine) {
    Pane pane(TenLines());
    EXPECT_FALSE(pane.view_.TakeDue().has_value());
    pane.view_.ListChanged({TextList::Change::Kind::Append, 9}, kT0, false);
    pane.view_.ListChanged({TextList::Change::Kind::Delete, 4}, kT0, false);
    pane.view_.ListChanged({TextList::Change::Kind::Append, 9}, kT0, false);
    EXPECT_TRUE(pane.view_.ViewDue());
    EXPECT_EQ(pane.view_.TakeDue(), std::optional<std::size_t>(4));
    EXPECT_FALSE(pane.view_.ViewDue());
    EXPECT_FALSE(pane.view_.TakeDue().has_value()) << "taken once";
}

struct DirtyCase {
    const char* name;
    std::size_t top;
    std::size_t line;
    std::optional<std::size_t> row;
};

const DirtyCase kDirtyCases[] = {
    {"AboveTheViewDirtiesAll", 5, 2, 0},
    {"AtTheTop", 5, 5, 0},
    {"InsideFromItsRow", 5, 7, 2},
    {"TheRowShownInPart", 5, 8, 3},  // 35 pixels: the fourth row shows half
    {"BelowTheViewDirtiesNone", 5, 9, std::nullopt},
};

class PaneViewDirtyTest : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(PaneViewDirtyTest, FirstRowToRepaint) {
    const DirtyCase& c = GetParam();
    Pane pane(TenLines());
    pane.view_.ScrollTo({c.top, 0});
    ASSERT_EQ(pane.view_.Top(), c.top);
    EXPECT_EQ(pane.view_.FirstRowFrom(c.line), c.row);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneViewDirtyTest, ::testing::ValuesIn(kDirtyCases),
                         ::vestrel::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// When the frame shows them.

PaneView::FrameStep Append(Pane& pane, FramePacer::Clock::time_point now, bool paintPending) {
    pane.list_.Append("new");
    return pane.view_.ListChanged({TextList::Change::Kind::Append, pane.list_.Count() - 1}, now,
                                  paintPending);
}

TEST(PaneView, AQuietPaneCatchesUpAtOnceAndABusyOneAtItsFrame) {
    Pane pane(TenLines());
    pane.view_.SetFramePhase(milliseconds(30));
    EXPECT_EQ(Append(pane, kT0, false).kind, Kind::CatchUpNow) << "never painted";
    pane.view_.TakeDue();
    pane.view_.Painted(kT0);

    const PaneView::FrameStep step = Append(pane, kT0 + milliseconds(5), false);
    EXPECT_EQ(step.kind, Kind::StartTimer);
    EXPECT_EQ(step.delay, milliseconds(45)) << "the next frame's start";
    EXPECT_TRUE(pane.view_.FrameScheduled());
    EXPECT_EQ(Append(pane, kT0 + milliseconds(6), false).kind, Kind::Wait);
    EXPECT_EQ(Append(pane, kT0 + milliseconds(7), true).kind, Kind::Wait);

    EXPECT_EQ(pane.view_.FrameTimerFired(kT0 + milliseconds(50)).kind, Kind::CatchUpNow);
    EXPECT_FALSE(pane.view_.FrameScheduled());
    EXPECT_EQ(pane.view_.TakeDue(), std::optional<std::size_t>(11));
}

TEST(PaneView, APendingPaintCatchesUpAndTheFrameOnlyStandsInForIt) {
    Pane pane(TenLines());
    const PaneView::FrameStep step = Append(pane, kT0, true);
    EXPECT_EQ(step.kind, Kind::StartTimer);
    EXPECT_EQ(step.delay, FramePacer::kFrame);
    EXPECT_EQ(Append(pane, kT0 + milliseconds(1), true).kind, Kind::Wait);
}

TEST(PaneView, ATimerThatCannotStartLeavesTheNextChangeToDecide) {
    Pane pane(TenLines());
    pane.view_.Painted(kT0);
    ASSERT_EQ(Append(pane, kT0 + milliseconds(1), false).kind, Kind::StartTimer);
    pane.view_.FrameTimerFailed();
    EXPECT_FALSE(pane.view_.FrameScheduled());
    EXPECT_EQ(Append(pane, kT0 + milliseconds(60), false).kind, Kind::CatchUpNow);
}

TEST(PaneView, AHeavyBurstWaitsForTheLongerFrameUnlessTheFrontEndKeepsThePlainOne) {
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "slows down" : "keeps the frame");
        Pane pane(TenLines());
        pane.view_.SetSlowInHeavyBurst(slow);
        pane.view_.Painted(kT0);
        ASSERT_EQ(Append(pane, kT0 + milliseconds(1), false).kind, Kind::StartTimer);
        for (int i = 0; i < FramePacer::kBurstChanges; ++i) {
            Append(pane, kT0 + milliseconds(2), false);
        }
        const PaneView::FrameStep fired = pane.view_.FrameTimerFired(kT0 + milliseconds(50));
        if (slow) {
            EXPECT_EQ(fired.kind, Kind::StartTimer);
            EXPECT_EQ(fired.delay, FramePacer::kBurstFrame - milliseconds(50));
            EXPECT_TRUE(pane.view_.FrameScheduled());
        } else {
            EXPECT_EQ(fired.kind, Kind::CatchUpNow);
        }
    }
}

// A front-end that looks as its thread goes to sleep shows the frame once it is due, in whatever
// wake-up comes first; its timer is only the bound, a frame after the first change that waits.
TEST(PaneView, AFrontEndAwakeShowsTheFrameWhenDueAndTheTimerIsTheBound) {
    Pane pane(TenLines());
    pane.view_.SetShowWhenAwake(true);
    pane.view_.Painted(kT0);
    const PaneView::FrameStep step = Append(pane, kT0 + milliseconds(5), false);
    EXPECT_EQ(step.kind, Kind::StartTimer);
    EXPECT_EQ(step.delay, FramePacer::kFrame) << "a frame after the change";
    EXPECT_TRUE(step.bound);
    EXPECT_FALSE(pane.view_.FrameDueBy(kT0 + milliseconds(49)));
    EXPECT_TRUE(pane.view_.FrameDueBy(kT0 + milliseconds(50))) << "the next frame's start";
    EXPECT_EQ(Append(pane, kT0 + milliseconds(51), false).kind, Kind::Wait);
    EXPECT_EQ(pane.view_.FrameTimerFired(kT0 + milliseconds(51)).kind, Kind::CatchUpNow);
    EXPECT_FALSE(pane.view_.FrameDueBy(kT0 + milliseconds(52))) << "nothing scheduled";

    // A front-end that does not look keeps the timer at the frame.
    Pane plain(TenLines());
    plain.view_.Painted(kT0);
    const PaneView::FrameStep timed = Append(plain, kT0 + milliseconds(5), false);
    EXPECT_EQ(timed.delay, milliseconds(45));
    EXPECT_FALSE(timed.bound);
    EXPECT_FALSE(plain.view_.FrameDueBy(kT0 + milliseconds(60)));
}

TEST(PaneView, AHeavyBurstLeavesTheFrameToTheTimerEvenAwake) {
    Pane pane(TenLines());
    pane.view_.SetShowWhenAwake(true);
    pane.view_.Painted(kT0);
    ASSERT_EQ(Append(pane, kT0 + milliseconds(1), false).kind, Kind::StartTimer);
    for (int i = 0; i < FramePacer::kBurstChanges; ++i) Append(pane, kT0 + milliseconds(2), false);
    EXPECT_FALSE(pane.view_.FrameDueBy(kT0 + milliseconds(50)));
    const PaneView::FrameStep fired = pane.view_.FrameTimerFired(kT0 + milliseconds(51));
    EXPECT_EQ(fired.kind, Kind::StartTimer);
    EXPECT_FALSE(fired.bound);
    EXPECT_FALSE(pane.view_.FrameDueBy(FramePacer::Clock::time_point::max()));
}

// ---------------------------------------------------------------------------------------------
// Which rows a repaint moves and paints.

using Looks = std::vector<PaneView::RowLook>;

PaneView::RowLook Row(std::string text) {
    PaneView::RowLook look;
    look.known = true;
    look.line = true;
    look.text = std::move(text);
    return look;
}

Looks RowsOf(const std::vector<std::string>& texts) {
    Looks looks;
    for (const std::string& text : texts) looks.push_back(Row(text));
    return looks;
}

struct RepaintCase {
    const char* name;
    std::vector<std::string> shown;
    std::vector<std::string> wanted;
    int scrolled;
    int moveBy;
    int moveFrom;
    int moveTo;
    std::vector<int> paint;
};

const RepaintCase kRepaintCases[] = {
    {"NothingChangedPaintsNothing", {"a", "b", "c"}, {"a", "b", "c"}, 0, 0, 0, 0, {}},
    {"OneRowChangedPaintsIt", {"a", "b", "c"}, {"a", "x", "c"}, 0, 0, 0, 0, {1}},
    // An append at the bottom of a view that follows it: the rows move up, the new one paints.
    {"ScrolledByOneMovesAndPaintsTheNewRow",
     {"a", "b", "c", "d", "e"},
     {"b", "c", "d", "e", "f"},
     1,
     1,
     0,
     5,
     {4}},
    // The first line went from a view at the top: the same move without a scroll.
    {"ALineGoneAboveMovesTheRest", {"a", "b", "c", "d"}, {"b", "c", "d", "e"}, 0, 1, 0, 4, {3}},
    {"ScrolledUpMovesDown", {"b", "c", "d", "e"}, {"a", "b", "c", "d"}, -1, -1, 0, 4, {0}},
    // Moving would spare a single row only: painted instead.
    {"AMoveThatSparesOneRowIsNotWorthIt", {"a", "b", "c"}, {"b", "x", "y"}, 1, 0, 0, 0, {0, 1, 2}},
};

class PaneViewRepaintTest : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(PaneViewRepaintTest, MovesWhatItCanAndPaintsTheRest) {
    const RepaintCase& c = GetParam();
    Looks shown = RowsOf(c.shown);
    const Looks wanted = RowsOf(c.wanted);
    const PaneView::Repaint plan = PaneView::PlanRepaint(shown, wanted, c.scrolled, 100, 0);
    EXPECT_EQ(plan.moveBy, c.moveBy);
    EXPECT_EQ(plan.moveFrom, c.moveFrom);
    EXPECT_EQ(plan.moveTo, c.moveTo);
    EXPECT_EQ(plan.paint, c.paint);
    EXPECT_FALSE(plan.rest);
    // After the move, the rows not painted show what they are to show.
    for (std::size_t row = 0; row < wanted.size(); ++row) {
        const bool painted = std::find(plan.paint.begin(), plan.paint.end(),
                                       static_cast<int>(row)) != plan.paint.end();
        if (!painted) {
            EXPECT_EQ(shown[row], wanted[row]) << "row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneViewRepaintTest, ::testing::ValuesIn(kRepaintCases),
                         ::vestrel::testing::CaseName());

TEST(PaneView, RowsNotKnownArePaintedAndNeverMoved) {
    Looks shown = RowsOf({"a", "b", "c", "d"});
    for (auto& look : shown) look.known = false;
    const PaneView::Repaint plan =
        PaneView::PlanRepaint(shown, RowsOf({"a", "b", "c", "d"}), 0, 100, 0);
    EXPECT_EQ(plan.moveBy, 0);
    EXPECT_EQ(plan.paint, (std::vector<int>{0, 1, 2, 3}));
}

TEST(PaneView, APaintOfManyGlyphsIsSplitInTwo) {
    // Four rows of 10 bytes, counted at most 8 and one each: 36 glyphs.
    const std::string ten(10, 'g');
    const Looks wanted = RowsOf({ten, ten, ten, ten});
    Looks shown(4);
    const PaneView::Repaint whole = PaneView::PlanRepaint(shown, wanted, 0, 8, 36);
    EXPECT_EQ(whole.paint.size(), 4u) << "not more than the split";
    EXPECT_FALSE(whole.rest);
    const PaneView::Repaint halves = PaneView::PlanRepaint(shown, wanted, 0, 8, 35);
    EXPECT_EQ(halves.paint, (std::vector<int>{0, 1}));
    EXPECT_TRUE(halves.rest);
}

}  // namespace
}  // namespace vestrel
