// One band's decay from its energy: the noise floor and truncation point by
// Lundeby's method, the Schroeder curve with its late part made up, the EDT,
// T20 and T30 fits with the range each needs, and the band's straightness.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/analysis.h"

namespace render {

// `energy` is the band's energy (both channels' squares summed) frame by frame
// from the first arrival; `band` comes with its name, centre and width set.
// `step` is the frames between the curve's stored points.
void measureDecay(BandDecay& band, const std::vector<double>& energy, double rate,
                  std::size_t step);

}  // namespace render
