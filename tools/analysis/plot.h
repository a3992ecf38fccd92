// The measured decay drawn: the decay times against frequency beside each
// band's Schroeder curve, its fits, floor and truncation point; several
// responses (--compare) drawn together.
// The drawing itself is Cairo's, in a module of its own (plot_module.cpp, behind
// the interface in plot_interface.h) that the
// tool loads only for --plot: the other runs, most of them, start without the
// twenty or so libraries Cairo and fontconfig bring.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/plot_interface.h"
#include "render/staged_file.h"

namespace render {

// By the file's extension, .png or .svg in any case; none for another.
std::optional<PlotFormat> plotFormatFor(const std::filesystem::path& path);

// Where the tool looks for the drawing module, in order.
std::vector<std::filesystem::path> plotModulePlaces();

// Loads the drawing module, once per run: called while setting up when --plot
// is given, so that a missing module is reported before anything is rendered.
// Throws Failure.
void loadPlotModule();

// Drawn into a file staged in `written`, to be put in place with the run's
// others. Loads the module if that has not been done. Throws Failure.
void drawDecayPlot(const std::vector<ImpulseAnalysis>& analyses, const std::string& title,
                   const std::filesystem::path& path, StagedFiles& written);

}  // namespace render
