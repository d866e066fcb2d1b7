#include "report/standard_output.h"

namespace vestrel::report {

// Byte streams already.
void UseBinaryStandardOutput() {}

}  // namespace vestrel::report
