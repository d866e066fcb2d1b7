/*
 * Composes the closing notices about late data and hands them to Notice. Each text builder returns
 * an empty string when there is nothing to tell, and its reporting partner then stays silent.
 * StopReceiverAndFlush reports the waiting datagrams first, then the lines left over after the
 * tracker's last attempt.
 */
#include "app/leftover_notice.h"

#include "app/notice.h"

namespace vestrel {

std::string LeftoverNotice(const std::string& fileName, const RoamingTracker::Leftover& leftover) {
    using Place = RoamingTracker::Leftover::Place;
    if (leftover.place == Place::None) return {};
    const std::string count =
        std::to_string(leftover.lines) + (leftover.lines == 1 ? " line" : " lines");
    // Common start of all three outcomes; one line in a.txt gives "Vestrel: a.txt refused 1 line
    // to the end".
    std::string refused = "Vestrel: " + fileName + " refused " + count + " to the end";
    // Without a known reason the parentheses go too, so no empty "()" appears.
    if (!leftover.fileFailure.empty()) refused += " (" + leftover.fileFailure + ")";
    switch (leftover.place) {
        case Place::Beside:
            return refused + "; " + (leftover.lines == 1 ? "it is" : "they are") + " in " +
                   leftover.path + ".";
        case Place::StateDirectory:
            return refused + ", and so did its directory; " +
                   (leftover.lines == 1 ? "it is" : "they are") + " in " + leftover.path + ".";
        // Lost breaks out to the return below, which gives leftover.failure instead of a path;
        // None has already returned above.
        case Place::Lost:
        case Place::None:
            break;
    }
    return refused + ", and so did its directory and the state directory (" + leftover.failure +
           "); " + (leftover.lines == 1 ? "it is" : "they are") + " lost.";
}

void ReportLeftover(const std::string& fileName, const RoamingTracker::Leftover& leftover) {
    const std::string notice = LeftoverNotice(fileName, leftover);
    if (notice.empty()) return;
    Notice(notice);
}

std::string WaitingAtEndNotice(std::size_t datagrams) {
    if (datagrams == 0) return {};
    // Noun, verb and pronoun all change for one, hence a whole separate sentence.
    if (datagrams == 1) {
        return "Vestrel: 1 datagram was waiting in the socket at the end; it was handled before "
               "the program ended.";
    }
    return "Vestrel: " + std::to_string(datagrams) +
           " datagrams were waiting in the socket at the end; they were handled before the "
           "program ended.";
}

void ReportWaitingAtEnd(std::size_t datagrams) {
    const std::string notice = WaitingAtEndNotice(datagrams);
    if (!notice.empty()) Notice(notice);
}

}  // namespace vestrel
