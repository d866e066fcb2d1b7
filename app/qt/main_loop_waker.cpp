#include "app/qt/main_loop_waker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <cstdint>

#include "syslog/main_thread_handoff.h"

namespace vestrel {

TMainLoopWaker::TMainLoopWaker(QObject* parent) : QObject(parent) {
    // A descriptor rather than Qt's posted events, whose lock the loop holds at every turn: a
    // listener that finds it taken sleeps.
    readFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (readFd_ >= 0) {
        SetMainThreadWakeHook([fd = readFd_] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        });
        notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TMainLoopWaker::Woken);
    } else {
        SetMainThreadWakeHook([this] {
            QMetaObject::invokeMethod(
                this, [] { RunQueuedCalls(); }, Qt::QueuedConnection);
        });
    }
    // During a burst the loop stays in RunQueuedCalls for a few milliseconds at a time while the
    // listener keeps finding datagrams, and sleeps at once when the socket runs dry.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [] { RunQueuedCalls(); });
}

TMainLoopWaker::~TMainLoopWaker() {
    SetMainThreadWakeHook(nullptr);
    if (readFd_ >= 0) ::close(readFd_);
}

void TMainLoopWaker::Woken() {
    std::uint64_t count;
    [[maybe_unused]] const auto read = ::read(readFd_, &count, sizeof count);
    RunQueuedCalls();
}

}  // namespace vestrel
