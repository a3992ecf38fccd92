// The measured decay drawn with Cairo: each band's Schroeder curve in dB
// against time, its fitted slope, its T60 in the legend, and the waveform's
// envelope behind them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "analysis.h"

namespace render {

enum class PlotFormat { png, svg };

// The drawing's size: pixels for PNG, points for SVG.
inline constexpr int plotWidth = 1200;
inline constexpr int plotHeight = 700;

// By the file's extension, .png or .svg in any case; none for another.
std::optional<PlotFormat> plotFormatFor(const std::filesystem::path& path);

// Written whole or not at all. Throws Failure.
void drawDecayPlot(const ImpulseAnalysis& analysis, const std::string& title,
                   const std::filesystem::path& path);

}  // namespace render
