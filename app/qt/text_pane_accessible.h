// What screen readers see of a text pane: read-only multi-line text with a caret and one
// selection, read from the pane's own lines.
#pragma once

namespace vestrel {

// Lets Qt's accessibility find the interface of every TTextPane; installing it again is harmless.
void InstallTextPaneAccessible();

}  // namespace vestrel
