// The output side: the three-deep history, the host-rate reconstruction with
// the dry/wet mix, and the exponent-scaled dither of the 32-bit path.
#include <cmath>

#include "engine.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

double newestHistory(const double (&mainTap)[gridSize], double earlyOut, double earlyRF) {
    const double tapSum = (((mainTap[0] + mainTap[1]) + mainTap[2]) + mainTap[3]) + mainTap[4];
    return tapSum * outputScale + earlyOut * earlyRF;
}

void shift(double& oldest, double& middle, double& newest, double next) {
    oldest = middle;
    middle = newest;
    newest = next;
}

// Twice the uniform quadratic B-spline through the three history values at u.
double reconstruct(double oldest, double middle, double newest, double u) {
    const double w = 1.0 - u;
    return ((w * oldest + u * middle) * w + middle) + (u * newest + w * middle) * u;
}

double mix(double wetSignal, double input, const BlockControls& c) {
    return wetSignal * 0.125 * c.wet + c.dry * input;
}

}  // namespace

void Engine::shiftHistory(const BlockControls& c) {
    shift(histOldestL, histMiddleL, histNewestL, newestHistory(mainTapL, earlyOutL, c.earlyRF));
    shift(histOldestR, histMiddleR, histNewestR, newestHistory(mainTapR, earlyOutR, c.earlyRF));
}

void Engine::reconstructFrame(const Frame& f, const BlockControls& c, double& outL,
                              double& outR) const {
    const double u = derezPosition;
    outL = mix(reconstruct(histOldestL, histMiddleL, histNewestL, u), f.inputL, c);
    outR = mix(reconstruct(histOldestR, histMiddleR, histNewestR, u), f.inputR, c);
}

std::uint32_t xorshiftStep(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Noise of just under one float step at the value's own exponent, then rounding.
float ditherToFloat(double value, std::uint32_t& dither) {
    int exponent = 0;
    std::frexp(static_cast<float>(value), &exponent);
    dither = xorshiftStep(dither);
    const double noise =
        std::ldexp(1.0, exponent + 62) * ((static_cast<double>(dither) - 2147483647.0) * 5.5e-36);
    return static_cast<float>(value + noise);
}

}  // namespace quorvane
