/*
 * Turns "#RRGGBB" strings into numbers for two kinds of question. FromHex checks the text and
 * undoes the sRGB curve, so everything after it works on linear light. For legibility, Luminance
 * weighs the three channels, Contrast compares two luminances and TextOn picks black or white from
 * that. For telling colours apart, DeltaE sends both colours through Simulate and ToLab and
 * measures their distance with DeltaE76. No state is kept between calls; bad text ends in an
 * exception from FromHex, which the string-taking functions let through.
 */
#include "report/colour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vestrel::report::colour {
namespace {

// The sRGB curve is a straight line near black and a power above it. Byte 10 is 0.0392 and takes
// the line, giving about 0.003; byte 11 is 0.0431 and takes the power; byte 255 gives 1.
double Linear(int byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Returns -1 for a character that is no hex digit, which FromHex must test before it combines two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado et al. 2009, severity 1.0, on linear RGB.
constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{{{1.255528, -0.076749, -0.178779},
                              {-0.078411, 0.930809, 0.147602},
                              {0.004733, 0.691367, 0.303900}}};

}  // namespace

const char* VisionName(Vision v) {
    switch (v) {
        case Vision::Normal:
            return "normal vision";
        case Vision::Protanopia:
            return "protanopia";
        case Vision::Deuteranopia:
            return "deuteranopia";
        case Vision::Tritanopia:
            return "tritanopia";
    }
    return "";
}

Rgb FromHex(std::string_view hex) {
    // The length is settled first, so the loop below can index up to hex[6] unchecked.
    if (hex.size() != 7 || hex[0] != '#') {
        throw std::invalid_argument("not a #RRGGBB colour: " + std::string(hex));
    }
    int v[3];
    for (int i = 0; i < 3; ++i) {
        // Channel i has its digits at 1 + 2i and 2 + 2i: green, i = 1, is read from hex[3] and
        // hex[4].
        const int hi = HexDigit(hex[1 + 2 * i]);
        const int lo = HexDigit(hex[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            throw std::invalid_argument("not a #RRGGBB colour: " + std::string(hex));
        v[i] = hi * 16 + lo;
    }
    return {Linear(v[0]), Linear(v[1]), Linear(v[2])};
}

double Luminance(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

double Contrast(std::string_view a, std::string_view b) {
    const double x = Luminance(FromHex(a)) + 0.05;
    const double y = Luminance(FromHex(b)) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

std::string_view TextOn(std::string_view fill) {
    // Equal contrasts go to black.
    return Contrast(fill, "#000000") >= Contrast(fill, "#FFFFFF") ? "#000000" : "#FFFFFF";
}

Rgb Simulate(const Rgb& c, Vision v) {
    const Matrix* m = nullptr;
    switch (v) {
        case Vision::Normal:
            return c;
        case Vision::Protanopia:
            m = &kProtanopia;
            break;
        case Vision::Deuteranopia:
            m = &kDeuteranopia;
            break;
        case Vision::Tritanopia:
            m = &kTritanopia;
            break;
    }
    const std::array<double, 3> in{c.r, c.g, c.b};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int j = 0; j < 3; ++j) s += (*m)[i][j] * in[j];
        // The matrices have negative terms and rows that can pass 1, so a sum may leave the range:
        // pure green seen with protanopia gives red 1.052583, held to 1, and pure blue gives
        // -0.204868, held to 0.
        out[i] = std::clamp(s, 0.0, 1.0);
    }
    return {out[0], out[1], out[2]};
}

Lab ToLab(const Rgb& c) {
    // X and Z are divided by the D65 white's own values, which are the sums of their rows, so
    // white comes out as 1, 1, 1 and hence as L 100 with a and b at 0.
    const double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
    const auto f = [](double t) {
        // Very dark values take a straight line instead of the cube root, which is infinitely
        // steep at 0. Black gives 16/116, so L is exactly the 0 that the formula below needs.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE76(const Lab& x, const Lab& y) {
    return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

double DeltaE(std::string_view a, std::string_view b, Vision v) {
    return DeltaE76(ToLab(Simulate(FromHex(a), v)), ToLab(Simulate(FromHex(b), v)));
}

}  // namespace vestrel::report::colour
