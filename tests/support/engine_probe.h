// The tests' one view into an engine: reads its state, never writes it, and
// says whether that state is sound (every value finite, every position in its
// ring). The engine tests, the robustness tests and the fuzz target share it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace quorvane {

class EngineProbe {
public:
    explicit EngineProbe(const Engine& engine) : e(engine) {}

    // The clock: this call's and the previous call's advance, and the position.
    double derez() const { return e.derez; }
    double derezPrev() const { return e.derezPrev; }
    double clock() const { return e.derezPosition; }
    // The input the integrators took last, and what they hold for the next step.
    double lastInputL() const { return e.lastInputL; }
    double lastInputR() const { return e.lastInputR; }
    double accumulatedL() const { return e.derezAccumL; }
    double accumulatedR() const { return e.derezAccumR; }
    std::int32_t predelayPosition() const { return e.predelay.position; }
    // What the last step's stage pass sent on to the lowpass ring.
    double earlyOutL() const { return e.earlyOutL; }
    double earlyOutR() const { return e.earlyOutR; }
    const FeedbackState& feedback() const { return e.feedback; }
    const History& history() const { return e.history; }
    std::uint32_t ditherL() const { return e.ditherL; }
    std::uint32_t ditherR() const { return e.ditherR; }
    const Kernels& kernels() const { return *e.kernels; }
    bool runsAvxFrameLoop() const { return e.avxFrameLoop; }

    // Empty when the state is sound; otherwise names the first fault found.
    std::string stateFault() const {
        const double scalars[] = {e.derez,          e.derezPrev,        e.derezPosition,
                                  e.lastInputL,     e.lastInputR,       e.derezAccumL,
                                  e.derezAccumR,    e.earlyOutL,        e.earlyOutR,
                                  e.history.newestL, e.history.newestR, e.history.middleL,
                                  e.history.middleR, e.history.oldestL, e.history.oldestR,
                                  e.feedback.magnitude};
        if (!finite(scalars)) return "a clock, accumulator, filter or history value";
        // 0 until the first processing call, then within the clamp.
        if (!(e.derez == 0.0 || (e.derez >= tuning::minDerez && e.derez <= tuning::maxDerez)))
            return "derez out of range";
        if (!finite(e.predelay.left) || !finite(e.predelay.right)) return "a predelay ring";
        for (const GridSlot& s : e.grid.slots) {
            if (!std::isfinite(s.earlyL) || !std::isfinite(s.earlyR)) return "an early network";
        }
        for (const GridSlot& s : e.grid.slots) {
            if (!std::isfinite(s.mainL) || !std::isfinite(s.mainR)) return "a main network";
        }
        if (!finite(e.lowpass.left) || !finite(e.lowpass.right)) return "a lowpass ring";
        const FeedbackState& f = e.feedback;
        if (!finite(f.latestL) || !finite(f.latestR) || !finite(f.previousL) ||
            !finite(f.previousR))
            return "a feedback vector";
        if (e.predelay.position < 0 || e.predelay.position > tuning::maxPredelaySteps)
            return "predelay position " + std::to_string(e.predelay.position);
        // The lowpass position moves down after its write and is brought back at the next one.
        if (e.lowpass.position < -1 || e.lowpass.position > tuning::firRingSize - 1)
            return "lowpass position " + std::to_string(e.lowpass.position);
        for (int cell = 0; cell < cellCount; ++cell) {
            for (const std::int32_t pos : {e.grid.positionL[cell], e.grid.positionR[cell]}) {
                if (pos < 0 || pos > ringSize[cell] - 1)
                    return "grid position " + std::to_string(pos) + " of cell " +
                           std::to_string(cell);
            }
        }
        return "";
    }

private:
    template <std::size_t N>
    static bool finite(const double (&values)[N]) {
        for (const double v : values) {
            if (!std::isfinite(v)) return false;
        }
        return true;
    }

    const Engine& e;
};

}  // namespace quorvane
