// The application object and what the program's main loop adds to Qt's: a failure escaping a
// window event is shown, not fatal; the receiver's queued deliveries run when the listener wakes
// the loop and whenever it goes idle; every signal whose default action would end the process
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 and the rest that PrepareProcessSignals lists) ends
// the program in every state as the window's closing does (a signal its starter set to be
// ignored stays ignored). Main thread.
#pragma once

#include <QApplication>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vestrel {

class TMainLoopWaker;

class TApplication : public QApplication {
    Q_OBJECT

public:
    // Sets the title "Vestrel" and the program's icon, and starts running queued deliveries.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Called on the main thread when a termination signal arrives; empty: none is read.
    void OnTerminationSignal(std::function<void()> handler) { onSignal_ = std::move(handler); }
    // Reads the termination signals that came before the loop runs (during start); true if any.
    bool TakeTerminationSignal();
    // Any thread: a termination signal is waiting to be read, or one has been read and the end
    // is under way.
    bool EndRequested() const noexcept;

private:
    void ReadSignal();

    std::unique_ptr<TMainLoopWaker> waker_;
    int signalFd_ = -1;
    QSocketNotifier* signalNotifier_ = nullptr;
    std::function<void()> onSignal_;
    std::atomic<bool> endTaken_{false};
};

// Call first in main, before any thread exists. Blocks the termination signals in this thread
// and every thread started after it, so that they reach the program only through the
// application's signal descriptor, and from the start; one that was ignored when the program
// started stays ignored (nohup). They are SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGTERM, SIGVTALRM, SIGPROF, SIGIO (SIGPOLL), SIGXCPU, SIGSTKFLT, SIGPWR and SIGRTMIN+1 to
// SIGRTMAX. SIGPIPE and SIGXFSZ are ignored: a FIFO whose reader went away and the file-size
// limit make a write of the event log fail, and the line waits.
void PrepareProcessSignals();

// Shows the box of a failed start ("Application Error") and writes its text to standard error.
// A termination signal closes the box as OK does, and so does another X client destroying it.
void ShowStartError(TApplication& app, const std::exception& failure, const char* programPath);

}  // namespace vestrel
