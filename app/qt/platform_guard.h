// Qt's platform layer ends a process in two ways of its own that do not suit a program which must
// write what it received before it goes: a display that cannot be opened at start aborts the
// process (after a screenful of Qt's messages), and a connection to the display that breaks
// while running (the X server ends, as at every logout) calls exit() from the main loop, under a
// listener thread that still waits for the main thread. The guard sees both coming through Qt's
// messages and ends the program itself instead: with one line on standard error and exit code 1,
// after the receiver has stopped and the pending lines are written. Any other exit() while the
// window exists takes the same way through an exit handler. One guard, made in main before Qt
// starts; main thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vestrel {

class TPlatformGuard {
public:
    // Installs the guard in front of Qt's message output. Until Started, Qt's messages are held
    // back: a start that fails prints only the guard's line.
    TPlatformGuard();
    // Gives Qt's message output back. The end set with OnAbruptEnd must be cleared first.
    ~TPlatformGuard();
    TPlatformGuard(const TPlatformGuard&) = delete;
    TPlatformGuard& operator=(const TPlatformGuard&) = delete;

    // The application object exists: the messages held back go out, and so do later ones.
    void Started();

    // What an abrupt end runs before the process ends (stopping the receiver, writing what is
    // pending); empty once the normal shutdown has begun. The first call arms the exit handler.
    void OnAbruptEnd(std::function<void()> finish);

private:
    struct THeldMessage {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static void Receive(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static void AtExit();
    void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // Runs the end set with OnAbruptEnd (on the main thread only), writes `line` and ends the
    // process with exit code 1. Never returns.
    [[noreturn]] void EndAbruptly(const char* line);

    // Qt calls its message handler without context: the one guard it reaches.
    static TPlatformGuard* active_;

    QtMessageHandler qtOutput_ = nullptr;
    const std::thread::id mainThread_;
    // Qt's own threads may speak while it starts.
    std::mutex startLock_;
    bool starting_ = true;  // under startLock_
    std::vector<THeldMessage> held_;
    // Main thread only.
    std::function<void()> finish_;
    bool exitHandlerArmed_ = false;
    // Set by whichever thread first sees the end coming.
    std::atomic<bool> ending_{false};
    std::atomic<bool> displayLost_{false};
};

}  // namespace vestrel
