// The page's colours as numbers: relative luminance and contrast as WCAG 2 defines them, the
// text colour that reads best on a fill, and what a colour-blind reader sees (Machado, Oliveira and
// Fernandes 2009, full severity) in CIELAB, with CIE76's colour difference. Pure functions.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vestrel::report::colour {

struct Rgb {
    double r = 0, g = 0, b = 0;  // linear sRGB, 0 to 1
};
struct Lab {
    double l = 0, a = 0, b = 0;
};

enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };
inline constexpr std::array<Vision, 4> kVisions{Vision::Normal, Vision::Protanopia,
                                                Vision::Deuteranopia, Vision::Tritanopia};
const char* VisionName(Vision v);

// "#RRGGBB" (either case) as linear sRGB; throws std::invalid_argument for anything else.
Rgb FromHex(std::string_view hex);
double Luminance(const Rgb& c);
// (L1 + 0.05) / (L2 + 0.05), the lighter over the darker: 1 to 21.
double Contrast(std::string_view a, std::string_view b);
// Black or white, whichever has the more contrast on `fill`: at least 4.58:1 on any fill.
std::string_view TextOn(std::string_view fill);

Rgb Simulate(const Rgb& c, Vision v);
Lab ToLab(const Rgb& c);  // D65
double DeltaE76(const Lab& x, const Lab& y);
// The CIE76 difference of two colours as `v` sees them.
double DeltaE(std::string_view a, std::string_view b, Vision v);

}  // namespace vestrel::report::colour
