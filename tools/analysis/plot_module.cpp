// The drawing module: the measured decay drawn with Cairo (plot_charts.cpp)
// into a PNG or SVG surface and handed to the writer quorvane-render gives (a
// staged file, so that a failed drawing leaves nothing behind). Cairo's SVG
// surface writes every glyph as an outline, which no reader can select or
// search, so for SVG the text is kept aside and written into the document as
// text elements. The module's one exported symbol is its entry
// (plot_interface.h).
#include "analysis/plot_interface.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "analysis/plot_canvas.h"

namespace render {
namespace {

constexpr const char* fontFamily = "sans-serif";

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Text as XML holds it: a file name may carry any of these.
std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string hex(const Colour& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(colour.r * 255 + 0.5),
                  int(colour.g * 255 + 0.5), int(colour.b * 255 + 0.5));
    return text;
}

// The drawing into `bytes`, or the reason it failed: Cairo's own words for its status.
std::string drawInto(const ImpulseAnalysis* analyses, std::size_t count, const std::string& title,
                     PlotFormat format, std::string& bytes) {
    const bool svg = format == PlotFormat::svg;
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        svg ? cairo_svg_surface_create_for_stream(appendTo, &bytes, plotWidth, plotHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, plotHeight));
    std::string text;
    {
        std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
        Canvas canvas(context.get(), svg);
        drawPlot(canvas, analyses, count, title);
        text = canvas.svgText();
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            return cairo_status_to_string(cairo_status(context.get()));
        }
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (svg) {
        cairo_surface_finish(surface.get());  // an SVG surface writes its document here
        status = cairo_surface_status(surface.get());
        const std::size_t end = bytes.rfind("</svg>");
        if (status == CAIRO_STATUS_SUCCESS && end == std::string::npos) return "no SVG document came out";
        if (status == CAIRO_STATUS_SUCCESS) bytes.insert(end, text);
    } else {
        status = cairo_surface_write_to_png_stream(surface.get(), appendTo, &bytes);
    }
    return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace

void Canvas::text(double x, double y, const std::string& line, double size, const Colour& colour,
                  Align align, bool upright) {
    if (keep) {
        const char* anchor = align == Align::left ? "start" : align == Align::centre ? "middle" : "end";
        char head[256];
        std::snprintf(head, sizeof head,
                      "<text x=\"%.1f\" y=\"%.1f\" font-family=\"%s\" font-size=\"%.1f\" "
                      "fill=\"%s\" text-anchor=\"%s\"",
                      x, y, fontFamily, size, hex(colour).c_str(), anchor);
        svg += head;
        if (upright) svg += " transform=\"rotate(-90 " + std::to_string(x) + " " + std::to_string(y) + ")\"";
        svg += ">" + escaped(line) + "</text>\n";
        return;
    }
    cairo_save(c);
    cairo_select_font_face(c, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, size);
    this->colour(colour);
    cairo_translate(c, x, y);
    if (upright) cairo_rotate(c, -M_PI / 2);
    cairo_text_extents_t extents;
    cairo_text_extents(c, line.c_str(), &extents);
    const double shift = align == Align::left ? 0.0 : align == Align::centre ? extents.x_advance / 2
                                                                              : extents.x_advance;
    cairo_move_to(c, -shift, 0);
    cairo_show_text(c, line.c_str());
    cairo_restore(c);
}

}  // namespace render

extern "C" __attribute__((visibility("default"))) bool QUORVANE_PLOT_ENTRY(
    const render::ImpulseAnalysis* analyses, std::size_t count, const char* title,
    render::PlotFormat format, QuorvanePlotWriter write, void* closure, char* reason,
    std::size_t reasonSize) {
    // Nothing may leave a C entry as an exception.
    std::string failure;
    try {
        std::string bytes;
        failure = render::drawInto(analyses, count, title, format, bytes);
        if (failure.empty() &&
            !write(closure, reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<unsigned int>(bytes.size()))) {
            failure = "the drawing could not be written";
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The text's fonts come through fontconfig, whose caches live until told
    // otherwise; one drawing per run, so they go with it.
    cairo_debug_reset_static_data();
    FcFini();
    if (failure.empty()) return true;
    if (reasonSize > 0) std::snprintf(reason, reasonSize, "%s", failure.c_str());
    return false;
}
