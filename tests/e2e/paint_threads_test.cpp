// The real program's window on a private Xvfb under openbox, painting a day's lines and then a
// trickle: Qt's raster engine never starts its pool of worker threads. It starts them for fills
// of gradients, translucent lines and large pictures (the style's scroll bars and the window icon
// drawn at 64 pixels and more did), and they then wake with every such paint; the program's own
// painting fills opaque rectangles and draws glyphs only. Pooled threads live for 30 s after
// their last work, so a look at the threads now and then during the run sees every one started.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_state.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_main.h"
#include "tests/support/traffic.h"
#include "tests/support/unavailable.h"
#include "tests/support/x_display.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr long long kWarmUp = 3'000;  // long lists: long scroll bars with short sliders
constexpr long long kTrickle = 300;   // at about 100 a second, three seconds of frames

TEST(PaintThreads, TheWindowPaintsWithoutQtsThreadPool) {
    VESTREL_NEED_PRIVATE_NETWORK();
    const XDisplay display(1280, 1024, XDisplay::WindowManager::Openbox);
    ASSERT_TRUE(display.Started()) << "Xvfb with openbox did not start";
    TempDir dir;
    ProgramRunner program(VESTREL_PROGRAM, dir.Path(),
                          {"LC_ALL=C", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name()});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    ASSERT_TRUE(display.WaitForWindow(program.Pid()))
        << "the window was not mapped on " << display.Name() << "; the program "
        << (program.Running() ? "runs" : "has ended")
        << "; its standard error: " << program.StandardError() << "; the windows of the display: "
        << display.Run("xwininfo -root -tree").value_or("(xwininfo failed)");

    std::vector<std::string> pooledSeen;
    const auto look = [&] {
        const ProcessState state = ReadProcessState(program.Pid());
        if (state.pooledThreads > 0) pooledSeen.push_back(Describe(state));
    };
    look();  // the window has been made and shown

    Site site(200, 20);
    PacedSender sender;
    for (long long i = 0; i < kWarmUp; ++i) {
        long long sequence;
        ASSERT_TRUE(sender.Send(site.Next(sequence).bytes));
    }
    ASSERT_TRUE(sender.WaitUntilTaken());
    look();
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < kTrickle; ++i) {
        std::this_thread::sleep_until(start + i * 10ms);
        long long sequence;
        sender.SendNow(site.Next(sequence).bytes);
        if (i % 25 == 0) look();
    }
    ASSERT_TRUE(sender.WaitUntilTaken());
    std::this_thread::sleep_for(200ms);  // the last frame
    look();

    // Every event reached the file, so the window had all of them to show.
    EXPECT_TRUE(program.WaitForLines(static_cast<std::size_t>(site.Events())));
    EXPECT_TRUE(pooledSeen.empty())
        << pooledSeen.size()
        << " looks saw pooled threads, first: " << (pooledSeen.empty() ? "" : pooledSeen.front());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
}

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv, "vestrel-paint"); }
