// What both windows decide alike: where the window opens, which pane takes the focus, which list
// each pane shows, and the texts of the error boxes.
#include "app/form_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/error_text.h"
#include "monitor/io_errors.h"

namespace vestrel {
namespace {

TEST(CentredOrigin, CentresTheOuterRectangleWithoutLeavingTheDesktop) {
    struct Case {
        const char* name;
        layout::Rect desktop;
        int width, height;
        Point expected;
    } const cases[] = {
        {"OneMonitor", {0, 0, 1920, 1080}, 951, 670, {484, 205}},
        {"OddRemainderRoundsDown", {0, 0, 1025, 769}, 100, 100, {462, 334}},
        {"MonitorLeftOfThePrimary", {-1280, 0, 3200, 1080}, 951, 670, {-156, 205}},
        {"DesktopSmallerThanTheWindow", {0, 0, 800, 600}, 951, 670, {0, 0}},
        {"SmallerDesktopAwayFromTheOrigin", {100, 50, 800, 600}, 951, 670, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point at = CentredOrigin(c.desktop, c.width, c.height);
        EXPECT_EQ(at.left, c.expected.left);
        EXPECT_EQ(at.top, c.expected.top);
    }
}

TEST(ScaleToDpi, ScalesInProportionHalfUpAndKeepsEveryLengthAt96Dpi) {
    struct Case {
        int length, dpi, expected;
    } const cases[] = {
        {941, 96, 941},  {637, 96, 637}, {1, 96, 1},       {0, 144, 0},      {941, 120, 1176},
        {637, 120, 796}, {2, 120, 3},    {24, 120, 30},    {941, 144, 1412}, {637, 144, 956},
        {521, 144, 782}, {13, 144, 20},  {941, 192, 1882}, {601, 168, 1052}, {4, 168, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.dpi) + " dpi");
        EXPECT_EQ(layout::ScaleToDpi(c.length, c.dpi), c.expected);
    }
}

TEST(PaneToFocusOnActivation, APaneKeepsTheFocusThenThePaneLeftLastThenTheEventLog) {
    // The first activation: the event log.
    EXPECT_EQ(PaneToFocusOnActivation(std::nullopt, std::nullopt), 0);
    for (int pane = 0; pane < 5; ++pane) {
        SCOPED_TRACE(pane);
        // Back after a minimise or a switch away: the pane that had the focus.
        EXPECT_EQ(PaneToFocusOnActivation(std::nullopt, pane), pane);
        // A pane that holds the focus keeps it, whichever was left last.
        EXPECT_EQ(PaneToFocusOnActivation(pane, std::nullopt), std::nullopt);
        EXPECT_EQ(PaneToFocusOnActivation(pane, (pane + 1) % 5), std::nullopt);
    }
}

TEST(ListOf, EachPaneShowsTheListItsLayoutNames) {
    RoamingTracker tracker;  // its file is never opened here
    const TextList* expected[] = {&tracker.EventLog, &tracker.PointNames, &tracker.ConnectedClients,
                                  &tracker.KnownClients, &tracker.ClientPoints};
    ASSERT_EQ(layout::kPanes.size(), std::size(expected));
    for (std::size_t i = 0; i < layout::kPanes.size(); ++i) {
        SCOPED_TRACE(layout::kPanes[i].name);
        EXPECT_EQ(&ListOf(tracker, layout::kPanes[i].list), expected[i]);
    }
}

TEST(StartErrorText, NamesClassModuleOffsetAndMessage) {
    struct Case {
        const char* name;
        std::string path;
        std::uintptr_t where, base;
        std::string lineBreak;
        std::string expected;
    } const cases[] = {
        {"LinuxPath", "/usr/bin/vestrel", 0x401a2c, 0x400000, "\n",
         "Exception EInOutError in module vestrel at 00001A2C.\nFile access denied.\n"},
        {"WindowsPathWithCrLf", "C:\\Program Files\\Vestrel\\vestrel.exe", 0x140001000, 0x140000000,
         "\r\n",
         "Exception EInOutError in module vestrel.exe at 00001000.\r\nFile access denied.\r\n"},
        {"NoFolder", "vestrel", 0x10, 0x0, "\n",
         "Exception EInOutError in module vestrel at 00000000.\nFile access denied.\n"},
    };
    const EInOutError failure(5, IoCondition::AccessDenied);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartErrorTextFor(failure, c.path, c.where, c.base, c.lineBreak), c.expected);
    }
    // A message that ends with its own full stop gets no second one.
    EXPECT_EQ(StartErrorText("ESocketError", "vestrel", 0x20, "Address already in use."),
              "Exception ESocketError in module vestrel at 00000020.\nAddress already in use.\n");
}

TEST(LoopErrorText, AddsAFullStopOnlyAfterAByteThatSortsAfterIt) {
    EXPECT_EQ(LoopErrorText("Disk full"), "Disk full.");
    EXPECT_EQ(LoopErrorText("Disk full."), "Disk full.");
    EXPECT_EQ(LoopErrorText("I/O error 32"), "I/O error 32.");  // '2' sorts after '.'
    EXPECT_EQ(LoopErrorText("closed)"), "closed)");             // ')' sorts before '.'
    EXPECT_EQ(LoopErrorText(""), "");
}

// The notice at start: only when the buffer granted is short of the request, one line, with the
// sizes and the sysctl line that raises the limit.
TEST(ReceiveBufferNotice, SpeaksOnlyOfAShortBuffer) {
    constexpr int kRequest = 8 * 1024 * 1024;
    EXPECT_EQ(ReceiveBufferNotice(kRequest, kRequest), "");
    EXPECT_EQ(ReceiveBufferNotice(2 * kRequest, kRequest), "");
    EXPECT_EQ(ReceiveBufferNotice(0, kRequest), "");  // nothing known
    const std::string notice = ReceiveBufferNotice(212'992, kRequest);
    EXPECT_NE(notice.find("208 KiB of the 8192 KiB"), std::string::npos) << notice;
    EXPECT_NE(notice.find("sudo sysctl -w net.core.rmem_max=8388608"), std::string::npos) << notice;
    EXPECT_NE(notice.find("net.core.rmem_max = 8388608' in /etc/sysctl.d/60-vestrel.conf"),
              std::string::npos)
        << notice;
    ASSERT_FALSE(notice.empty());
    EXPECT_EQ(notice.find('\n'), notice.size() - 1) << "one line";
}

}  // namespace
}  // namespace vestrel
