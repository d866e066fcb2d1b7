// The program's icon for its window, made from its picture at the sizes a window manager asks
// for. Main thread, after the application object exists.
#pragma once

#include <QIcon>

namespace vestrel {

// The picture drawn at 16, 24, 32 and 48 pixels. Qt offers a window manager every size an icon
// has; an icon that only knows its picture is drawn at up to 128 pixels, which Qt's raster
// engine fills on a pool of worker threads (started at the window's creation and kept for half a
// minute). At these sizes it fills on the main thread.
QIcon ProgramIcon();

}  // namespace vestrel
