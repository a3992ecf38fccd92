// Helpers shared by the engine tests: a heap engine with known dither states,
// parameter sets, and a check that no state value has gone non-finite.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/engine.h"

namespace enginetest {

using quorvane::Engine;
using quorvane::Parameters;

// The engine is about 1.5 MB: always on the heap. Seeds as a new instance could draw them.
inline std::unique_ptr<Engine> makeEngine(std::uint32_t ditherL = 4294950000u,
                                          std::uint32_t ditherR = 4294960000u) {
    auto e = std::make_unique<Engine>();
    e->ditherL = ditherL;
    e->ditherR = ditherR;
    return e;
}

inline Parameters with(int index, float value, Parameters p = quorvane::defaultParameters) {
    float* slots[6] = {&p.regen, &p.derez, &p.filter, &p.earlyRF, &p.predlay, &p.dryWet};
    *slots[index] = value;
    return p;
}

inline bool finite(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Every value of the four networks' lines.
inline bool finite(const quorvane::Networks& grid) {
    for (const quorvane::GridSlot& s : grid.slots) {
        if (!std::isfinite(s.earlyL) || !std::isfinite(s.mainL) || !std::isfinite(s.earlyR) ||
            !std::isfinite(s.mainR))
            return false;
    }
    return true;
}

// Every double the engine keeps between steps and calls.
inline bool allStateFinite(const Engine& e) {
    const double scalars[] = {e.derez,       e.derezPrev,   e.derezPosition, e.lastInputL,
                              e.lastInputR,  e.derezAccumL, e.derezAccumR,   e.earlyOutL,
                              e.earlyOutR,   e.histNewestL, e.histNewestR,   e.histMiddleL,
                              e.histMiddleR, e.histOldestL, e.histOldestR,   e.feedbackMagnitude,
                              e.filteredL,   e.filteredR};
    return finite(scalars, sizeof(scalars) / sizeof(double)) &&
           finite(e.predelayL, quorvane::predelayRingSize) &&
           finite(e.predelayR, quorvane::predelayRingSize) &&
           finite(e.grid) &&
           finite(e.firL, quorvane::firRingSize) && finite(e.firR, quorvane::firRingSize) &&
           finite(e.feedbackL, 5) && finite(e.feedbackR, 5) && finite(e.prevFeedbackL, 5) &&
           finite(e.prevFeedbackR, 5) && finite(e.mainTapL, 5) && finite(e.mainTapR, 5) &&
           finite(e.mainInL, 5) && finite(e.mainInR, 5);
}

// Every ring position inside the cells its ring may use.
inline bool positionsInRange(const Engine& e) {
    if (e.predelayPos < 0 || e.predelayPos > quorvane::maxPredelaySteps) return false;
    if (e.firPos < -1 || e.firPos > quorvane::firRingSize - 1) return false;
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        const int last = quorvane::ringSize[cell] - 1;
        if (e.gridPosL[cell] < 0 || e.gridPosL[cell] > last) return false;
        if (e.gridPosR[cell] < 0 || e.gridPosR[cell] > last) return false;
    }
    return true;
}

}  // namespace enginetest
