// Vestrel's entry point: start-up, the main loop and the shutdown that lets every datagram the
// listener took in reach the lists and "Mikrotik.txt" before the window goes.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/error_text.h"
#include "app/form_lifecycle.h"
#include "app/qt/application.h"
#include "app/qt/form1.h"
#include "syslog/syslog_server.h"

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");          // event stamps follow the user's date and time formats
    vestrel::BlockTerminationSignals();  // before any thread exists
    vestrel::TApplication app(argc, argv);

    std::unique_ptr<vestrel::TForm1> form;
    try {
        form = std::make_unique<vestrel::TForm1>();
    } catch (const std::exception& failure) {
        // Unwinding has destroyed the partly built window, and with it the receiver's socket.
        vestrel::ShowStartError(failure, argc > 0 ? argv[0] : nullptr);
        return 1;
    }
    vestrel::Form1 = form.get();
    app.OnTerminationSignal([&form] { form->close(); });
    // The one notice of the program: bursts larger than a small buffer are lost unseen.
    const std::string notice = vestrel::ReceiveBufferNotice(
        form->SyslogServer1->GrantedReceiveBuffer(), vestrel::TUDPServer::kReceiveBufferRequest);
    if (!notice.empty()) {
        std::fputs(notice.c_str(), stderr);
        std::fflush(stderr);
    }

    form->show();
    app.exec();

    form->hide();
    vestrel::StopReceiverAndDestroy(form);
    return 0;
}
