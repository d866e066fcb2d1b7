// The figures as JSON (UTF-8): lines, skipped, events, first, last, clients, points (name,
// connects, disconnects, causes, peak, trouble), roams (from, to, count), ping_pong and problems
// (points by trouble per connect, pairs by ping-pongs, sticky clients).
#pragma once

#include <string>

#include "report/figures.h"

namespace vestrel::report {

std::string FiguresJson(const Figures& figures);

}  // namespace vestrel::report
