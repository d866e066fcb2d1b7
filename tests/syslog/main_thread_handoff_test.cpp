// The main-thread hand-off on its own, with plain threads standing in for listeners.
#include "syslog/main_thread_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "syslog/socket_errors.h"
#include "tests/support/case_name.h"
#include "tests/support/wait_for.h"
#include "tests/syslog/main_thread_pump.h"

namespace vestrel {
namespace {

using testing::PrintTo;

using testing::TMainThreadPump;

void WaitUntilQueued(std::size_t count) {
    while (QueuedCallCount() < count) std::this_thread::yield();
}

TEST(HandOff, CallRunsOnMainThreadAndQueuingThreadWaitsForIt) {
    TMainThreadPump pump;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    bool ran = false;
    bool returnedAfterRun = false;
    std::thread listener([&] {
        RunOnMainThread([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        returnedAfterRun = ran;
    });
    pump.RunUntil([&] { return ran; });
    listener.join();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(returnedAfterRun);
}

TEST(HandOff, RunQueuedCallsSaysWhetherAnyRan) {
    TMainThreadPump pump;
    EXPECT_FALSE(RunQueuedCalls());
    std::thread listener([] { RunOnMainThread([] {}); });
    WaitUntilQueued(1);
    EXPECT_TRUE(RunQueuedCalls());
    listener.join();
    EXPECT_FALSE(RunQueuedCalls());
}

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    std::function<void(std::exception_ptr)> check;
};

class HandOffFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HandOffFailure, TravelsBackToQueuingThread) {
    TMainThreadPump pump;
    std::exception_ptr caught;
    std::thread listener([&] {
        try {
            RunOnMainThread(GetParam().fail);
        } catch (...) {
            caught = std::current_exception();
        }
    });
    WaitUntilQueued(1);
    EXPECT_TRUE(RunQueuedCalls());  // the failure stays with the call, not with the main thread
    listener.join();
    ASSERT_TRUE(caught);
    GetParam().check(caught);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HandOffFailure,
    ::testing::Values(
        FailureCase{"StandardException", [] { throw std::runtime_error("file busy"); },
                    [](std::exception_ptr failure) {
                        try {
                            std::rethrow_exception(failure);
                        } catch (const std::runtime_error& e) {
                            EXPECT_STREQ(e.what(), "file busy");
                        }
                    }},
        FailureCase{"SocketError",
                    [] { throw ESocketError(10054, TSocketCondition::ConnectionReset); },
                    [](std::exception_ptr failure) {
                        try {
                            std::rethrow_exception(failure);
                        } catch (const ESocketError& e) {
                            EXPECT_EQ(e.LastError(), 10054);
                        }
                    }},
        FailureCase{"NotAStandardException", [] { throw 42; },
                    [](std::exception_ptr failure) {
                        try {
                            std::rethrow_exception(failure);
                        } catch (int value) {
                            EXPECT_EQ(value, 42);
                        }
                    }}),
    testing::CaseName());

TEST(HandOff, BurstPostsOneWakeAndRunsInQueueOrder) {
    TMainThreadPump pump;
    std::vector<int> order;
    std::vector<std::thread> listeners;
    for (int i = 0; i < 3; ++i) {
        listeners.emplace_back(
            [&order, i] { RunOnMainThread([&order, i] { order.push_back(i); }); });
        WaitUntilQueued(i + 1);
    }
    pump.WaitForWake();
    while (QueuedCallCount() < 3) std::this_thread::yield();
    EXPECT_EQ(pump.Wakes(), 1u);
    EXPECT_TRUE(RunQueuedCalls());
    for (std::thread& listener : listeners) listener.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // Once the queue has been run, the next call must wake the main thread again.
    std::thread later([] { RunOnMainThread([] {}); });
    pump.WaitForWake();
    EXPECT_EQ(pump.Wakes(), 2u);
    EXPECT_TRUE(RunQueuedCalls());
    later.join();
}

TEST(HandOff, CallQueuedWhileRunningWaitsForNextRunAndWakesAgain) {
    TMainThreadPump pump;
    std::vector<std::string> ran;
    std::thread second;
    std::thread first([&] {
        RunOnMainThread([&] {
            ran.push_back("first");
            second = std::thread([&] { RunOnMainThread([&] { ran.push_back("second"); }); });
            WaitUntilQueued(1);
        });
    });
    pump.WaitForWake();  // the first call's wake-up has gone out before the run begins
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    // The second call came after the run had begun, unannounced: it waits for the next run, and
    // a wake-up for that has gone out.
    while (pump.Wakes() < 2) std::this_thread::yield();
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    first.join();
    second.join();
}

TEST(HandOff, RunQueuedCallsUntilKeepsRunningCallsUntilFinished) {
    SetMainThreadWakeHook({});  // the waiting main thread must not depend on a wake hook
    std::atomic<bool> finished{false};
    int ran = 0;
    std::thread listener([&] {
        for (int i = 0; i < 5; ++i) RunOnMainThread([&] { ++ran; });
        finished.store(true);
        WakeMainThreadWaiters();
    });
    RunQueuedCallsUntil([&] { return finished.load(); });
    listener.join();
    EXPECT_EQ(ran, 5);
}

TEST(HandOff, ManyRoundTripsFromSeveralThreads) {
    TMainThreadPump pump;
    constexpr int kThreads = 3;
    constexpr int kCallsEach = 2000;
    int total = 0;  // main thread only
    std::vector<std::thread> listeners;
    for (int t = 0; t < kThreads; ++t) {
        listeners.emplace_back([&] {
            for (int i = 0; i < kCallsEach; ++i) RunOnMainThread([&] { ++total; });
        });
    }
    pump.RunUntil([&] { return total == kThreads * kCallsEach; });
    for (std::thread& listener : listeners) listener.join();
    EXPECT_EQ(QueuedCallCount(), 0u);
}

}  // namespace
}  // namespace vestrel

namespace vestrel {
namespace {

// A call object queued without waiting: Queue returns before the main thread has run it, Wait
// collects its end and its failure, and the same object goes out again and again.
TEST(HandOffCall, QueueReturnsAtOnceAndWaitCollectsTheEndAndTheFailure) {
    TMainThreadPump pump;
    std::atomic<int> runs{0};
    const std::function<void()> call = [&] {
        if (++runs == 2) throw std::runtime_error("second");
    };
    std::atomic<bool> queuedBeforeRun{false};
    std::string secondFailure;
    bool thirdWaitedFor = false;
    std::thread owner([&] {
        TMainThreadCall delivery(call);
        delivery.Queue();
        queuedBeforeRun = delivery.Pending() && !delivery.HasRun();
        delivery.Wait();
        delivery.Queue();
        try {
            delivery.Wait();
        } catch (const std::runtime_error& e) {
            secondFailure = e.what();
        }
        {
            TMainThreadCall last(call);
            last.Queue();
        }  // gone only once it has run
        thirdWaitedFor = runs == 3;
    });
    ASSERT_TRUE(testing::WaitFor(std::chrono::seconds(10), [&] { return queuedBeforeRun.load(); }))
        << "Queue waited for the main thread";
    EXPECT_EQ(runs, 0);
    pump.RunUntil([&] { return runs == 3; });
    owner.join();
    EXPECT_EQ(secondFailure, "second");
    EXPECT_TRUE(thirdWaitedFor);
    EXPECT_EQ(QueuedCallCount(), 0u);
}

// A listener that announces its next call keeps the main thread in RunQueuedCalls: a stream of
// calls from several threads still runs exactly once each, in each thread's order, and whenever
// the main thread goes back to its loop (the budget spent, or no call announced) a call that
// comes later still wakes it: no wake-up is lost.
TEST(HandOffAnnounced, StreamRunsOnceEachInOrderAndNothingIsLeftWaiting) {
    testing::TMainThreadPump pump;
    constexpr int kThreads = 3;
    constexpr int kCalls = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    int ran = 0;  // main thread only
    std::vector<std::thread> listeners;
    for (int t = 0; t < kThreads; ++t) {
        listeners.emplace_back([&, t] {
            TCallAnnouncement announcement;
            for (int i = 0; i < kCalls; ++i) {
                // Every third call goes out unannounced, as after a socket ran dry.
                if (i % 3 == 0) {
                    announcement.Withdraw();
                } else {
                    announcement.Announce();
                }
                RunOnMainThread([&, t, i] {
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // The pump stops when the last call has run: a listener's own return from that call comes
    // later, and no wake-up follows it.
    while (ran < kThreads * kCalls) {
        if (!RunQueuedCalls()) pump.WaitForWake();
    }
    for (auto& l : listeners) l.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t{kCalls});
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    EXPECT_EQ(QueuedCallCount(), 0u);
}

// However long the stream, RunQueuedCalls returns, so that the window gets to its other work;
// the calls still coming then wake the main thread again.
TEST(HandOffAnnounced, SteadyStreamLetsTheMainThreadGoBack) {
    testing::TMainThreadPump pump;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    long long ran = 0;  // main thread only
    std::thread listener([&] {
        TCallAnnouncement announcement;
        while (!stop.load()) {
            announcement.Announce();
            RunOnMainThread([&] { ++ran; });
        }
        announcement.Withdraw();
        ended.store(true);
        WakeMainThreadWaiters();
    });
    pump.WaitForWake();
    EXPECT_TRUE(RunQueuedCalls());  // returns while the listener keeps calling
    const long long first = ran;
    pump.WaitForWake();  // the stream goes on, and wakes the main thread for its next run
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_GT(ran, first);
    stop.store(true);
    RunQueuedCallsUntil([&] { return ended.load(); });
    listener.join();
    EXPECT_EQ(QueuedCallCount(), 0u);
}

// An announcement that comes to nothing holds the main thread only a moment: RunQueuedCalls
// returns false, and the call that is finally queued wakes it as any other.
TEST(HandOffAnnounced, AnnouncementWithoutACallLetsRunQueuedCallsReturn) {
    testing::TMainThreadPump pump;
    TCallAnnouncement announcement;
    announcement.Announce();
    EXPECT_FALSE(RunQueuedCalls());
    announcement.Withdraw();
    EXPECT_FALSE(RunQueuedCalls());
    std::thread later([] { RunOnMainThread([] {}); });
    pump.WaitForWake();
    EXPECT_TRUE(RunQueuedCalls());
    later.join();
}

}  // namespace
}  // namespace vestrel
