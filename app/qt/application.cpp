#include "app/qt/application.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "app/error_text.h"
#include "app/notice.h"
#include "app/qt/main_loop_waker.h"
#include "app/qt/program_icon.h"
#include "app/qt/x11_frame.h"

namespace vestrel {

namespace {

// Every signal whose default action ends the process, but for those that stay as they are:
// SIGKILL and SIGSTOP, which no program can take; SIGPIPE and SIGXFSZ, ignored (below); SIGRTMIN,
// the program's own word to its threads when it drops its capabilities; and the signals of a
// fault in the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT),
// whose core dump is what whoever sends them wants.
std::vector<int> TerminationSignals() {
    std::vector<int> taken = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGTERM, SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU};
#ifdef SIGSTKFLT
    taken.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    taken.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN + 1; signal <= SIGRTMAX; ++signal) taken.push_back(signal);
    return taken;
}

// The termination signals that this thread blocks: those PrepareProcessSignals took over.
sigset_t BlockedTerminationSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : TerminationSignals()) {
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
    for (const int signal : TerminationSignals()) {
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
    Notice(std::string_view(text).substr(0, text.find_last_not_of('\n') + 1));

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), FromLocal(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // Ctrl+C, kill or a logout ends a failed start as OK does, and so does another X client that
    // destroys the box (Qt would go on waiting for a box that is no longer there).
    app.OnTerminationSignal([&box] { box.reject(); });
    const TDestroyedWindowWatch destroyed(box, [&box] { box.reject(); });
    box.exec();
    app.OnTerminationSignal(nullptr);
}

}  // namespace vestrel
