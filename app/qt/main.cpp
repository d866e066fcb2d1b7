// Vestrel's entry point: start-up, the main loop and the shutdown that lets every datagram the
// listener took in reach the lists and "Mikrotik.txt" before the window goes. Every end but a
// failed start and a lost display is the normal shutdown with exit code 0: closing the window,
// SIGTERM, SIGINT or SIGHUP (also during the start). A failed start ends with 1 once its box is
// closed (by OK or by one of those signals); a display that cannot be opened or is lost ends
// with 1 and one line on standard error.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/error_text.h"
#include "app/form_lifecycle.h"
#include "app/qt/application.h"
#include "app/qt/capabilities.h"
#include "app/qt/form1.h"
#include "app/qt/platform_guard.h"
#include "syslog/syslog_server.h"

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");        // event stamps follow the user's date and time formats
    vestrel::PrepareProcessSignals();  // before any thread exists
    vestrel::TPlatformGuard platform;  // before Qt starts
    // The program takes no arguments, and Qt takes none either (-style, -reverse, -qwindowtitle
    // would change the window): it is told only the program's name.
    char* programName = argc > 0 ? argv[0] : nullptr;
    int qtArgc = programName != nullptr ? 1 : 0;
    char* qtArgv[] = {programName, nullptr};
    vestrel::TApplication app(qtArgc, qtArgv);
    platform.Started();

    std::unique_ptr<vestrel::TForm1> form;
    try {
        form = std::make_unique<vestrel::TForm1>();
        // Port 514 is bound: nothing the program does from here on needs a privilege.
        vestrel::DropCapabilities();
    } catch (const std::exception& failure) {
        // Unwinding has destroyed the partly built window, and with it the receiver's socket.
        form.reset();
        vestrel::ShowStartError(app, failure, programName);
        return 1;
    }
    vestrel::Form1 = form.get();
    platform.OnAbruptEnd([&form] { vestrel::StopReceiverAndFlush(*form); });
    app.OnTerminationSignal([&form] { form->close(); });
    // The one notice of the program: bursts larger than a small buffer are lost unseen.
    const std::string notice = vestrel::ReceiveBufferNotice(
        form->SyslogServer1->GrantedReceiveBuffer(), vestrel::TUDPServer::kReceiveBufferRequest);
    if (!notice.empty()) {
        std::fputs(notice.c_str(), stderr);
        std::fflush(stderr);
    }

    // A termination signal during the start ends the program before the window is shown.
    if (!app.TakeTerminationSignal()) {
        form->show();
        app.exec();
    }

    platform.OnAbruptEnd(nullptr);
    app.OnTerminationSignal(nullptr);
    form->hide();
    vestrel::StopReceiverAndDestroy(form);
    return 0;
}
