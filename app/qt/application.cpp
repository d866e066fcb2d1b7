#include "app/qt/application.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/error_text.h"
#include "app/qt/main_loop_waker.h"
#include "app/qt/program_icon.h"

namespace vestrel {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The termination signals that this thread blocks: those PrepareProcessSignals took over.
sigset_t BlockedTerminationSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminationSignals) {
        if (sigismember(&blocked, signal) == 1) sigaddset(&set, signal);
    }
    return set;
}

QString FromLocal(const std::string& text) { return QString::fromLocal8Bit(text); }

}  // namespace

void PrepareProcessSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminationSignals) {
        // A blocked signal is kept for the descriptor even when ignored: only those that the
        // program's starter left to their default action are taken over.
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vestrel"));
    setDesktopFileName(QStringLiteral("vestrel"));
    setWindowIcon(ProgramIcon());

    waker_ = std::make_unique<TMainLoopWaker>();

    // Signals that came before this point are pending, and read through it as well.
    const sigset_t set = BlockedTerminationSignals();
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ >= 0) {
        signalNotifier_ = new QSocketNotifier(signalFd_, QSocketNotifier::Read, this);
        connect(signalNotifier_, &QSocketNotifier::activated, this, &TApplication::ReadSignal);
    }
}

TApplication::~TApplication() {
    if (signalFd_ >= 0) ::close(signalFd_);
}

bool TApplication::TakeTerminationSignal() {
    if (signalFd_ < 0) return false;
    bool any = false;
    signalfd_siginfo info;
    while (::read(signalFd_, &info, sizeof info) == sizeof info) any = true;
    if (any) endTaken_.store(true);
    return any;
}

bool TApplication::EndRequested() const noexcept {
    if (endTaken_.load()) return true;
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    const sigset_t taken = BlockedTerminationSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&taken, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    }
    return false;
}

void TApplication::ReadSignal() {
    if (TakeTerminationSignal() && onSignal_) onSignal_();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        QMessageBox box(QMessageBox::Critical, applicationName(),
                        FromLocal(LoopErrorText(failure.what())), QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return false;
    }
}

void ShowStartError(TApplication& app, const std::exception& failure, const char* programPath) {
    // The location reported is the start-up routine's offset in the program file: where the
    // failed start was caught, which is as close to the cause as an optimised build can name.
    const auto where = reinterpret_cast<std::uintptr_t>(&ShowStartError);
    Dl_info info{};
    const std::uintptr_t base =
        dladdr(reinterpret_cast<void*>(&ShowStartError), &info) && info.dli_fbase
            ? reinterpret_cast<std::uintptr_t>(info.dli_fbase)
            : 0;
    const std::string text =
        StartErrorTextFor(failure, programPath ? programPath : "vestrel", where, base);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), FromLocal(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // Ctrl+C, kill or a logout ends a failed start as OK does.
    app.OnTerminationSignal([&box] { box.reject(); });
    box.exec();
    app.OnTerminationSignal(nullptr);
}

}  // namespace vestrel
