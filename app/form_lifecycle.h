// The window's receiver from its building to the program's end, and the program's one start and
// stop sequence, shared by every front-end. Main thread. BuildReceiver raises the receiver's
// start-up failures.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "app/leftover_notice.h"
#include "app/stall_file.h"
#include "monitor/roaming_tracker.h"
#include "syslog/syslog_server.h"

namespace vestrel {

// What a front-end's main window offers the lifecycle below: its receiver, the tracker whose
// lists its panes show, and the receiver's handler.
template <class F>
concept Form = requires(F& form, TSyslogServer& sender, TSysLogMessage& message,
                        TSocketHandle& binding) {
    { form.SyslogServer1 } -> std::same_as<std::unique_ptr<TSyslogServer>&>;
    { form.Tracker() } -> std::same_as<RoamingTracker&>;
    form.SyslogServer1Syslog(sender, message, binding);
};

// The body of every window's SyslogServer1Syslog: the message's raw text goes to the tracker,
// which recognises events, stamps them with the datagram's arrival, writes "Mikrotik.txt" and
// changes the lists.
inline void HandleSyslog(RoamingTracker& tracker, const TSysLogMessage& message) {
    tracker.HandleMessage(message.RawText, message.ReceivedAt);
}

// The last step of building the window: the receiver with its stored settings (no bindings, so
// port 514 on every local address; Active) and its event bound to the window's handler. The
// stored Active takes effect when loading completes, that is when everything it reaches exists.
//
// While the window is stuck (its display does not answer), the listener writes the events itself
// to a file of unsaved lines (StallFile). A front-end whose window can be stuck on its way to the
// end says with a static EndRequestedWhileStuck (any thread) whether an end was asked for; the
// listener then ends the program itself when the window does not carry it out.
template <Form F>
void BuildReceiver(F& form) {
    form.SyslogServer1 = std::make_unique<TSyslogServer>();
    auto stall = std::make_shared<StallFile>(form.Tracker().FileName());
    TStallWatch& watch = form.SyslogServer1->StallWatch;
    watch.Datagram = [stall](std::string_view bytes,
                             std::chrono::system_clock::time_point arrival) {
        stall->Take(bytes, arrival);
    };
    watch.Resumed = [stall] { stall->Resumed(); };
    if constexpr (requires { F::EndRequestedWhileStuck(); }) {
        watch.EndRequested = [] { return F::EndRequestedWhileStuck(); };
        watch.End = [stall](std::string_view pending,
                            std::chrono::system_clock::time_point arrival) {
            // The window's own end cannot run: whatever it holds beyond the delivery is lost.
            std::_Exit(stall->EndWhileStuck(pending, arrival));
        };
    }
    form.SyslogServer1->BeginLoading();
    form.SyslogServer1->SetActive(true);
    form.SyslogServer1->OnSyslog = [&form](TSyslogServer& sender, TSysLogMessage& message,
                                           TSocketHandle& binding) {
        form.SyslogServer1Syslog(sender, message, binding);
    };
    form.SyslogServer1->Loaded();
}

// What every end of the program does first, once the window is hidden: the receiver stops while
// the lists still exist (running every delivery still queued, and those of the datagrams still
// waiting in the socket, so that every datagram that reached the program reaches the lists and
// the file; one notice line counts the latter), the lines the file could not take are tried once
// more, and what it still refuses goes to a file of its own, with one notice line. Also the whole
// of an end that cannot wait for the window to go (the display lost, the session ending).
template <Form F>
void StopReceiverAndFlush(F& form) {
    form.SyslogServer1->SetActive(false);
    ReportWaitingAtEnd(form.SyslogServer1->DeliveredAtStop());
    RoamingTracker& tracker = form.Tracker();
    ReportLeftover(tracker.FileName(), tracker.FinishPending());
}

// The normal end: StopReceiverAndFlush, then `saved` (everything is in its files now), and only
// then does the window go with its lists.
template <Form F, class Saved>
void StopReceiverAndDestroy(std::unique_ptr<F>& form, Saved saved) {
    StopReceiverAndFlush(*form);
    saved();
    form.reset();
}

// What a front-end offers the program's life below: building its main window hidden (the
// receiver started last), the box of a failed start, the main loop (showing the window, running
// until end requested) and hiding the window; optionally Saved, called when the receiver has
// stopped and every line is in its file, before the window is destroyed.
template <class P>
concept FrontEnd = requires(P& front, typename P::TForm& form, const std::exception& failure) {
    { front.BuildForm() } -> std::same_as<std::unique_ptr<typename P::TForm>>;
    front.ShowStartError(failure);
    front.Run(form);
    front.Hide(form);
};

// The program from start to end, every front-end alike. A failed start shows its box and ends
// with exit code 1; otherwise the main loop runs until the window is closed, and then the window
// is hidden, the receiver stopped while the lists still exist, and the window destroyed: exit
// code 0.
template <FrontEnd P>
int RunProgram(P& front) {
    std::unique_ptr<typename P::TForm> Form1;
    try {
        Form1 = front.BuildForm();
    } catch (const std::exception& failure) {
        // Unwinding has destroyed the partly built window, and with it the receiver's socket.
        front.ShowStartError(failure);
        return 1;
    }
    front.Run(*Form1);
    front.Hide(*Form1);
    // A front-end whose window's teardown can hang (on a display that does not answer) bounds
    // it once nothing is left to save.
    StopReceiverAndDestroy(Form1, [&front] {
        if constexpr (requires { front.Saved(); }) front.Saved();
    });
    return 0;
}

}  // namespace vestrel
