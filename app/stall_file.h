// Where events go while the window is stuck (its display does not answer, so the main thread
// cannot run a delivery): the listener thread takes the datagrams itself and this writes their
// events, stamped with their arrival, to a file of unsaved lines beside the event file
// ("Mikrotik.unsaved-20261225-234047.txt", or in the user's state directory where that directory
// refuses), one notice line when it begins and one when the window answers again. Those events
// reach neither the window's lists nor "Mikrotik.txt"; `vestrel-report Mikrotik*.txt` reads
// both. Made on the main thread, then used by the listener thread only; raises nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "monitor/event_log_file.h"
#include "monitor/event_parser.h"
#include "monitor/local_stamp.h"

namespace vestrel {

class StallFile {
public:
    // `fileName` is the event file's ("Mikrotik.txt"); the user's formats are read now.
    explicit StallFile(std::string fileName);

    // One datagram taken while the window is stuck: its event, if it is one, is written.
    void Take(std::string_view datagram, std::chrono::system_clock::time_point arrival) noexcept;
    // The window answers again: the notice of how many went where; the next stall starts a new
    // file.
    void Resumed() noexcept;
    // The program must end while the window is still stuck (a termination signal): the delivery
    // the window holds, which arrived before the others, is appended to the event file (or this
    // stall's file where that refuses), then the notice. Returns the exit code: 0 when every
    // event reached a file.
    int EndWhileStuck(std::string_view pending,
                      std::chrono::system_clock::time_point arrival) noexcept;

    std::size_t Saved() const { return saved_; }
    std::size_t Lost() const { return lost_; }
    const std::string& Path() const { return path_; }

private:
    // Makes the file at the first event of a stall; false when no place takes it.
    bool Begin(std::chrono::system_clock::time_point moment);

    std::string fileName_;
    LocalStamp stamp_;
    WirelessEvent event_;
    EventLogFile file_;
    bool begun_ = false;  // this stall's first event came
    std::string path_;    // of this stall's file, empty when none took it
    std::size_t saved_ = 0;
    std::size_t lost_ = 0;
};

}  // namespace vestrel
