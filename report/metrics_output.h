// The figures in Prometheus' text format, for node_exporter's textfile collector: per point (label
// `point`) its connects, disconnects, late disconnects, trouble, weak drops and band changes as
// counters, the median signal of its arrivals (where they carried one), and whether it is flagged;
// roams per pair (`from`, `to`); the sticky clients; the events read and the stamp of the last one
// (unix seconds, by the local zone's rules, report/zone.h). The counters count what the files hold,
// so they drop when the oldest file is rotated away, which Prometheus takes for a reset. No sample
// carries a timestamp: the collector refuses those.
#pragma once

#include <string>

#include "report/figures.h"

namespace vestrel::report {

std::string FiguresMetrics(const Figures& figures);

}  // namespace vestrel::report
