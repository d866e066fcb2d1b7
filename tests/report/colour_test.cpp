// Colour a colour-blind reader can trust: the causes' colours, greys included, stay apart under
// simulated protanopia, deuteranopia and tritanopia (Machado et al. 2009 at full severity, CIE76
// differences in CIELAB), and every text the page writes has 4.5:1 against what it is written on,
// the roam matrix's numbers on every shade of its cells included.
#include "report/colour.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "report/causes.h"
#include "report/page_assets.h"
#include "report/svg.h"

namespace vestrel::report {
namespace {

using colour::Vision;

// The review that found the old palette wanting measured these; the same method must find them.
TEST(ColourCheck, SimulationReproducesTheReviewsFigures) {
    struct Case {
        const char* a;
        const char* b;
        Vision vision;
        double deltaE;
    };
    const Case cases[] = {
        {"#D55E00", "#E69F00", Vision::Deuteranopia, 18.3},  // old weak signal, key timeout
        {"#CC79A7", "#6E7781", Vision::Deuteranopia, 13.7},  // old key failed, "other" grey
        {"#C9CED4", "#E4E7EB", Vision::Normal, 9.1},         // the two old greys
        {"#000000", "#FFFFFF", Vision::Tritanopia, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b + " " + colour::VisionName(c.vision));
        EXPECT_NEAR(colour::DeltaE(c.a, c.b, c.vision), c.deltaE, 0.1);
    }
    EXPECT_NEAR(colour::Contrast("#000000", "#FFFFFF"), 21.0, 1e-9);
    EXPECT_NEAR(colour::Contrast("#767676", "#ffffff"), 4.54, 0.01);
    EXPECT_THROW(colour::FromHex("#12345"), std::invalid_argument);
}

TEST(ColourCheck, CausesStayApartForEveryReader) {
    struct Named {
        std::string name;
        std::string colour;
    };
    std::vector<Named> causes;
    for (const KnownCause& c : KnownCauses()) {
        causes.push_back({std::string(c.gloss), std::string(c.colour)});
    }
    causes.push_back({"no note", std::string(kNoCauseColour)});
    causes.push_back({"a note the table does not know", std::string(kOtherCauseColour)});
    ASSERT_EQ(causes.size(), 10u);
    for (const Vision v : colour::kVisions) {
        double least = 1e9;
        std::string closest;
        for (std::size_t i = 0; i < causes.size(); ++i) {
            for (std::size_t j = i + 1; j < causes.size(); ++j) {
                const double d = colour::DeltaE(causes[i].colour, causes[j].colour, v);
                EXPECT_GE(d, 20.0) << causes[i].name << " and " << causes[j].name << " under "
                                   << colour::VisionName(v);
                if (d < least) {
                    least = d;
                    closest = causes[i].name + " / " + causes[j].name;
                }
            }
        }
        std::printf("least CIE76 difference under %s: %.1f (%s)\n", colour::VisionName(v), least,
                    closest.c_str());
    }
}

std::string SixDigits(std::string hex) {
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex.size() == 4) hex = {'#', hex[1], hex[1], hex[2], hex[2], hex[3], hex[3]};
    return hex;
}

TEST(ColourCheck, EveryTextReadsOnItsBackground) {
    double least = 100;
    std::set<std::string> declared;
    for (std::size_t i = 0; i < page::kTextColourCount; ++i) {
        const page::TextOn& t = page::kTextColours[i];
        const double c = colour::Contrast(t.text, t.background);
        EXPECT_GE(c, 4.5) << t.text << " on " << t.background << ": " << t.where;
        least = std::min(least, c);
        declared.insert(SixDigits(t.text));
        declared.insert(SixDigits(t.background));
    }
    for (std::size_t i = 0; i < page::kLineColourCount; ++i) {
        declared.insert(SixDigits(page::kLineColours[i]));
    }
    // The style sheet uses no colour that the table above does not account for.
    const std::string style = page::kStyle;
    const std::regex hex("#[0-9a-fA-F]{6}\\b|#[0-9a-fA-F]{3}\\b");
    std::size_t seen = 0;
    for (auto it = std::sregex_iterator(style.begin(), style.end(), hex);
         it != std::sregex_iterator(); ++it, ++seen) {
        EXPECT_TRUE(declared.count(SixDigits(it->str()))) << it->str() << " in the style sheet";
    }
    EXPECT_GT(seen, 10u);

    // The roam matrix's numbers, black or white by the cell, on every shade a cell can take.
    for (int k = 0; k <= 1000; ++k) {
        const std::string cell = page::HeatColour(0.12 + 0.88 * k / 1000.0);
        const double c = colour::Contrast(colour::TextOn(cell), cell);
        EXPECT_GE(c, 4.5) << cell;
        least = std::min(least, c);
    }
    std::printf("least text contrast on the page: %.2f:1\n", least);
}

}  // namespace
}  // namespace vestrel::report
