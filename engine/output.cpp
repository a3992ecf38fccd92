// The output side: the three-deep history, the host-rate reconstruction with
// the dry/wet mix, and the exponent-scaled dither of the 32-bit path.
#include <cmath>
#include <cstring>

#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

Stereo newestHistory(const Stereo (&mainTap)[gridSize], Stereo earlyOut, double earlyRF) {
    const Stereo tapSum = (((mainTap[0] + mainTap[1]) + mainTap[2]) + mainTap[3]) + mainTap[4];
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

// The exponent frexp gives a float (value = m·2^e, 0.5 <= |m| < 1), read from the
// bits of the same value as a double, where float subnormals are normal too.
// Zero gives 0; so do an infinity and a NaN, for which frexp leaves it untouched.
int floatExponent(float value) {
    const double wide = value;
    std::uint64_t bits;
    std::memcpy(&bits, &wide, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return 0;
    return biased - 1022;
}

// 2^n, exactly, for n in the range of normal doubles.
double powerOfTwo(int n) {
    const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void Engine::shiftHistory(const BlockControls& c) {
    StageOutputs out;
    out.earlyOut = stereo(earlyOutL, earlyOutR);
    for (int i = 0; i < gridSize; ++i) out.mainTap[i] = stereo(mainTapL[i], mainTapR[i]);
    shiftHistory(c, out);
}

void Engine::shiftHistory(const BlockControls& c, const StageOutputs& out) {
    const Stereo next = newestHistory(out.mainTap, out.earlyOut, c.earlyRF);
    shift(histOldestL, histMiddleL, histNewestL, left(next));
    shift(histOldestR, histMiddleR, histNewestR, right(next));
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
    const int exponent = floatExponent(static_cast<float>(value));
    dither = xorshiftStep(dither);
    const double noise =
        powerOfTwo(exponent + 62) * ((static_cast<double>(dither) - 2147483647.0) * 5.5e-36);
    return static_cast<float>(value + noise);
}

}  // namespace quorvane
