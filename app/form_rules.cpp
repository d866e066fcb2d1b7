#include "app/form_rules.h"

#include <algorithm>

namespace vestrel {

TextList& ListOf(RoamingTracker& tracker, layout::ListId list) {
    switch (list) {
        case layout::ListId::EventLog:
            return tracker.EventLog;
        case layout::ListId::PointNames:
            return tracker.PointNames;
        case layout::ListId::ConnectedClients:
            return tracker.ConnectedClients;
        case layout::ListId::KnownClients:
            return tracker.KnownClients;
        case layout::ListId::ClientPoints:
            return tracker.ClientPoints;
    }
    return tracker.EventLog;  // not reached: every ListId is named above
}

Point CentredOrigin(const layout::Rect& desktop, int outerWidth, int outerHeight) {
    return {desktop.left + std::max(0, (desktop.width - outerWidth) / 2),
            desktop.top + std::max(0, (desktop.height - outerHeight) / 2)};
}

std::optional<int> PaneToFocusOnActivation(std::optional<int> focused, std::optional<int> last) {
    // A pane that holds the focus keeps it. Otherwise, as in a dialog, the pane the user left
    // gets it back after a minimise or a switch to another window; at the first activation the
    // first pane in tab order, the event log, takes it.
    if (focused) return std::nullopt;
    if (last) return last;
    return 0;
}

}  // namespace vestrel
