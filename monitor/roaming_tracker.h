// The roaming tracker: handles the raw text of every syslog message, keeps the five lists that the
// window shows and appends each event line to the event log file. Main thread only; no locks.
// HandleMessage raises only EInOutError, and only after every list has been updated.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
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

    // Handles one message: stamp, parse, and for a recognised event the lists and the file. The
    // stamp is `arrival`, the moment the message came, or the clock's time when none is given.
    void HandleMessage(std::string_view rawText);
    void HandleMessage(std::string_view rawText, std::chrono::system_clock::time_point arrival);

    // Writes the lines that earlier events could not write. Returns true when none is left.
    // Raises nothing.
    bool FlushPending() noexcept;
    // What did not reach the file yet, in order: whole lines with their CR LF, the first of
    // them possibly only the rest of a line cut short. Written first at the next good open.
    const std::string& PendingBytes() const { return pending_; }

    // Where the lines went that the file still refused at the program's end.
    struct Leftover {
        enum class Place { None, Beside, StateDirectory, Lost };
        Place place = Place::None;  // None: nothing was left, every line is in the file
        std::size_t lines = 0;
        std::string path;         // the file that holds them (Beside, StateDirectory)
        std::string fileFailure;  // why the file refused them at the end
        std::string failure;      // why the other places refused them (Lost)
    };
    // The program's last word on its lines: one more try of the file, and what it still refuses
    // goes whole, from each line's stamp, to a new file beside it named for the moment
    // ("Mikrotik.unsaved-20261225-234047.txt"), or where that directory refuses too, to the
    // user's state directory. Raises nothing; nothing is pending afterwards unless all was lost.
    Leftover FinishPending() noexcept;

    // The name of a file of lines kept apart from the event file `fileName`, beside it:
    // "Mikrotik.unsaved-20261225-234047.txt", "-2" before the extension for the second try. Any
    // thread.
    static std::string UnsavedName(const std::string& fileName,
                                   std::chrono::system_clock::time_point moment, int attempt);

    LocalStamp& Stamp() { return stamp_; }
    const std::string& FileName() const { return fileName_; }

    TextList EventLog{TextList::Search::None};
    TextList PointNames;
    TextList ConnectedClients;
    TextList ClientPoints{TextList::Search::None};
    TextList KnownClients;

private:
    // Writes everything pending in one write; what did not reach the file stays pending.
    void WritePending();
    // Keeps the beginning of a line that `written` bytes of pending_ cut short.
    void KeepCut(std::size_t written);
    std::string LeftoverName(std::chrono::system_clock::time_point moment, int attempt) const {
        return UnsavedName(fileName_, moment, attempt);
    }
    // Writes `lines` to a new file in `directory` ("" for the current one), its path to `path`;
    // false when no name was free. A file it could not finish is removed before the failure.
    bool WriteLeftover(const std::string& directory, const std::string& lines,
                       std::chrono::system_clock::time_point moment, std::string& path) const;
    void UpdateLists(const WirelessEvent& event, std::string line);

    Clock clock_;
    std::string fileName_;
    LocalStamp stamp_;
    EventLogFile file_;
    std::string pending_;
    // The part of a line cut short that reached the file lastFile_: the rest in front of
    // pending_ belongs right after it there, and anywhere else the line is written whole.
    std::string cutHead_;
    // The file last written and where our bytes in it end: while the name still leads there and
    // nothing else was written since, the file ends as we left it. Unknown at start, so that a
    // line an earlier run (or anyone) left cut short is ended before this run's first line.
    std::optional<EventLogFile::State> lastFile_;
    WirelessEvent event_;
};

}  // namespace vestrel
