// Vestrel without its window: against which the benchmark measures what the window itself costs.
// The program's own receiver (port 514 on every local address, its listener thread, the
// hand-off, the same wake-up of the main loop) and its roaming tracker, which stamps each
// message, recognises it, keeps the five lists and appends the line to "Mikrotik.txt", under a
// QCoreApplication: everything of the program's design but the window. Ends with SIGTERM. Linux
// only.
#include <QCoreApplication>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/form_lifecycle.h"
#include "app/qt/main_loop_waker.h"
#include "monitor/roaming_tracker.h"
#include "syslog/syslog_server.h"

namespace {

// What the window would be to the receiver: the receiver, the tracker and the handler.
// The tracker outlives the receiver, whose end still delivers what is queued.
struct THeadlessForm {
    vestrel::RoamingTracker tracker;
    std::unique_ptr<vestrel::TSyslogServer> SyslogServer1;
    vestrel::RoamingTracker& Tracker() { return tracker; }
    void SyslogServer1Syslog(vestrel::TSyslogServer&, vestrel::TSysLogMessage& message,
                             vestrel::TSocketHandle&) {
        vestrel::HandleSyslog(tracker, message);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // the stamp follows the user's formats, as Vestrel's does
    QCoreApplication app(argc, argv);
    const vestrel::TMainLoopWaker waker;
    THeadlessForm form;
    try {
        vestrel::BuildReceiver(form);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vestrel_headless: %s\n", failure.what());
        return 1;
    }
    return app.exec();
}
