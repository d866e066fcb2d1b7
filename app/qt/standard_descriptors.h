// Descriptors 0, 1 and 2 that the program was started without (`vestrel 2>&-`, a service
// manager that closes them): the first files the program opens would take their numbers, and the
// X connection as descriptor 2 would receive the notices meant for standard error. Each one that
// is closed is opened on /dev/null. The Windows program has no such numbers to lose: its files
// are handles, never taken for its standard streams.
#pragma once

namespace vestrel {

// Call first in main, before anything is opened. Never throws.
void OpenMissingStandardDescriptors() noexcept;

}  // namespace vestrel
