// The drawing module's interface, owned by the measurement it draws: the one
// entry of quorvane-plot.so, through which
// quorvane-render draws --plot without linking Cairo itself: the tool loads the
// module only when a plot is asked, so every other run starts without Cairo,
// fontconfig and the libraries they bring.
//
// Tool and module come from one build; they share these declarations and the
// layout of ImpulseAnalysis. The entry's name carries the number of this
// interface: change it whenever the entry or ImpulseAnalysis changes, so that
// a module from another build is refused rather than misread. It is spelled
// here alone: the module defines it by this macro, the tool looks it up by its
// text, and the build writes the module's export list from this line.
#pragma once

#include <cstddef>

#include "analysis/analysis.h"

#define QUORVANE_PLOT_ENTRY quorvane_plot_draw_2

namespace render {

enum class PlotFormat { png, svg };

// The drawing's size: pixels for PNG, points for SVG.
inline constexpr int plotWidth = 1200;
inline constexpr int plotHeight = 700;

}  // namespace render

extern "C" {

// Takes the drawing's bytes as they are made; false when they could not be
// written, which stops the drawing. The writer keeps its own account of why.
typedef bool (*QuorvanePlotWriter)(void* closure, const unsigned char* bytes, unsigned int length);

// Draws the `count` responses from `analyses` together, with `title`, as a PNG
// or an SVG document and hands it to `write` whole. True when it was drawn and handed over; false with a one-line
// reason in `reason` (at most reasonSize bytes, ending in a zero) otherwise.
typedef bool (*QuorvanePlotEntry)(const render::ImpulseAnalysis* analyses, std::size_t count,
                                  const char* title,
                                  render::PlotFormat format, QuorvanePlotWriter write,
                                  void* closure, char* reason, std::size_t reasonSize);

}  // extern "C"

#define QUORVANE_PLOT_TEXT(name) #name
#define QUORVANE_PLOT_NAME(name) QUORVANE_PLOT_TEXT(name)

namespace render {

inline constexpr const char* plotEntryName = QUORVANE_PLOT_NAME(QUORVANE_PLOT_ENTRY);

}  // namespace render
