// Vestrel's entry point on Windows: start-up, the main loop and the shutdown that lets every
// datagram the listener took in reach the lists and "Mikrotik.txt" before the window goes.
#include <windows.h>

#include <exception>
#include <memory>

#include "app/form_lifecycle.h"
#include "app/win32/application.h"
#include "app/win32/form1.h"
#include "syslog/syslog_server.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::unique_ptr<vestrel::TApplication> app;
    std::unique_ptr<vestrel::TForm1> form;
    try {
        app = std::make_unique<vestrel::TApplication>(instance);
        form = std::make_unique<vestrel::TForm1>(app->Icon());
    } catch (const std::exception& failure) {
        // Unwinding has destroyed the partly built window, and with it the receiver's socket.
        vestrel::ShowStartError(failure);
        return 1;
    }

    form->Show(vestrel::StartShowCommand());
    app->Run();

    form->Hide();
    vestrel::StopReceiverAndDestroy(form);
    return 0;
}
