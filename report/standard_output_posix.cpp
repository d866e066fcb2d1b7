#include <iostream>

#include "report/standard_output.h"

namespace vestrel::report {

// Byte streams already.
void UseBinaryStandardOutput() {}

// A terminal shows the bytes in the locale's encoding, which the messages are in.
StandardError::StandardError() : stream_(std::cerr.rdbuf()) {}

StandardError::~StandardError() = default;

}  // namespace vestrel::report
