/*
 * Lets the destructor release a still open file without throwing.
 */
#include "monitor/event_log_file.h"

namespace vestrel {

EventLogFile::~EventLogFile() { CloseQuietly(); }

}  // namespace vestrel
