// Whether an instance's reverb state is sound: every stored value finite and
// every ring position inside its ring. Shared by the tests and the fuzz target.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace safety {

template <std::size_t N>
bool finiteArray(const double (&values)[N]) {
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Empty when the state is sound; otherwise names the first fault found.
inline std::string stateFault(const quorvane::Engine& e) {
    const double scalars[] = {e.derez,       e.derezPrev,   e.derezPosition, e.lastInputL,
                              e.lastInputR,  e.derezAccumL, e.derezAccumR,   e.earlyOutL,
                              e.earlyOutR,   e.filteredL,   e.filteredR,     e.histNewestL,
                              e.histNewestR, e.histMiddleL, e.histMiddleR,   e.histOldestL,
                              e.histOldestR, e.feedbackMagnitude};
    if (!finiteArray(scalars)) return "a clock, accumulator, filter or history value";
    // 0 until the first processing call, then within the clamp.
    if (!(e.derez == 0.0 || (e.derez >= 0.0005 && e.derez <= 1.0))) return "derez out of range";
    if (!finiteArray(e.predelayL) || !finiteArray(e.predelayR)) return "a predelay ring";
    for (const quorvane::GridSlot& s : e.grid.slots) {
        if (!std::isfinite(s.earlyL) || !std::isfinite(s.earlyR)) return "an early network";
    }
    for (const quorvane::GridSlot& s : e.grid.slots) {
        if (!std::isfinite(s.mainL) || !std::isfinite(s.mainR)) return "a main network";
    }
    if (!finiteArray(e.firL) || !finiteArray(e.firR)) return "a lowpass ring";
    if (!finiteArray(e.feedbackL) || !finiteArray(e.feedbackR) ||
        !finiteArray(e.prevFeedbackL) || !finiteArray(e.prevFeedbackR) ||
        !finiteArray(e.mainInL) || !finiteArray(e.mainInR) || !finiteArray(e.mainTapL) ||
        !finiteArray(e.mainTapR))
        return "a feedback vector";
    if (e.predelayPos < 0 || e.predelayPos > quorvane::maxPredelaySteps)
        return "predelayPos " + std::to_string(e.predelayPos);
    // The lowpass position moves down after its write and is brought back at the next one.
    if (e.firPos < -1 || e.firPos > quorvane::firRingSize - 1)
        return "firPos " + std::to_string(e.firPos);
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        for (const std::int32_t pos : {e.gridPosL[cell], e.gridPosR[cell]}) {
            if (pos < 0 || pos > quorvane::ringSize[cell] - 1)
                return "grid position " + std::to_string(pos) + " of cell " + std::to_string(cell);
        }
    }
    return "";
}

}  // namespace safety
