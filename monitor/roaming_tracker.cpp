#include "monitor/roaming_tracker.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "monitor/event_line.h"

namespace vestrel {

RoamingTracker::RoamingTracker(Clock clock, std::string fileName)
    : clock_(std::move(clock)), fileName_(std::move(fileName)) {
    stamp_.ReadUserFormats();
}

void RoamingTracker::HandleMessage(std::string_view rawText) { HandleMessage(rawText, clock_()); }

void RoamingTracker::HandleMessage(std::string_view rawText,
                                   std::chrono::system_clock::time_point arrival) {
    WirelessEvent& event = event_;  // reused, so that its texts keep their storage
    if (!ParseEventLine(rawText, event)) return;

    std::string line = ComposeEventLine(stamp_.Format(arrival), event);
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
        // Still refused: the lines stay pending, and the caller decides.
    }
    return pending_.empty();
}

void RoamingTracker::WritePending() {
    file_.Open(fileName_);
    const std::optional<EventLogFile::State> now = file_.Identify();
    // The name still leads to the file last written, and it ends where our bytes ended (a FIFO
    // or device has no size to compare): it ends as we left it.
    const bool asLeft = now && lastFile_ && now->SameFile(*lastFile_) &&
                        (!now->regular || now->size == lastFile_->size);
    std::uint64_t end = now ? now->size : 0;
    std::size_t ending = 0;
    if (!asLeft) {
        lastFile_.reset();
        // The cut line's beginning is not right before this end (the file was moved away, or
        // changed behind us): the line is written whole here, from its stamp, and the old file
        // keeps its cut line.
        if (!cutHead_.empty()) {
            pending_.insert(0, cutHead_);
            cutHead_.clear();
        }
        // Our first line stands on a line of its own, whatever ended the file before.
        if (const auto last = file_.LastByte(); last && *last != '\n') {
            const std::string_view lineEnd = *last == '\r' ? "\n" : "\r\n";
            try {
                file_.Write(lineEnd);
            } catch (const EInOutError&) {
                file_.CloseQuietly();  // lastFile_ unknown: the end is looked at again next time
                throw;
            }
            ending = lineEnd.size();
        }
    }
    try {
        file_.Write(pending_);
    } catch (const EInOutError&) {
        const std::size_t written = file_.BytesWritten() - ending;
        KeepCut(written);
        if (now) {
            lastFile_ = *now;
            lastFile_->size = end + ending + written;
        }
        pending_.erase(0, written);
        file_.CloseQuietly();  // the write failure is the one to report
        throw;
    }
    if (now) {
        lastFile_ = *now;
        lastFile_->size = end + ending + pending_.size();
    }
    cutHead_.clear();
    pending_.clear();
    file_.Close();
}

void RoamingTracker::KeepCut(std::size_t written) {
    if (written == 0) return;  // the cut, if any, is where it was
    const std::string_view part(pending_.data(), written);
    const std::size_t lineEnd = part.rfind('\n');
    if (lineEnd == part.size() - 1) {
        cutHead_.clear();  // cut between two lines: nothing to continue
    } else if (lineEnd != std::string_view::npos) {
        cutHead_.assign(part.substr(lineEnd + 1));
    } else {
        cutHead_.append(part);  // a cut line cut once more
    }
}

std::string RoamingTracker::UnsavedName(const std::string& fileName,
                                        std::chrono::system_clock::time_point moment, int attempt) {
    // "Mikrotik.txt" gives "Mikrotik.unsaved-<moment>.txt": the same kind of file, beside it.
    const std::string file = fileName.substr(EventLogFile::NameStart(fileName));
    const std::size_t dot = file.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string name = file.substr(0, hasExtension ? dot : file.size()) + ".unsaved-" +
                       LocalStamp::Compact(moment);
    if (attempt > 0) {
        name.push_back('-');
        name.append(std::to_string(attempt + 1));
    }
    return hasExtension ? name + file.substr(dot) : name;
}

bool RoamingTracker::WriteLeftover(const std::string& directory, const std::string& lines,
                                   std::chrono::system_clock::time_point moment,
                                   std::string& path) const {
    // Another end within the same second (a second instance, a restart) takes the next name.
    constexpr int kNames = 10;
    EventLogFile file;
    for (int attempt = 0; attempt < kNames; ++attempt) {
        const std::string name = LeftoverName(moment, attempt);
        path = EventLogFile::InDirectory(directory, name);
        if (!file.CreateNew(path)) continue;
        try {
            file.Write(lines);
            file.Close();
        } catch (const EInOutError&) {
            file.CloseQuietly();
            EventLogFile::RemoveQuietly(path);  // half a rescue would only double lines later
            throw;
        }
        return true;
    }
    return false;
}

RoamingTracker::Leftover RoamingTracker::FinishPending() noexcept {
    Leftover result;
    if (pending_.empty()) return result;
    try {
        WritePending();  // one more try of the file itself
        return result;
    } catch (const EInOutError& failure) {
        result.fileFailure = failure.what();
    } catch (...) {
        // Out of memory: the places below are tried all the same.
    }
    try {
        // Whole lines, from each one's stamp: the cut line's beginning stays where it was.
        const std::string lines = cutHead_ + pending_;
        result.lines = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        const auto moment = clock_();

        std::vector<std::pair<Leftover::Place, std::optional<std::string>>> places;
        places.emplace_back(Leftover::Place::Beside,
                            fileName_.substr(0, EventLogFile::NameStart(fileName_)));
        places.emplace_back(Leftover::Place::StateDirectory, EventLogFile::UserStateDirectory());
        // Why each place refused, for the notice: "beside it: Disk full; state directory: ...".
        std::string failures;
        for (const auto& [place, directory] : places) {
            const char* where =
                place == Leftover::Place::Beside ? "beside it: " : "state directory: ";
            if (!failures.empty()) failures += "; ";
            failures += where;
            if (!directory) {
                failures += "none could be made";
                continue;
            }
            std::string path;
            try {
                if (!WriteLeftover(*directory, lines, moment, path)) {
                    failures += "no free name";
                    continue;
                }
            } catch (const EInOutError& failure) {
                failures += failure.what();
                continue;
            }
            // The lines are saved from here on: nothing below may report them lost.
            cutHead_.clear();
            pending_.clear();
            result.place = place;
            result.failure.clear();
            result.path = path;
            try {
                result.path = EventLogFile::Absolute(path);
            } catch (const std::exception&) {
                // Out of memory: the notice gives the path as it was made.
            }
            return result;
        }
        result.failure = failures;
    } catch (const std::exception& failure) {
        result.failure = failure.what();
    }
    result.place = Leftover::Place::Lost;
    return result;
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
