#include "app/stall_file.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/notice.h"
#include "monitor/event_line.h"
#include "monitor/roaming_tracker.h"
#include "syslog/syslog_message.h"

namespace vestrel {

namespace {

std::string Events(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " event" : " events");
}

}  // namespace

StallFile::StallFile(std::string fileName) : fileName_(std::move(fileName)) {
    stamp_.ReadUserFormats();
}

bool StallFile::Begin(std::chrono::system_clock::time_point moment) {
    if (begun_) return file_.IsOpen();
    begun_ = true;
    const std::pair<const char*, std::optional<std::string>> places[] = {
        {"beside it: ", fileName_.substr(0, EventLogFile::NameStart(fileName_))},
        {"state directory: ", EventLogFile::UserStateDirectory()},
    };
    std::string failures;
    for (const auto& [where, directory] : places) {
        if (!failures.empty()) failures += "; ";
        failures += where;
        if (!directory) {
            failures += "none could be made";
            continue;
        }
        bool created = false;
        try {
            // Another stall or end within the same second takes the next name.
            for (int attempt = 0; attempt < 10 && !created; ++attempt) {
                path_ = EventLogFile::InDirectory(
                    *directory, RoamingTracker::UnsavedName(fileName_, moment, attempt));
                created = file_.CreateNew(path_);
            }
        } catch (const EInOutError& failure) {
            failures += failure.what();
            continue;
        }
        if (!created) {
            failures += "no free name";
            continue;
        }
        path_ = EventLogFile::Absolute(path_);
        std::string notice =
            "Vestrel: the window has not answered for 2 s (its display does not respond); events "
            "go to ";
        notice += path_;
        notice += " until it does.";
        Notice(notice);
        return true;
    }
    // This stall has no file: its events are counted as lost.
    path_.clear();
    std::string notice =
        "Vestrel: the window has not answered for 2 s (its display does not respond), and no file "
        "takes its events (";
    notice += failures;
    notice += "); they are lost until it answers.";
    Notice(notice);
    return false;
}

void StallFile::Take(std::string_view datagram,
                     std::chrono::system_clock::time_point arrival) noexcept {
    try {
        // What the window's handler reads of a datagram: its first bytes, as the intake keeps.
        if (!ParseEventLine(datagram.substr(0, TSysLogMessage::kMaxRawText), event_)) return;
        if (!Begin(arrival)) {
            ++lost_;
            return;
        }
        std::string line = ComposeEventLine(stamp_.Format(arrival), event_);
        line.append("\r\n");
        file_.Write(line);
        ++saved_;
    } catch (const std::exception&) {
        ++lost_;
    }
}

void StallFile::Resumed() noexcept {
    try {
        file_.CloseQuietly();
        if (saved_ > 0 || lost_ > 0) {
            std::string notice = "Vestrel: the window answers again; ";
            if (saved_ > 0) notice += Events(saved_) + " went to " + path_ + " meanwhile";
            if (saved_ > 0 && lost_ > 0) notice += ", ";
            if (lost_ > 0) notice += Events(lost_) + " could not be written";
            Notice(notice + ".");
        }
    } catch (const std::exception&) {
        // Out of memory for the notice: the file has its lines all the same.
    }
    begun_ = false;
    path_.clear();
    saved_ = 0;
    lost_ = 0;
}

int StallFile::EndWhileStuck(std::string_view pending,
                             std::chrono::system_clock::time_point arrival) noexcept {
    try {
        // The delivery the window holds came right after the last line of the event file and
        // before every datagram taken since: it goes to the end of the event file, which the
        // window, stuck outside its deliveries, does not hold open; where the file refuses, to
        // this stall's file.
        if (ParseEventLine(pending.substr(0, TSysLogMessage::kMaxRawText), event_)) {
            std::string line = ComposeEventLine(stamp_.Format(arrival), event_);
            line.append("\r\n");
            bool written = false;
            try {
                EventLogFile file;
                file.Open(fileName_);
                file.Write(line);
                file.Close();
                written = true;
            } catch (const EInOutError&) {
            }
            if (!written) Take(pending, arrival);
        }
        file_.CloseQuietly();
        std::string notice =
            "Vestrel: the window does not answer (its display does not respond); the program "
            "ends without it";
        if (saved_ > 0) notice += ", and " + Events(saved_) + " taken meanwhile are in " + path_;
        if (lost_ > 0) notice += ", and " + Events(lost_) + " could not be written";
        Notice(notice + ".");
    } catch (const std::exception&) {
    }
    return lost_ == 0 ? 0 : 1;
}

}  // namespace vestrel
