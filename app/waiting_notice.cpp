/*
 * Turns a datagram count into one finished sentence, kept apart from the step that sends it to the
 * notices.
 */
#include "app/waiting_notice.h"

#include "app/notice.h"

namespace vestrel {

std::string WaitingAtEndNotice(std::size_t datagrams) {
    if (datagrams == 0) return {};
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
    // A count of 0 comes back as an empty string, so no notice goes out then.
    if (!notice.empty()) Notice(notice);
}

}  // namespace vestrel
