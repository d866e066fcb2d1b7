// Standard error of the Windows program, never waited for: the text is handed to the notice
// layer's writer (app/notice_win32.cpp), which writes it when standard error takes it; text that
// finds the writer's queue full is dropped and counted. Nothing happens when the program has no
// standard error (started from Explorer). Windows only; any thread; never throws.
#pragma once

#include <string_view>

namespace vestrel {

// Writes `text` as it is (its line ends are CR LF already) to standard error, if there is one.
void ToStandardErrorWithoutWaiting(std::string_view text) noexcept;

}  // namespace vestrel
