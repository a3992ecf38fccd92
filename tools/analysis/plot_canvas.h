// What the drawing module draws on: a Cairo context for the lines and areas,
// and the text, which Cairo's SVG surface would only write as glyph outlines,
// kept as SVG text elements to be put into the document (plot_module.cpp).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>

#include "analysis/analysis.h"

namespace render {

struct Colour {
    double r, g, b;
};

enum class Align { left, centre, right };

class Canvas {
public:
    // `keepText`: the text is kept as SVG elements instead of drawn by Cairo.
    Canvas(cairo_t* context, bool keepText) : c(context), keep(keepText) {}
    cairo_t* cairo() const { return c; }
    void colour(const Colour& colour) const { cairo_set_source_rgb(c, colour.r, colour.g, colour.b); }
    // A line of text whose baseline starts, centres or ends at (x, y); `upright`
    // turns it a quarter to read upwards.
    void text(double x, double y, const std::string& text, double size, const Colour& colour,
              Align align = Align::left, bool upright = false);
    // The kept text, as SVG elements in the document's own units.
    const std::string& svgText() const { return svg; }

private:
    cairo_t* c;
    bool keep;
    std::string svg;
};

// The whole drawing of the `count` responses from `analyses`.
void drawPlot(Canvas& canvas, const ImpulseAnalysis* analyses, std::size_t count,
              const std::string& title);

}  // namespace render
