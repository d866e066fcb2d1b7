/*
 * Lays out legends and time axes, drawing them through Svg, and works out axis steps and heat
 * colours. A caller asks LegendHeight for the room a legend needs and then lets DrawLegend fill
 * it, so the two must wrap alike.
 */
#include "report/svg.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace vestrel::report::page {

// Width and wrapping rule repeat those of DrawLegend; change both together. Three labels of 10
// characters take 108 each, so at width 300 the third wraps and the height is 40.
double LegendHeight(const std::vector<LegendEntry>& entries, double width) {
    double x = 0;
    int rows = entries.empty() ? 0 : 1;
    for (const LegendEntry& e : entries) {
        const double w =
            22 + static_cast<double>(CodePoints(Shorten(e.text, 64))) * kCharWidth + 18;
        // The test for x > 0 keeps an entry wider than the picture from leaving an empty row
        // before it.
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows * 20.0;
}
void DrawLegend(Svg& svg, const std::vector<LegendEntry>& entries, double left, double top,
                double width) {
    double x = 0;
    double y = top;
    for (const LegendEntry& e : entries) {
        const std::string shown = Shorten(e.text, 64);
        const double w = 22 + static_cast<double>(CodePoints(shown)) * kCharWidth + 18;
        if (x > 0 && x + w > width) {
            x = 0;
            y += 20;
        }
        svg.Rect(left + x, y + 3, 14, 12, e.colour);
        // Label gets the whole text and shortens it to the same 64 characters, so the tooltip can
        // show the rest.
        svg.Label(left + x + 20, y + 13, e.text, 64, "start");
        x += w;
    }
}

// Rounds max / ticks up to 1, 2, 5 or 10 times a power of ten, and never below 1: 230 over 5 ticks
// is 46, so the step is 50.
double NiceStep(double max, int ticks) {
    if (max <= 0) return 1;
    const double raw = max / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return std::max(1.0, m * power);
    }
    return std::max(1.0, 10 * power);
}

void TimeAxis(Svg& svg, LocalSeconds from, LocalSeconds to, double left, double width, double top,
              double gridTop) {
    static constexpr std::int64_t kSteps[] = {
        1,    5,     10,    30,    60,    300,    600,    900,     1800,    3600,
        7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200, 4838400};
    // At least 1, so that equal ends do not divide by zero below.
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (const std::int64_t s : kSteps) {
        // The first step that goes into the span at most 8 times wins: a day takes 10800, three
        // hours.
        if (span / s <= 8) {
            step = s;
            break;
        }
    }
    while (span / step > 8) step *= 2;
    svg.Line(left, top, left + width, top, "axis");
    std::string previousDate;
    // Starts at the first multiple of the step not before `from`: 08:09:06 with hourly steps
    // starts at 09:00:00.
    for (LocalSeconds t = (from + step - 1) / step * step; t <= to; t += step) {
        const double x = left + static_cast<double>(t - from) / static_cast<double>(span) * width;
        svg.Line(x, gridTop, x, top + 4, "grid");
        const std::string when = When(t);
        const std::string date = when.substr(0, 10);
        if (step >= 86400) {
            svg.Text(x, top + 16, date, "middle", "class=\"tick\"");
            continue;
        }
        svg.Text(x, top + 16, step < 60 ? when.substr(11) : when.substr(11, 5), "middle",
                 "class=\"tick\"");
        if (date != previousDate) svg.Text(x, top + 30, date, "middle", "class=\"tick\"");
        previousDate = date;
    }
}

std::string HeatColour(double t) {
    // Mixes one colour channel linearly; t = 0.5 gives #7890b3. Outside 0 to 1 a channel could
    // leave its two hex digits.
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(0xe8, 0x08), mix(0xf0, 0x30),
                  mix(0xfa, 0x6b));
    return text;
}

}  // namespace vestrel::report::page
