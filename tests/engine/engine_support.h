// Helpers shared by the engine tests: a heap engine with known dither states,
// parameter sets, one-frame calls, and the read-only view of the engine's state.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "engine_probe.h"

namespace enginetest {

using quorvane::Engine;
using quorvane::EngineProbe;
using quorvane::Parameters;

// The engine is about 1.5 MB: always on the heap. Seeds as a new instance could draw them.
inline std::unique_ptr<Engine> makeEngine(std::uint32_t ditherL = 4294950000u,
                                          std::uint32_t ditherR = 4294960000u) {
    return std::make_unique<Engine>(ditherL, ditherR);
}

inline Parameters with(int index, float value, Parameters p = quorvane::defaultParameters) {
    float* slots[6] = {&p.regen, &p.derez, &p.filter, &p.earlyRF, &p.predlay, &p.dryWet};
    *slots[index] = value;
    return p;
}

// One frame through the 64-bit call, which adds no dither: a call of one frame
// advances the clock by exactly this call's derez.
struct FrameOut {
    double left, right;
};
inline FrameOut oneFrame(Engine& e, double left, double right, const Parameters& p,
                         float rate = 44100.0f) {
    const double in[2] = {left, right};
    double out[2] = {0.0, 0.0};
    const double* ins[2] = {&in[0], &in[1]};
    double* outs[2] = {&out[0], &out[1]};
    e.process(ins, outs, 1, p, rate);
    return {out[0], out[1]};
}

// Whether a one-frame call ran a step: a step always takes the clock back.
inline bool stepped(double clockBefore, const Engine& e) {
    return EngineProbe(e).clock() <= clockBefore;
}

}  // namespace enginetest
