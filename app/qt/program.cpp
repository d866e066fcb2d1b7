#include "app/qt/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/error_text.h"
#include "app/form_lifecycle.h"
#include "app/notice.h"
#include "app/qt/capabilities.h"
#include "app/qt/form1.h"
#include "app/qt/platform_guard.h"
#include "syslog/syslog_server.h"

namespace vestrel {

namespace {

std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

}  // namespace

TProgram::TProgram(TPlatformGuard& platform, char* programName)
    : platform_(platform),
      programName_(programName),
      qtArgc_(programName != nullptr ? 1 : 0),
      qtArgv_{programName, nullptr},
      app_(qtArgc_, qtArgv_) {
    platform_.Started();
}

TProgram::~TProgram() = default;

std::unique_ptr<TForm1> TProgram::BuildForm() {
    auto form = std::make_unique<TForm1>();
    DropCapabilities();
    return form;
}

void TProgram::ShowStartError(const std::exception& failure) {
    vestrel::ShowStartError(app_, failure, programName_);
}

void TProgram::Run(TForm1& form) {
    platform_.OnAbruptEnd([&form] { StopReceiverAndFlush(form); });
    app_.OnTerminationSignal([&form] { form.close(); });
    // The one notice of the program: bursts larger than a small buffer are lost unseen.
    const std::string notice = ReceiveBufferNotice(form.SyslogServer1->GrantedReceiveBuffer(),
                                                   TUDPServer::kReceiveBufferRequest);
    if (!notice.empty()) Notice(WithoutLineEnd(notice));
    // A termination signal during the start ends the program before the window is shown.
    if (!app_.TakeTerminationSignal()) {
        form.show();
        app_.exec();
    }
    platform_.OnAbruptEnd(nullptr);
    app_.OnTerminationSignal(nullptr);
}

void TProgram::Hide(TForm1& form) { form.hide(); }

void TProgram::Saved() {
    // A thread of its own for these last seconds only: the main thread may be held in the
    // display's connection, and the listener has ended.
    std::thread([] {
        std::this_thread::sleep_for(kTeardownLimit);
        std::_Exit(0);
    }).detach();
}

}  // namespace vestrel
