// Input conditioning, the trapezoid integration down to the engine-step rate,
// the resampling clock and the predelay rings.
#include <cmath>

#include "engine.h"

namespace quorvane {
namespace {

constexpr double guardThreshold = 1.18e-23;
constexpr double guardScale = 1.18e-17;

// Near-zero input is replaced by a tiny positive value taken from the channel's
// dither state, so no subnormal number reaches the integrators.
double guarded(double input, std::uint32_t dither) {
    return std::fabs(input) < guardThreshold ? static_cast<double>(dither) * guardScale : input;
}

// An infinity or a NaN from the host would stay in the networks' feedback for
// the life of the instance; the reverb takes the guard's substitute instead,
// as for a silent sample. Only the dry path of that frame carries it.
double reverbInput(double input, std::uint32_t dither) {
    return std::isfinite(input) ? input : static_cast<double>(dither) * guardScale;
}

void integrate(double input, double derezUsed, double& lastInput, double& accum) {
    accum = (lastInput + input) * derezUsed + accum;
    lastInput = input;
}

}  // namespace

Frame Engine::takeFrame(double rawL, double rawR, std::int32_t frames, std::int32_t remaining) {
    const Frame f{guarded(rawL, ditherL), guarded(rawR, ditherR)};

    // The increment ramps from the previous call's derez to this call's, reaching
    // it exactly at the last frame.
    const double r = static_cast<double>(remaining) / static_cast<double>(frames);
    const double derezUsed = (1.0 - r) * derez + derezPrev * r;

    integrate(reverbInput(f.inputL, ditherL), derezUsed, lastInputL, derezAccumL);
    derezPosition = derezPosition + derezUsed;
    integrate(reverbInput(f.inputR, ditherR), derezUsed, lastInputR, derezAccumR);
    return f;
}

void Engine::resetClock(const BlockControls& c) {
    derezPosition = c.derezInteger ? 0.0 : derezPosition - 1.0;
}

void Engine::runPredelay(const BlockControls& c) {
    predelayL[predelayPos] = derezAccumL;
    predelayR[predelayPos] = derezAccumR;
    predelayPos = predelayPos + 1;
    if (predelayPos > c.predelaySteps) predelayPos = 0;
    derezAccumL = predelayL[predelayPos];
    derezAccumR = predelayR[predelayPos];
}

void Engine::clearAccumulators() {
    derezAccumL = 0.0;
    derezAccumR = 0.0;
}

}  // namespace quorvane
