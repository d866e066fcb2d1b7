// The window's receiver from its building to the program's end, shared by every front-end.
// Main thread. BuildReceiver raises the receiver's start-up failures.
#pragma once

#include <memory>

#include "syslog/syslog_server.h"

namespace vestrel {

// The last step of building the window: the receiver with its stored settings (no bindings, so
// port 514 on every local address; Active) and its event bound to the window's handler. The
// stored Active takes effect when loading completes, that is when everything it reaches exists.
template <class Form>
void BuildReceiver(Form& form) {
    form.SyslogServer1 = std::make_unique<TSyslogServer>();
    form.SyslogServer1->BeginLoading();
    form.SyslogServer1->SetActive(true);
    form.SyslogServer1->OnSyslog = [&form](TSyslogServer& sender, TSysLogMessage& message,
                                           TSocketHandle& binding) {
        form.SyslogServer1Syslog(sender, message, binding);
    };
    form.SyslogServer1->Loaded();
}

// The end of the program, once the window is hidden: the receiver stops while the lists still
// exist (running every delivery still queued), the lines the file could not take are tried once
// more, and only then does the window go with its lists.
template <class Form>
void StopReceiverAndDestroy(std::unique_ptr<Form>& form) {
    form->SyslogServer1->SetActive(false);
    form->Tracker().FlushPending();
    form.reset();
}

}  // namespace vestrel
