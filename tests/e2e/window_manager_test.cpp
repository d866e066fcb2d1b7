// The real program's window under a real window manager (openbox on a private Xvfb), as a user
// meets it: the frame cannot be dragged to another size, the window is centred with its frame,
// and no command-line option (Qt's own included) changes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_network.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The client area at 96 dpi, and the window's caption as UTF-8.
constexpr int kClientWidth = 941;
constexpr int kClientHeight = 637;
constexpr const char* kCaption = "Просмотр переходов клиентов между точками MikroTik";

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VESTREL_NEED_PRIVATE_NETWORK();
        ASSERT_TRUE(display_.Started()) << "Xvfb with openbox did not start";
    }
    void TearDown() override {
        if (program_) {
            program_->Signal(SIGTERM);
            EXPECT_EQ(program_->WaitForExit(), 0) << program_->StandardError();
        }
    }

    // Starts the program on the display and returns its window once openbox manages it (it has
    // told the window its frame).
    unsigned long Start(std::vector<std::string> arguments = {}) {
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
        program_.emplace(VESTREL_PROGRAM, dir_.Path(),
                         std::vector<std::string>{"LC_ALL=C", "QT_QPA_PLATFORM=xcb",
                                                  "DISPLAY=" + display_.Name()});
        program_->SetArguments(std::move(arguments));
        program_->Start();
        const auto window = display_.WaitForWindow(program_->Pid());
        if (!window) return 0;
        WaitFor(20s, [&] { return Extents(*window).size() == 4; });
        return *window;
    }

    // left, right, top, bottom
    std::vector<long> Extents(unsigned long window) const {
        return display_.Numbers(window, "_NET_FRAME_EXTENTS");
    }

    // The frame's outer rectangle in root coordinates.
    std::optional<XDisplay::Rect> Outer(unsigned long window) const {
        const auto client = display_.ClientRect(window);
        const auto e = Extents(window);
        if (!client || e.size() != 4) return std::nullopt;
        return XDisplay::Rect{client->left - int(e[0]), client->top - int(e[2]),
                              client->width + int(e[0] + e[1]), client->height + int(e[2] + e[3])};
    }

    // Presses the first mouse button at (x, y), moves it by (dx, dy) in steps, and lets go, as a
    // hand does: the window manager acts on the moves between press and release.
    void Drag(int x, int y, int dx, int dy) {
        auto xdotool = [&](const std::string& args) {
            ASSERT_TRUE(display_.Run("xdotool " + args)) << args;
        };
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        xdotool("mousedown 1");
        constexpr int kSteps = 6;
        for (int step = 1; step <= kSteps; ++step) {
            std::this_thread::sleep_for(30ms);  // the pace of a hand, not a wait for a result
            xdotool("mousemove " + std::to_string(x + dx * step / kSteps) + " " +
                    std::to_string(y + dy * step / kSteps));
        }
        xdotool("mouseup 1");
    }

    XDisplay display_{kScreenWidth, kScreenHeight, XDisplay::WindowManager::Openbox};
    TempDir dir_;
    std::optional<ProgramRunner> program_;
};

// In the normal state the window manager is offered no resizing at all: the size hints say
// minimum = maximum, the Motif hints leave out the resize function, and openbox, which goes by
// them, allows no resize. A drag of the frame's corner leaves the size as it was.
TEST_F(WindowManagerTest, FrameOffersNoResizingAndADragOfItsCornerLeavesTheSize) {
    const unsigned long window = Start();
    ASSERT_NE(window, 0u) << program_->StandardError();

    const std::string hints = display_.Property(window, "WM_NORMAL_HINTS");
    const std::string size = std::to_string(kClientWidth) + " by " + std::to_string(kClientHeight);
    EXPECT_NE(hints.find("program specified minimum size: " + size), std::string::npos) << hints;
    EXPECT_NE(hints.find("program specified maximum size: " + size), std::string::npos) << hints;

    // flags, functions, decorations, input mode, status; functions count when flags has bit 0,
    // and bit 0 of the functions turns the list into one of what is not offered.
    const std::vector<long> motif = display_.Numbers(window, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    ASSERT_TRUE(motif[0] & 1) << "no functions given";
    const bool all = motif[1] & 1;
    const bool resize = motif[1] & 2;
    EXPECT_TRUE(all ? resize : !resize) << "the resize function is offered: " << motif[1];

    EXPECT_TRUE(WaitFor(
        10s, [&] { return !display_.Property(window, "_NET_WM_ALLOWED_ACTIONS").empty(); }));
    EXPECT_EQ(display_.Property(window, "_NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_RESIZE"),
              std::string::npos);

    const auto before = display_.ClientRect(window);
    const auto outer = Outer(window);
    ASSERT_TRUE(before && outer);
    Drag(outer->left + outer->width - 1, outer->top + outer->height - 1, 90, 60);
    // Then a drag of the title bar, which moves the window: once the move shows, the window
    // manager has handled the corner drag before it too.
    const std::vector<long> e = Extents(window);
    Drag(outer->left + outer->width / 2, outer->top + int(e[2]) / 2, 30, 20);
    ASSERT_TRUE(WaitFor(10s, [&] {
        const auto now = display_.ClientRect(window);
        return now && now->left != before->left;
    })) << "the title bar drag did not move the window";
    const auto after = display_.ClientRect(window);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, kClientWidth);
    EXPECT_EQ(after->height, kClientHeight);
}

// The window is centred on the desktop with its frame: the outer rectangle's left and top are
// half the room that the desktop leaves around it, once openbox has added the frame.
TEST_F(WindowManagerTest, CentredWithItsFrame) {
    const unsigned long window = Start();
    ASSERT_NE(window, 0u) << program_->StandardError();
    std::optional<XDisplay::Rect> outer;
    const bool centred = WaitFor(10s, [&] {
        outer = Outer(window);
        return outer && outer->left == (kScreenWidth - outer->width) / 2 &&
               outer->top == (kScreenHeight - outer->height) / 2;
    });
    ASSERT_TRUE(outer);
    EXPECT_TRUE(centred) << "frame at " << outer->left << "," << outer->top << " size "
                         << outer->width << "x" << outer->height << ", centred would be "
                         << (kScreenWidth - outer->width) / 2 << ","
                         << (kScreenHeight - outer->height) / 2;
    EXPECT_EQ(outer->width, kClientWidth + Extents(window)[0] + Extents(window)[1]);
}

// The program takes no arguments: not even Qt's own options reach the window.
TEST_F(WindowManagerTest, QtOptionsOnTheCommandLineChangeNothing) {
    const unsigned long window = Start({"-qwindowtitle", "Hacked", "-name", "hacked", "-reverse",
                                        "-style", "windows", "-platform", "offscreen"});
    ASSERT_NE(window, 0u) << "no window on the display: " << program_->StandardError();
    EXPECT_EQ(display_.Property(window, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"" + std::string(kCaption) + "\"\n");
    EXPECT_EQ(display_.Property(window, "WM_CLASS"),
              "WM_CLASS(STRING) = \"vestrel\", \"Vestrel\"\n");
}

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv, "vestrel-window"); }
