// The end of the program, shared by every front-end: once the window is hidden, the receiver
// stops while the lists still exist (running every delivery still queued), the lines the file
// could not take are tried once more, and only then does the window go with its lists.
// Main thread.
#pragma once

#include <memory>

namespace vestrel {

template <class Form>
void StopReceiverAndDestroy(std::unique_ptr<Form>& form) {
    form->SyslogServer1->SetActive(false);
    form->Tracker().FlushPending();
    form.reset();
}

}  // namespace vestrel
