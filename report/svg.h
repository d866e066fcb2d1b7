// The SVG primitives the page's pictures are drawn with: a picture's frame, rectangles, texts
// and labels cut short with their whole text as a tooltip, lines; legends, a value axis's step,
// the time axis, the heat colours. Every text is escaped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "report/page_text.h"
#include "report/stamp.h"
#include "report/text.h"

namespace vestrel::report::page {

constexpr double kCharWidth = 6.8;  // of the 12 px labels, for laying out legends

class Svg {
public:
    Svg(std::string& out, const std::string& id, double width, double height,
        const std::string& label)
        : out_(out) {
        out_ += "<svg class=\"chart\" id=\"" + id +
                "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(width) + "\" height=\"" +
                Fixed(height) + "\" viewBox=\"0 0 " + Fixed(width) + " " + Fixed(height) +
                "\" role=\"img\" aria-label=\"" + Html(label) + "\">\n";
    }
    ~Svg() { out_ += "</svg>\n"; }
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    void Rect(double x, double y, double w, double h, const std::string& fill,
              const std::string& tip = {}, const char* cls = nullptr) {
        out_ += "<rect";
        if (cls) out_ += " class=\"" + std::string(cls) + "\"";
        out_ += " x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" width=\"" +
                Fixed(std::max(w, 0.0)) + "\" height=\"" + Fixed(std::max(h, 0.0)) + "\" fill=\"" +
                fill + "\"";
        if (tip.empty()) {
            out_ += "/>\n";
        } else {
            out_ += "><title>" + Html(tip) + "</title></rect>\n";
        }
    }
    void Text(double x, double y, const std::string& text, const char* anchor = "start",
              const std::string& attributes = {}) {
        out_ += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + anchor +
                "\"" + (attributes.empty() ? "" : " " + attributes) + ">" + Html(text) +
                "</text>\n";
    }
    // A label that may be cut short, with the whole text as its tooltip.
    void Label(double x, double y, const std::string& text, std::size_t chars = 28,
               const char* anchor = "end", const std::string& attributes = {}) {
        const std::string shown = Shorten(text, chars);
        out_ += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + anchor +
                "\"" + (attributes.empty() ? "" : " " + attributes) + ">";
        if (shown != text) out_ += "<title>" + Html(text) + "</title>";
        out_ += Html(shown) + "</text>\n";
    }
    void Line(double x1, double y1, double x2, double y2, const char* cls) {
        out_ += "<line class=\"" + std::string(cls) + "\" x1=\"" + Fixed(x1) + "\" y1=\"" +
                Fixed(y1) + "\" x2=\"" + Fixed(x2) + "\" y2=\"" + Fixed(y2) + "\"/>\n";
    }
    void Raw(const std::string& markup) { out_ += markup; }

private:
    std::string& out_;
};

struct LegendEntry {
    std::string text;
    std::string colour;
};
// Legend entries laid out in rows across the picture: the height they take, and drawing them.
double LegendHeight(const std::vector<LegendEntry>& entries, double width);
void DrawLegend(Svg& svg, const std::vector<LegendEntry>& entries, double left, double top,
                double width);

// A round step for a value axis up to `max` with at most about `ticks` ticks.
double NiceStep(double max, int ticks);

// The time axis under a picture: ticks at round times between `from` and `to`, each labelled
// with its time, and with its date where the date changes.
void TimeAxis(Svg& svg, LocalSeconds from, LocalSeconds to, double left, double width, double top,
              double gridTop);

// White to deep blue; `t` from 0 to 1.
std::string HeatColour(double t);

}  // namespace vestrel::report::page
