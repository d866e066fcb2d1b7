// What both programs' windows decide alike, apart from the toolkit: which list each pane shows,
// where the window opens, and which pane takes the focus when the window is activated. Pure
// functions; nothing here throws.
#pragma once

#include <optional>

#include "app/form_layout.h"
#include "monitor/roaming_tracker.h"

namespace vestrel {

// The tracker's list that a pane of the layout shows.
TextList& ListOf(RoamingTracker& tracker, layout::ListId list);

struct Point {
    int left, top;
};

// Where the window's outer rectangle (frame included) goes to stand centred over `desktop`, the
// rectangle that spans all monitors: quotients toward zero, never left of or above the desktop.
Point CentredOrigin(const layout::Rect& desktop, int outerWidth, int outerHeight);

// The pane (an index into layout::kPanes) that is to take the focus when the window becomes
// active while `focused` holds it (none: the focus is elsewhere or nowhere), where `last` is the
// pane that held the focus when the window last lost it (none before the first activation).
// Nothing when the focus stays where it is.
std::optional<int> PaneToFocusOnActivation(std::optional<int> focused, std::optional<int> last);

}  // namespace vestrel
