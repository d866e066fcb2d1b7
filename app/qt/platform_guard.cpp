#include "app/qt/platform_guard.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "app/notice.h"

namespace vestrel {

TPlatformGuard* TPlatformGuard::active_ = nullptr;

namespace {

// The words with which Qt's platform plugins report a connection to the display that broke,
// just before they call exit(): X11 ("The X11 connection broke (error 1). Did the X11 server
// die?") and Wayland.
bool TellsOfALostDisplay(const QString& text) {
    return text.startsWith(QLatin1String("The X11 connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection broke"));
}

// Qt's messages as its own output would write them, but as notices: never waited for.
void ToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
    Notice(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
}

}  // namespace

TPlatformGuard::TPlatformGuard() : mainThread_(std::this_thread::get_id()) {
    active_ = this;
    qtOutput_ = qInstallMessageHandler(&TPlatformGuard::Receive);
}

TPlatformGuard::~TPlatformGuard() {
    qInstallMessageHandler(qtOutput_);
    active_ = nullptr;
}

void TPlatformGuard::Started() {
    std::vector<THeldMessage> held;
    {
        std::lock_guard lock(startLock_);
        starting_ = false;
        held = std::exchange(held_, {});
    }
    for (const THeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        ToStandardError(message.type, context, message.text);
    }
}

void TPlatformGuard::OnAbruptEnd(std::function<void()> finish) {
    finish_ = std::move(finish);
    if (finish_ && !exitHandlerArmed_) {
        // Registered once the window exists, so it runs before the exit handlers of everything
        // that existed before it; it never returns into them while the receiver runs.
        exitHandlerArmed_ = std::atexit(&TPlatformGuard::AtExit) == 0;
    }
}

void TPlatformGuard::Receive(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
    if (active_) active_->Handle(type, context, text);
}

void TPlatformGuard::Handle(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    std::unique_lock lock(startLock_);
    if (starting_) {
        if (type == QtFatalMsg) {
            // The platform could not start: Qt would abort now. Its first word about the platform
            // (for X11 "could not connect to display :0") says why.
            QString why = text.section(QLatin1Char('\n'), 0, 0);
            for (const THeldMessage& message : held_) {
                if (message.category.rfind("qt.qpa", 0) == 0) {
                    why = message.text;
                    break;
                }
            }
            const QByteArray line =
                ("Vestrel: no display could be opened (" + why.trimmed() + ").").toLocal8Bit();
            Notice(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
            std::_Exit(1);
        }
        held_.push_back({type, context.category ? context.category : "", text});
        return;
    }
    lock.unlock();
    if (!ending_ && TellsOfALostDisplay(text)) {
        displayLost_ = true;
        // Qt's exit() follows on the main thread; the guard ends the program there first. From
        // another thread the end comes through the exit handler.
        if (std::this_thread::get_id() == mainThread_) {
            EndAbruptly("Vestrel: the connection to the display was lost; the program ends.");
        }
        return;
    }
    ToStandardError(type, context, text);
}

void TPlatformGuard::AtExit() {
    TPlatformGuard* guard = active_;
    if (guard == nullptr || !guard->finish_ || guard->ending_) return;
    guard->EndAbruptly(guard->displayLost_
                           ? "Vestrel: the connection to the display was lost; the program ends."
                           : "Vestrel: ended by a call to exit() inside a library.");
}

void TPlatformGuard::EndAbruptly(const char* line) {
    ending_ = true;
    // Deliveries touch the lists and the window: they may run on the main thread only. Ended
    // from another thread, the process goes without them rather than race the main thread.
    if (finish_ && std::this_thread::get_id() == mainThread_) finish_();
    Notice(line);
    // No exit handlers and no static destructors: nothing is left to tear down that the process's
    // end does not release, and some of it is Qt's, with its display gone.
    std::_Exit(1);
}

}  // namespace vestrel
