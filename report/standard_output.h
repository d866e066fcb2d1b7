// Standard output as bytes: the report is UTF-8 with LF line ends, and on Windows the C library
// would otherwise turn each LF into CR LF.
#pragma once

namespace vestrel::report {

void UseBinaryStandardOutput();

}  // namespace vestrel::report
