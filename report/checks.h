// What --fail-on looks for in the figures, and the lines it prints, in the form that monitoring
// checks print them ("VESTREL CRITICAL - 1 point flagged: AP-3-07 28 % trouble"): one line for
// each check that found something, its count first and then what it found (at most kListed,
// "and N more" after them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/figures.h"

namespace vestrel::report {

enum class Check : unsigned char { Flagged, Sticky, Outage, Devices };

struct CheckName {
    std::string_view name;  // as --fail-on takes it
    Check check;
};
inline constexpr CheckName kCheckNames[] = {
    {"flagged", Check::Flagged},
    {"sticky", Check::Sticky},
    {"outage", Check::Outage},
    {"devices", Check::Devices},
};

inline constexpr std::size_t kListed = 10;

// The points flagged far above the site (PointFigures::flagged), by name.
std::vector<std::size_t> FlaggedPoints(const Figures& f);

// One line per check of `checks` that found something, in the order of `checks`; none when all
// is well.
std::vector<std::string> Findings(const Figures& f, const std::vector<Check>& checks);

}  // namespace vestrel::report
