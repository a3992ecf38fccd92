// The drawing module: the decay curves drawn with Cairo into a PNG or SVG
// surface, streamed out through the writer quorvane-render gives (a staged
// file, so that a failed drawing leaves nothing behind). The module's one
// exported symbol is its entry (plot_interface.h).
#include "analysis/plot_interface.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace render {
namespace {

constexpr double lowestDb = -80.0;  // the bottom of the level axis
constexpr std::size_t pointsPerCurve = 1000;  // about one per pixel of the time axis
constexpr double marginLeft = 70, marginRight = 230, marginTop = 50, marginBottom = 55;

struct Colour {
    double r, g, b;
};
// One per octave band, low to high, told apart in print and by most colour-blind eyes.
constexpr Colour bandColours[] = {{0.40, 0.00, 0.05}, {0.84, 0.19, 0.12}, {0.99, 0.55, 0.24},
                                  {0.60, 0.60, 0.10}, {0.10, 0.60, 0.45}, {0.13, 0.40, 0.75},
                                  {0.42, 0.24, 0.60}};
constexpr Colour broadbandColour = {0.0, 0.0, 0.0};
constexpr Colour envelopeColour = {0.82, 0.82, 0.82};

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

struct Writer {
    QuorvanePlotWriter write;
    void* closure;
};

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    const Writer* writer = static_cast<const Writer*>(closure);
    return writer->write(writer->closure, data, length) ? CAIRO_STATUS_SUCCESS
                                                        : CAIRO_STATUS_WRITE_ERROR;
}

// Maps seconds and dB onto the drawing's frame.
struct Frame {
    double seconds;  // the time axis' end
    double x(double t) const { return marginLeft + t / seconds * (plotWidth - marginLeft - marginRight); }
    double y(double db) const {
        return marginTop + std::clamp(db, lowestDb, 0.0) / lowestDb *
                               (plotHeight - marginTop - marginBottom);
    }
};

// A tick step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks.
double niceStep(double span, int ticks) {
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power) return m * power;
    }
    return 10.0 * power;
}

// Where the broadband curve has fallen to the axis' bottom, with room after it.
double timeShown(const ImpulseAnalysis& a) {
    const double length = static_cast<double>(a.frames) / a.sampleRate;
    const auto& curve = a.broadband.curveDb;
    const auto bottom = std::find_if(curve.begin(), curve.end(),
                                     [](float db) { return db <= lowestDb; });
    const double fallen = a.firstArrivalSeconds +
                          static_cast<double>(bottom - curve.begin()) * a.curveStep;
    return std::max(0.05, std::min(length, 1.15 * fallen));
}

// Curve points to step over so that each curve has about pointsPerCurve in view.
std::size_t strideFor(const Frame& f, const ImpulseAnalysis& a) {
    const auto inView = static_cast<std::size_t>(f.seconds / a.curveStep);
    return std::max<std::size_t>(1, inView / pointsPerCurve);
}

void setColour(cairo_t* c, const Colour& colour) {
    cairo_set_source_rgb(c, colour.r, colour.g, colour.b);
}

void drawAxes(cairo_t* c, const Frame& f, const std::string& title) {
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_paint(c);
    cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, 13);
    cairo_set_line_width(c, 1);
    char label[32];
    const double step = niceStep(f.seconds, 10);
    for (double t = 0; t <= f.seconds + 1e-9; t += step) {
        cairo_set_source_rgb(c, 0.9, 0.9, 0.9);
        cairo_move_to(c, f.x(t), f.y(0));
        cairo_line_to(c, f.x(t), f.y(lowestDb));
        cairo_stroke(c);
        cairo_set_source_rgb(c, 0.2, 0.2, 0.2);
        std::snprintf(label, sizeof label, "%g", std::round(t / step) * step);
        cairo_move_to(c, f.x(t) - 8, f.y(lowestDb) + 18);
        cairo_show_text(c, label);
    }
    for (double db = 0; db >= lowestDb; db -= 10) {
        cairo_set_source_rgb(c, 0.9, 0.9, 0.9);
        cairo_move_to(c, f.x(0), f.y(db));
        cairo_line_to(c, f.x(f.seconds), f.y(db));
        cairo_stroke(c);
        cairo_set_source_rgb(c, 0.2, 0.2, 0.2);
        std::snprintf(label, sizeof label, "%g", db);
        cairo_move_to(c, f.x(0) - 36, f.y(db) + 4);
        cairo_show_text(c, label);
    }
    cairo_move_to(c, f.x(f.seconds / 2) - 30, plotHeight - 14);
    cairo_show_text(c, "time (s)");
    cairo_save(c);
    cairo_move_to(c, 20, f.y(lowestDb / 2) + 60);
    cairo_rotate(c, -M_PI / 2);
    cairo_show_text(c, "level (dB of the energy from the first arrival)");
    cairo_restore(c);
    cairo_set_font_size(c, 16);
    cairo_move_to(c, marginLeft, 30);
    cairo_show_text(c, title.c_str());
}

// The waveform's envelope as a grey area, its peak at 0 dB.
void drawEnvelope(cairo_t* c, const Frame& f, const ImpulseAnalysis& a) {
    const float peak = *std::max_element(a.envelopeDb.begin(), a.envelopeDb.end());
    setColour(c, envelopeColour);
    cairo_move_to(c, f.x(0), f.y(lowestDb));
    const std::size_t stride = strideFor(f, a);
    for (std::size_t i = 0; i < a.envelopeDb.size(); i += stride) {
        const double t = static_cast<double>(i) * a.curveStep;
        if (t > f.seconds) break;
        // The loudest of the stretch, so that no peak is lost between points.
        const auto end = a.envelopeDb.begin() + std::min(a.envelopeDb.size(), i + stride);
        cairo_line_to(c, f.x(t), f.y(*std::max_element(a.envelopeDb.begin() + i, end) - peak));
    }
    cairo_line_to(c, f.x(std::min(f.seconds, a.envelopeDb.size() * a.curveStep)), f.y(lowestDb));
    cairo_close_path(c);
    cairo_fill(c);
}

void drawBand(cairo_t* c, const Frame& f, const ImpulseAnalysis& a, const BandDecay& band,
              const Colour& colour, double width, int row) {
    setColour(c, colour);
    cairo_set_line_width(c, width);
    bool started = false;
    const std::size_t stride = strideFor(f, a);
    for (std::size_t i = 0; i < band.curveDb.size(); i += stride) {
        const double t = a.firstArrivalSeconds + static_cast<double>(i) * a.curveStep;
        if (t > f.seconds || band.curveDb[i] < lowestDb - 1) break;
        if (started) {
            cairo_line_to(c, f.x(t), f.y(band.curveDb[i]));
        } else {
            cairo_move_to(c, f.x(t), f.y(band.curveDb[i]));
            started = true;
        }
    }
    cairo_stroke(c);

    // The fitted line over the stretch it was fitted to, dashed.
    const DecayFit* fit = band.t60();
    if (fit) {
        const double dash[] = {6.0, 4.0};
        cairo_set_dash(c, dash, 2, 0);
        cairo_set_line_width(c, 1.5);
        const double t0 = fit->fromSeconds, t1 = fit->toSeconds;
        cairo_move_to(c, f.x(a.firstArrivalSeconds + t0),
                      f.y(fit->interceptDb + fit->slopeDbPerSecond * t0));
        cairo_line_to(c, f.x(a.firstArrivalSeconds + t1),
                      f.y(fit->interceptDb + fit->slopeDbPerSecond * t1));
        cairo_stroke(c);
        cairo_set_dash(c, nullptr, 0, 0);
    }

    // Its line in the legend.
    const double x = plotWidth - marginRight + 20, y = marginTop + 10 + row * 24;
    cairo_set_line_width(c, width);
    cairo_move_to(c, x, y);
    cairo_line_to(c, x + 26, y);
    cairo_stroke(c);
    char text[64];
    if (fit) {
        std::snprintf(text, sizeof text, "%s  T60 %.2f s", band.name.c_str(), fit->t60);
    } else {
        std::snprintf(text, sizeof text, "%s  T60 -", band.name.c_str());
    }
    cairo_set_source_rgb(c, 0.1, 0.1, 0.1);
    cairo_set_font_size(c, 13);
    cairo_move_to(c, x + 34, y + 4);
    cairo_show_text(c, text);
}

void draw(cairo_t* c, const ImpulseAnalysis& a, const std::string& title) {
    const Frame f{timeShown(a)};
    drawAxes(c, f, title);
    drawEnvelope(c, f, a);
    int row = 0;
    for (std::size_t b = 0; b < a.bands.size(); ++b) {
        drawBand(c, f, a, a.bands[b], bandColours[b % std::size(bandColours)], 1.5, row++);
    }
    drawBand(c, f, a, a.broadband, broadbandColour, 2.5, row++);
    cairo_set_font_size(c, 12);
    cairo_set_source_rgb(c, 0.3, 0.3, 0.3);
    const double x = plotWidth - marginRight + 20;
    double y = marginTop + 10 + row * 24 + 10;
    for (const char* line : {"dashed: the fit the T60 is", "taken from (T30, else T20)",
                             "grey: the waveform's peak", "level, 0 dB at its peak"}) {
        cairo_move_to(c, x, y);
        cairo_show_text(c, line);
        y += 17;
    }
}

// The drawing, or the reason it failed: Cairo's own words for its status.
std::string drawInto(const ImpulseAnalysis& analysis, const std::string& title, PlotFormat format,
                     Writer& writer) {
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        format == PlotFormat::svg
            ? cairo_svg_surface_create_for_stream(writeOut, &writer, plotWidth, plotHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, plotHeight));
    {
        std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
        draw(context.get(), analysis, title);
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            return cairo_status_to_string(cairo_status(context.get()));
        }
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == PlotFormat::png) {
        status = cairo_surface_write_to_png_stream(surface.get(), writeOut, &writer);
    } else {
        cairo_surface_finish(surface.get());  // an SVG surface writes its document here
        status = cairo_surface_status(surface.get());
    }
    return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace
}  // namespace render

extern "C" __attribute__((visibility("default"))) bool QUORVANE_PLOT_ENTRY(
    const render::ImpulseAnalysis* analysis, const char* title, render::PlotFormat format,
    QuorvanePlotWriter write, void* closure, char* reason, std::size_t reasonSize) {
    // Nothing may leave a C entry as an exception.
    std::string failure;
    try {
        render::Writer writer{write, closure};
        failure = render::drawInto(*analysis, title, format, writer);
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
