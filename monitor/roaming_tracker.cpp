#include "monitor/roaming_tracker.h"

#include <exception>
#include <utility>

#include "monitor/event_line.h"

namespace vestrel {

RoamingTracker::RoamingTracker(Clock clock, std::string fileName)
    : clock_(std::move(clock)), fileName_(std::move(fileName)) {
    stamp_.ReadUserFormats();
}

void RoamingTracker::HandleMessage(std::string_view rawText) {
    const auto moment = clock_();
    WirelessEvent& event = event_;  // reused, so that its texts keep their storage
    if (!ParseEventLine(rawText, event)) return;

    std::string line = ComposeEventLine(stamp_.Format(moment), event);
    pending_.append(line);
    pending_.append("\r\n");

    // The file goes first and is released before any observer runs; its failure waits until
    // the lists hold the event, so that no event is lost because of the file.
    std::exception_ptr fileFailure;
    try {
        WritePending();
    } catch (const EInOutError&) {
        fileFailure = std::current_exception();
    }

    UpdateLists(event, std::move(line));

    if (fileFailure) std::rethrow_exception(fileFailure);
}

bool RoamingTracker::FlushPending() noexcept {
    if (pending_.empty()) return true;
    try {
        WritePending();
    } catch (...) {
        // At shutdown there is nobody left to tell.
    }
    return pending_.empty();
}

void RoamingTracker::WritePending() {
    file_.Open(fileName_);
    if (!lineStartChecked_) {
        lineStartChecked_ = true;
        // Only this once: later, a line cut short is this run's own, and its rest is pending.
        if (const auto last = file_.LastByte(); last && *last != '\n') {
            pending_.insert(0, *last == '\r' ? "\n" : "\r\n");
        }
    }
    try {
        file_.Write(pending_);
    } catch (const EInOutError&) {
        pending_.erase(0, file_.BytesWritten());
        file_.CloseQuietly();  // the write failure is the one to report
        throw;
    }
    pending_.clear();
    file_.Close();
}

void RoamingTracker::UpdateLists(const WirelessEvent& event, std::string line) {
    EventLog.Append(std::move(line));

    const auto listed = ConnectedClients.Find(event.ClientMac);
    if (event.Action == kActionConnected) {
        // A client already listed keeps the point it was listed with.
        if (!listed) {
            ConnectedClients.Append(event.ClientMac);
            ClientPoints.Append(event.PointName);
        }
    } else if (listed) {
        // Matched by MAC alone, whatever point the disconnect names.
        ConnectedClients.Delete(*listed);
        ClientPoints.Delete(*listed);
    }

    if (!PointNames.Find(event.PointName)) PointNames.Append(event.PointName);
    if (!KnownClients.Find(event.ClientMac)) KnownClients.Append(event.ClientMac);
}

}  // namespace vestrel
