// The drawing's charts: on the left the decay times against frequency (T60
// solid, EDT dashed), on the right one panel per band with its Schroeder
// curve down to the truncation point, the floor beyond it, the fitted lines
// over their stretches and the -5, -25 and -35 dB levels the fits start and
// end at. Several responses share every chart, one colour each.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "analysis/plot_canvas.h"
#include "analysis/plot_interface.h"

namespace render {
namespace {

// One per response, told apart in print and by most colour-blind eyes (Okabe and Ito).
constexpr Colour responseColours[] = {{0.00, 0.45, 0.70}, {0.84, 0.37, 0.00}, {0.00, 0.62, 0.45},
                                      {0.80, 0.47, 0.65}, {0.90, 0.62, 0.00}, {0.34, 0.71, 0.91},
                                      {0.00, 0.00, 0.00}};
constexpr Colour ink = {0.10, 0.10, 0.10};
constexpr Colour muted = {0.40, 0.40, 0.40};
constexpr Colour grid = {0.90, 0.90, 0.90};
constexpr Colour levelLine = {0.65, 0.65, 0.65};
constexpr double evaluationLevels[] = {-5.0, -25.0, -35.0};  // where T20 and T30 start and end
constexpr double fewestDb = -60.0;  // the level axis shows at least this far down
// However low a floor or curve goes, the level axis ends here; Panel::y draws deeper values on the
// bottom edge.
constexpr double deepestDb = -160.0;
constexpr int panelColumns = 4;
constexpr double titleSize = 16, labelSize = 11, smallSize = 9.5;

struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// The index wraps round the table, so an eighth response takes the first colour again.
const Colour& colourOf(std::size_t response) {
    return responseColours[response % std::size(responseColours)];
}

// The pattern must take exactly one double. Text longer than 95 characters is cut, not overrun.
std::string format(const char* pattern, double value) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A decay time as the legends give it: to the hundredth, or the thousandth below a second.
std::string secondsText(const DecayFit& fit) {
    return format(fit.t60 < 1.0 ? "%.3f s" : "%.2f s", fit.t60);
}

// A tick step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks.
double niceStep(double span, int ticks) {
    // The span must be above zero, since its logarithm is taken next; the callers pass spans with
    // a lower limit. For a span of 2.2 and 6 ticks, raw is 0.367 and power 0.1, so 1 and 2 are too
    // small and the step is 0.5.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power) return m * power;
    }
    // Raw is between 5 and 10 times the power here, so the step goes up to the next power: 0.07
    // gives 0.1.
    return 10.0 * power;
}

// Uses the colour, width and dash pattern the context holds at the time, so callers set those
// first. The stroke also empties the path.
void line(cairo_t* c, double x0, double y0, double x1, double y1) {
    cairo_move_to(c, x0, y0);
    cairo_line_to(c, x1, y1);
    cairo_stroke(c);
}

void dashes(cairo_t* c, double on, double off) {
    const double pattern[] = {on, off};
    // A pattern of no entries is Cairo's way to a solid line, so `on` of 0 turns dashing off.
    cairo_set_dash(c, pattern, on > 0 ? 2 : 0, 0);
}

// Every band in the order the panels show them: broadband first.
std::vector<const BandDecay*> bandsOf(const ImpulseAnalysis& a) {
    // The pointers lead into `a` itself and hold only while it lives and its bands stay in place.
    // Row 0 is the broadband and row i + 1 is bands[i]; drawPanel picks bands by this number.
    std::vector<const BandDecay*> rows = {&a.broadband};
    for (const BandDecay& band : a.bands) rows.push_back(&band);
    return rows;
}

// The scales all panels share: time from the first arrival, level down to
// below the deepest floor.
struct Scales {
    // The least time span, so that Panel::x never divides by zero when no band has a curve.
    double seconds = 0.05;
    double lowestDb = fewestDb;
};

Scales scalesOf(const ImpulseAnalysis* analyses, std::size_t count) {
    Scales s;
    double deepest = 0.0;
    for (std::size_t r = 0; r < count; ++r) {
        for (const BandDecay* band : bandsOf(analyses[r])) {
            // The test for an empty curve also guards the call of back() below.
            if (band->aboveNyquist || band->curveDb.empty()) continue;
            s.seconds = std::max(s.seconds, band->truncationSeconds);
            // A floor that is not finite says nothing about the depth needed, and minus infinity
            // would push the axis to its limit.
            if (std::isfinite(band->floorDb)) deepest = std::min(deepest, band->floorDb);
            // A Schroeder curve only falls, so its last value is its lowest.
            deepest = std::min(deepest, double(band->curveDb.back()));
        }
    }
    // The margin leaves room to the right of the latest truncation point for the dotted floor.
    s.seconds *= 1.08;
    // Goes at least 10 dB below the deepest value, then down to a multiple of 20: -63 gives -73
    // and so -80, while -47 gives -60. The limits are multiples of 20 too, so the last grid line
    // falls on the panel's bottom edge.
    s.lowestDb = std::clamp(20.0 * std::floor((deepest - 10.0) / 20.0), deepestDb, fewestDb);
    return s;
}

// ---- the decay times against frequency ----

struct TimeChart {
    Box box;
    double topSeconds;
    std::size_t bandCount;
    // Each band sits in the middle of an equal share of the width: with 8 bands in a box from 80
    // to 400, band 0 is at 100 and band 1 at 140.
    double x(std::size_t band) const { return box.left + (band + 0.5) * box.width() / bandCount; }
    double y(double seconds) const { return box.bottom - seconds / topSeconds * box.height(); }
};

void drawTimeAxes(Canvas& canvas, const TimeChart& chart, const ImpulseAnalysis& first) {
    cairo_t* c = canvas.cairo();
    cairo_set_line_width(c, 1);
    // drawTimeChart made topSeconds a whole number of steps, at most six, so the same step comes
    // out here and the last tick lies on the top edge.
    const double step = niceStep(chart.topSeconds, 6);
    // Adding the step up gathers rounding errors; the small allowance keeps the top tick from
    // being lost to them.
    for (double t = 0; t <= chart.topSeconds + 1e-9; t += step) {
        canvas.colour(grid);
        line(c, chart.box.left, chart.y(t), chart.box.right, chart.y(t));
        canvas.text(chart.box.left - 6, chart.y(t) + 4, format("%g", std::round(t / step) * step),
                    labelSize, ink, Align::right);
    }
    for (std::size_t b = 0; b < first.bands.size(); ++b) {
        canvas.text(chart.x(b), chart.box.bottom + 16, first.bands[b].name, labelSize, ink, Align::centre);
    }
    canvas.colour(muted);
    cairo_rectangle(c, chart.box.left, chart.box.top, chart.box.width(), chart.box.height());
    cairo_stroke(c);
    canvas.text(chart.box.left - 40, (chart.box.top + chart.box.bottom) / 2, "decay time (s)",
                labelSize, ink, Align::centre, true);
    canvas.text(chart.box.left, chart.box.top - 10, "T60 (solid, filled) and EDT (dashed, open) per octave band",
                labelSize, ink);
}

// One response's figures as a line with a mark at each band; a refused figure
// breaks the line, a flagged band has a ! over its mark.
void drawTimeLine(Canvas& canvas, const TimeChart& chart, const ImpulseAnalysis& a,
                  const Colour& colour, bool early) {
    cairo_t* c = canvas.cairo();
    canvas.colour(colour);
    cairo_set_line_width(c, 1.8);
    dashes(c, early ? 5 : 0, 3);
    // Tells whether the previous band had a point to draw from. After a gap the next point is a
    // move, and a point between two gaps draws no line, only its mark below.
    bool drawing = false;
    for (std::size_t b = 0; b < a.bands.size(); ++b) {
        const BandDecay& band = a.bands[b];
        // The EDT's time is also held in its fit's t60 field, so both kinds of line read the same
        // field from here on.
        const DecayFit* fit = early ? (band.edt.measured ? &band.edt : nullptr) : band.t60();
        if (!fit || band.aboveNyquist) {
            drawing = false;
            continue;
        }
        const double y = chart.y(std::min(fit->t60, chart.topSeconds));
        drawing ? cairo_line_to(c, chart.x(b), y) : cairo_move_to(c, chart.x(b), y);
        drawing = true;
    }
    cairo_stroke(c);
    dashes(c, 0, 0);
    // The marks come in a second pass, after the line is stroked and dashing is off, so that they
    // cover the line and their rims are solid.
    for (std::size_t b = 0; b < a.bands.size(); ++b) {
        const BandDecay& band = a.bands[b];
        const DecayFit* fit = early ? (band.edt.measured ? &band.edt : nullptr) : band.t60();
        if (!fit || band.aboveNyquist) continue;
        const double y = chart.y(std::min(fit->t60, chart.topSeconds));
        // Canvas::text leaves a current point behind when it draws with Cairo, even after its
        // restore. Without a new sub-path, the arc after a "!" would be joined to it by a line.
        cairo_new_sub_path(c);
        cairo_arc(c, chart.x(b), y, 3.5, 0, 2 * M_PI);
        // An open mark is filled with white rather than left empty, which hides the line under it.
        // The fill keeps the path for the rim's stroke.
        early ? cairo_set_source_rgb(c, 1, 1, 1) : canvas.colour(colour);
        cairo_fill_preserve(c);
        canvas.colour(colour);
        cairo_stroke(c);
        // Only the T60 pass writes the flag, so it appears once per band and response.
        if (!early && !band.flags.empty()) canvas.text(chart.x(b), y - 8, "!", labelSize + 2, colour, Align::centre);
    }
}

double longestTime(const ImpulseAnalysis* analyses, std::size_t count) {
    // The lower limit keeps the axis and its step above zero when no response has a figure.
    double longest = 0.1;
    for (std::size_t r = 0; r < count; ++r) {
        for (const BandDecay& band : analyses[r].bands) {
            for (const DecayFit* fit : {band.t60(), band.edt.measured ? &band.edt : nullptr}) {
                if (fit) longest = std::max(longest, fit->t60);
            }
        }
    }
    return longest;
}

void drawTimeChart(Canvas& canvas, const Box& box, const ImpulseAnalysis* analyses, std::size_t count) {
    const double longest = longestTime(analyses, count);
    // A tenth of headroom, then up to a whole step: a longest time of 2.0 s gives 2.2, a step of
    // 0.5 and a top of 2.5 s.
    const double step = niceStep(longest * 1.1, 6);
    // Band positions and names come from the first response, so there must be at least one, and
    // all must have the same bands in the same order.
    const TimeChart chart{box, step * std::ceil(longest * 1.1 / step), analyses[0].bands.size()};
    drawTimeAxes(canvas, chart, analyses[0]);
    for (std::size_t r = 0; r < count; ++r) {
        // The EDT goes first so that the solid T60 line and its marks lie on top.
        drawTimeLine(canvas, chart, analyses[r], colourOf(r), true);
        drawTimeLine(canvas, chart, analyses[r], colourOf(r), false);
    }
}

// Under the chart: each response by its colour and name, and its broadband figures.
void drawResponseKey(Canvas& canvas, double x, double y, const ImpulseAnalysis* analyses,
                     std::size_t count) {
    cairo_t* c = canvas.cairo();
    for (std::size_t r = 0; r < count; ++r, y += 34) {
        const ImpulseAnalysis& a = analyses[r];
        canvas.colour(colourOf(r));
        cairo_set_line_width(c, 3);
        line(c, x, y - 4, x + 24, y - 4);
        canvas.text(x + 32, y, std::filesystem::path(a.source).filename().string(), labelSize, ink);
        const DecayFit* t60 = a.broadband.t60();
        std::string figures = "broadband: T60 " + (t60 ? secondsText(*t60) : std::string("-")) +
                              ", EDT " + (a.broadband.edt.measured ? secondsText(a.broadband.edt) : "-");
        if (a.clippedSamples > 0) figures += "; clipped: EDT reads long";
        canvas.text(x + 32, y + 14, figures, smallSize, muted);
    }
}

// ---- one panel per band ----

struct Panel {
    Box box;
    Scales scales;
    double x(double seconds) const { return box.left + seconds / scales.seconds * box.width(); }
    double y(double db) const {
        // Both numbers are negative or zero, so their ratio runs from 0 at the top to 1 at the
        // bottom: with a lowest level of -80, -20 dB lies a quarter of the way down. Levels
        // outside the range are drawn on the nearer edge.
        return box.top + std::clamp(db, scales.lowestDb, 0.0) / scales.lowestDb * box.height();
    }
};

void drawPanelAxes(Canvas& canvas, const Panel& p, const std::string& name, bool leftmost,
                   bool lowest) {
    cairo_t* c = canvas.cairo();
    cairo_set_line_width(c, 1);
    for (double db = 0; db >= p.scales.lowestDb - 1e-9; db -= 20) {
        canvas.colour(grid);
        line(c, p.box.left, p.y(db), p.box.right, p.y(db));
        if (leftmost) canvas.text(p.box.left - 4, p.y(db) + 3, format("%g", db), smallSize, ink, Align::right);
    }
    // Unlike the decay-time axis, this one need not end on a tick: 1.08 s gives a step of 0.5 and
    // ticks at 0, 0.5 and 1.
    const double step = niceStep(p.scales.seconds, 3);
    for (double t = 0; t <= p.scales.seconds + 1e-9; t += step) {
        canvas.colour(grid);
        line(c, p.x(t), p.box.top, p.x(t), p.box.bottom);
        if (lowest) canvas.text(p.x(t), p.box.bottom + 12, format("%g", std::round(t / step) * step), smallSize, ink, Align::centre);
    }
    // The levels the fits' stretches start and end at.
    canvas.colour(levelLine);
    dashes(c, 2, 2);
    for (double db : evaluationLevels) {
        line(c, p.box.left, p.y(db), p.box.right, p.y(db));
        canvas.text(p.box.right - 2, p.y(db) - 2, format("%g", db), smallSize - 1.5, muted, Align::right);
    }
    // The dash pattern stays in the context, and both the frame and drawCurve's first stroke count
    // on solid lines.
    dashes(c, 0, 0);
    canvas.colour(muted);
    cairo_rectangle(c, p.box.left, p.box.top, p.box.width(), p.box.height());
    cairo_stroke(c);
    canvas.text(p.box.left + 4, p.box.top - 5, name, labelSize, ink);
}

void drawFit(cairo_t* c, const Panel& p, const DecayFit& fit) {
    // drawCurve passes the EDT unchecked, so a refused fit is dropped here.
    if (!fit.measured) return;
    // Two points are enough for a straight line: an intercept of 0 and a slope of -60 dB/s from
    // 0.1 to 0.4 s run from -6 to -24 dB.
    line(c, p.x(fit.fromSeconds), p.y(fit.interceptDb + fit.slopeDbPerSecond * fit.fromSeconds),
         p.x(fit.toSeconds), p.y(fit.interceptDb + fit.slopeDbPerSecond * fit.toSeconds));
}

// The curve down to its truncation point (a dot), the floor from there on
// (dotted), and the T60's and EDT's lines over their stretches (dashed).
void drawCurve(Canvas& canvas, const Panel& p, const ImpulseAnalysis& a, const BandDecay& band,
               const Colour& colour) {
    cairo_t* c = canvas.cairo();
    canvas.colour(colour);
    cairo_set_line_width(c, 1.6);
    // Thins long curves to between 400 and 799 points; 1000 values give a stride of 2 and 500
    // points. The limit of 1 keeps the loop moving for short curves.
    const std::size_t stride = std::max<std::size_t>(1, band.curveDb.size() / 400);
    for (std::size_t i = 0; i < band.curveDb.size(); i += stride) {
        const double t = i * a.curveStep;
        i == 0 ? cairo_move_to(c, p.x(t), p.y(band.curveDb[i])) : cairo_line_to(c, p.x(t), p.y(band.curveDb[i]));
    }
    cairo_stroke(c);
    if (std::isfinite(band.floorDb)) {
        cairo_arc(c, p.x(band.truncationSeconds), p.y(band.floorDb), 3, 0, 2 * M_PI);
        cairo_fill(c);
        cairo_set_line_width(c, 1.2);
        dashes(c, 1, 2.5);
        line(c, p.x(band.truncationSeconds), p.y(band.floorDb), p.box.right, p.y(band.floorDb));
    }
    cairo_set_line_width(c, 1.1);
    // Half the brightness sets the fits off from the curve they lie on; black, the seventh colour,
    // stays black.
    canvas.colour({colour.r * 0.5, colour.g * 0.5, colour.b * 0.5});
    dashes(c, 5, 3);
    if (const DecayFit* t60 = band.t60()) drawFit(c, p, *t60);
    drawFit(c, p, band.edt);
    dashes(c, 0, 0);
}

// The panel's legend lines for one response: its decay time, and why a
// figure is refused or the band flagged.
std::vector<std::string> legendOf(const BandDecay& band) {
    if (band.aboveNyquist) return {"above Nyquist: not measured"};
    const DecayFit* t60 = band.t60();
    std::vector<std::string> lines;
    if (t60) {
        // Comparing addresses tells which fit t60() chose, so it has to return a pointer to the
        // band's own member and not to a copy.
        lines.push_back((t60 == &band.t30 ? "T30 " : "T20 ") + secondsText(*t60) +
                        (band.edt.measured ? ", EDT " + secondsText(band.edt) : ", EDT -"));
    }
    // When T20 stands in, this says why T30 is missing; with no decay time at all, the same reason
    // explains the missing T60.
    if (!band.t30.measured) lines.push_back((t60 ? "T30 -: " : "T60 -: ") + band.t30.brief);
    // A flag qualifies a decay time, so without one it is left out. Only the first flag is shown.
    if (!t60 || band.flags.empty()) return lines;
    lines.push_back("! " + band.flags.front().brief);
    return lines;
}

void drawPanel(Canvas& canvas, const Panel& p, const ImpulseAnalysis* analyses, std::size_t count,
               std::size_t row) {
    // Starts below the time labels, which sit 12 under the panel, and runs on through all
    // responses so that their lines do not overlap.
    double y = p.box.bottom + 26;
    for (std::size_t r = 0; r < count; ++r) {
        // The row counts in bandsOf order, so every response needs a band at this place.
        const BandDecay& band = *bandsOf(analyses[r])[row];
        if (!band.aboveNyquist) drawCurve(canvas, p, analyses[r], band, colourOf(r));
        for (const std::string& text : legendOf(band)) {
            canvas.text(p.box.left, y, text, smallSize, count > 1 ? colourOf(r) : ink);
            y += 12;
        }
    }
}

void drawPanels(Canvas& canvas, const Box& area, const ImpulseAnalysis* analyses, std::size_t count) {
    const Scales scales = scalesOf(analyses, count);
    const std::vector<const BandDecay*> rows = bandsOf(analyses[0]);
    // Rounds up, so a part-filled row still counts: 9 panels in 4 columns take 3 rows.
    const int panelRows = int((rows.size() + panelColumns - 1) / panelColumns);
    // The legend's height allows two lines of 12 for each response, besides the time labels.
    const double gap = 14, legend = 40 + 24.0 * count;
    const double width = (area.width() - gap * (panelColumns - 1)) / panelColumns;
    // The legend's space comes out of each row's share: 624 high with 3 rows and one response
    // gives 198.7 per row, less 64, so about 134.7 for the panel.
    const double height = (area.height() - (panelRows - 1) * gap) / panelRows - legend;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // This `line` hides the drawing function of that name inside the loop.
        const int column = int(i % panelColumns), line = int(i / panelColumns);
        const double left = area.left + column * (width + gap);
        const double top = area.top + line * (height + legend + gap);
        const Panel panel{{left, top, left + width, top + height}, scales};
        // Every panel gets its own time labels, because legends separate the rows; level labels
        // stand only at the first column.
        drawPanelAxes(canvas, panel, rows[i]->name, column == 0, true);
        drawPanel(canvas, panel, analyses, count, i);
    }
    canvas.text((area.left + area.right) / 2, area.bottom + 2,
                "time from the first arrival (s); level in dB of the energy from the first arrival",
                smallSize, ink, Align::centre);
}

}  // namespace

void drawPlot(Canvas& canvas, const ImpulseAnalysis* analyses, std::size_t count,
              const std::string& title) {
    cairo_t* c = canvas.cairo();
    // The background must come first, as it covers the whole surface; a new RGB24 image starts out
    // black.
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_paint(c);
    canvas.text(20, 28, title, titleSize, ink);
    drawTimeChart(canvas, {80, 80, 400, 400}, analyses, count);
    drawResponseKey(canvas, 40, 460, analyses, count);
    canvas.text(40, plotHeight - 58, "Curves: Schroeder decay, drawn down to the truncation point (dot),",
                smallSize, muted);
    canvas.text(40, plotHeight - 44, "the floor dotted beyond it; dashed: the T60's and the EDT's fits;",
                smallSize, muted);
    canvas.text(40, plotHeight - 30, "grey dashes: -5, -25, -35 dB, where T20 and T30 start and end.",
                smallSize, muted);
    canvas.text(40, plotHeight - 16, "! marks a band whose decay is not one straight line.", smallSize, muted);
    drawPanels(canvas, {460, 60, plotWidth - 20.0, plotHeight - 16.0}, analyses, count);
}

}  // namespace render
