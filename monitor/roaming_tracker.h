// The roaming tracker: handles the raw text of every syslog message, keeps the five lists that the
// window shows and appends each event line to the event log file. Main thread only; no locks.
// HandleMessage raises only EInOutError, and only after every list has been updated.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "monitor/event_log_file.h"
#include "monitor/event_parser.h"
#include "monitor/local_stamp.h"
#include "monitor/text_list.h"

namespace vestrel {

class RoamingTracker {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `fileName` is resolved against the current directory at every open.
    explicit RoamingTracker(Clock clock = &std::chrono::system_clock::now,
                            std::string fileName = "Mikrotik.txt");

    // Handles one message: stamp, parse, and for a recognised event the lists and the file.
    void HandleMessage(std::string_view rawText);

    // Writes the lines that earlier events could not write. Returns true when none is left.
    // Called once more at shutdown; raises nothing.
    bool FlushPending() noexcept;
    // What did not reach the file yet, in order: whole lines with their CR LF, the first of
    // them possibly only the rest of a line cut short. Written first at the next good open.
    const std::string& PendingBytes() const { return pending_; }

    LocalStamp& Stamp() { return stamp_; }

    TextList EventLog{TextList::Search::None};
    TextList PointNames;
    TextList ConnectedClients;
    TextList ClientPoints{TextList::Search::None};
    TextList KnownClients;

private:
    // Writes everything pending in one write; what did not reach the file stays pending.
    void WritePending();
    void UpdateLists(const WirelessEvent& event, std::string line);

    Clock clock_;
    std::string fileName_;
    LocalStamp stamp_;
    EventLogFile file_;
    std::string pending_;
    // Whether this run's first good open has looked at how the file ends: a line an earlier run
    // left cut short is ended then, so that this run's first line stands on a line of its own.
    bool lineStartChecked_ = false;
    WirelessEvent event_;
};

}  // namespace vestrel
