// How the receiver's listener wakes the main loop for its queued deliveries: through a
// descriptor of its own that the loop watches, and the queue is also run whenever the loop is
// about to sleep, so no delivery waits for an unrelated event. Needs only Qt's core: the program
// and the benchmark's Vestrel without its window (bench/headless.cpp) use it alike. Main thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vestrel {

class TMainLoopWaker : public QObject {
    Q_OBJECT

public:
    // Installs the hand-off's wake hook for the running application's loop.
    explicit TMainLoopWaker(QObject* parent = nullptr);
    // Removes the hook: the receiver has stopped by then, so no listener holds it any more.
    ~TMainLoopWaker() override;

private:
    void Woken();

    int readFd_ = -1;  // an eventfd
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vestrel
