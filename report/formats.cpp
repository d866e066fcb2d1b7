/*
 * Keeps the table of formats and picks the entry for a file by running each sniff over its first
 * lines; ShareRead lends a line reader the shape of such a sniff.
 */
#include "report/formats.h"

#include <array>

namespace vestrel::report {

std::span<const Format> Formats() {
    // An entry's position is the index SniffFormat returns, and the first one is the fallback.
    static const std::array<Format, 9> formats{
        {kVestrelFormat, kRsyslogFormat, kRsyslogIsoFormat, kSyslogNgFormat, kJournaldFormat,
         kJournaldIsoFormat, kKiwiFormat, kRouterosLogFormat, kDatagramFormat}};
    return formats;
}

std::size_t SniffFormat(std::span<const std::string> firstLines) {
    std::size_t best = 0;
    int bestScore = 0;
    const auto formats = Formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const int score = formats[i].sniff(firstLines);
        // Strictly greater, so a tie keeps the earlier entry.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

int ShareRead(std::span<const std::string> lines, bool (*read)(std::string_view, Observation&)) {
    if (lines.empty()) return 0;
    Observation scratch;
    std::size_t taken = 0;
    for (const std::string& line : lines) taken += read(line, scratch);
    // Rounded down: 15 of 16 lines give 93.
    return static_cast<int>(taken * 100 / lines.size());
}

}  // namespace vestrel::report
