// A realistic event log file for the report's page test, its screenshot and its benchmark: a site
// of eleven access points (an office floor, a canteen, a warehouse and its yard) and clients of
// three kinds (laptops that stay, phones that wander, warehouse scanners that roam all day), with
// roams (half of them logged by the new point first, the old one timing the client out after),
// ping-pongs, drops and their causes, and one sick point (AP-Office-3) that drops clients for weak
// signal far more often than the rest. The lines are made by Vestrel's own parser and line
// composer from MikroTik-style messages, so they are what the program writes. Deterministic for a
// seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "report/stamp.h"

namespace vestrel::testing {

enum class SampleStamps {
    Russian,       // 22.12.2026 8:09:06 (Windows, Russian regional settings)
    UnitedStates,  // 12/22/2026 8:09:06 AM
    Iso,           // 2026-12-22 08:09:06
};

struct SampleOptions {
    std::size_t clients = 120;
    int days = 2;
    // With a number of lines, days are added until the file holds that many, and it ends there.
    std::size_t lines = 0;
    SampleStamps stamps = SampleStamps::Russian;
    // 0: the eleven points above; more: a campus of that many points in buildings of 14 (the
    // sick point is still the fifth).
    std::size_t points = 0;
    // On the first day, a guest that fails the key exchange 40 times at AP-Canteen, and
    // AP-Meeting switched off at 10:15, its 12 clients dropped within a second.
    bool incidents = false;
    std::uint64_t seed = 7;
    report::LocalSeconds start = report::FromCivil(2026, 12, 21);
};

// Writes the file (replacing one that exists); returns the number of lines written. Throws
// std::runtime_error when the file cannot be written.
std::size_t WriteSampleLog(const std::string& path, const SampleOptions& options = {});

}  // namespace vestrel::testing
