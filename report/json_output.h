// The figures as JSON (UTF-8): lines, skipped, events, first, last, clients, points (name,
// connects, disconnects, causes, peak), roams (from, to, count) and ping_pong.
#pragma once

#include <string>

#include "report/figures.h"

namespace vestrel::report {

std::string FiguresJson(const Figures& figures);

}  // namespace vestrel::report
