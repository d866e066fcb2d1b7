/*
 * Puts standard output in binary mode, so LF stays LF.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "report/standard_output.h"

namespace vestrel::report {

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace vestrel::report
