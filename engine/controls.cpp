// Values derived once per processing call from the parameters and the host rate.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine.h"

namespace quorvane {
namespace {

constexpr double inverse44100 = 2.2675736961451248e-05;  // the double nearest 1/44100
constexpr double fallbackRate = 44100.0f;

// The engine reads every parameter as if clamped to 0-1, and a NaN as that
// parameter's default: whatever a host or a chunk stored, no ring index or
// count derived below can leave its range. The stored values stay as sent.
float usable(float value, float fallback) {
    if (std::isnan(value)) return fallback;
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

Parameters usable(const Parameters& p) {
    const Parameters& d = defaultParameters;
    return {usable(p.regen, d.regen),     usable(p.derez, d.derez),
            usable(p.filter, d.filter),   usable(p.earlyRF, d.earlyRF),
            usable(p.predlay, d.predlay), usable(p.dryWet, d.dryWet)};
}

// A rate of zero, a negative one or one that is not finite would put a division
// by zero or an infinity into the clock; the engine runs at 44100 Hz instead.
double usableRate(float sampleRate) {
    const double rate = sampleRate;
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackRate;
}

// The clock advance per frame, before clamping.
double unclampedDerez(double derezParameter, double rateScale, bool derezInteger) {
    const double x = derezParameter / rateScale;
    if (derezInteger) {
        // A whole number of frames per step; at rates below 44100 Hz that number is 0.
        const double framesPerStep = 1.0 / x;
        if (!(framesPerStep < 2147483648.0)) return 0.0;  // beyond any count: the clamp's floor
        const std::int32_t n = static_cast<std::int32_t>(framesPerStep);
        return n == 0 ? 1.0 : 1.0 / static_cast<double>(n);
    }
    const double exponent = 0.5 - (rateScale - 1.0) * 0.0375;
    const double power = std::pow(rateScale, exponent);
    const double divisor = 2.0 / power;
    return x / divisor;
}

}  // namespace

BlockControls Engine::deriveControls(const Parameters& stored, float sampleRate) {
    const Parameters p = usable(stored);
    BlockControls c;
    c.rateScale = usableRate(sampleRate) * inverse44100;
    c.regenAmount = (1.0 - std::pow(1.0 - static_cast<double>(p.regen), 3.0)) * 0.000321;
    feedbackMagnitude = 0.0;
    c.derezInteger = static_cast<double>(p.derez) > 0.9999;
    derezPrev = derez;
    derez = unclampedDerez(p.derez, c.rateScale, c.derezInteger);
    if (derez < 0.0005) derez = 0.0005;
    if (derez > 1.0) derez = 1.0;

    c.filterWidth = static_cast<double>(p.filter) * 1.5707963267948966;
    if (0.5 > c.filterWidth) c.filterWidth = 0.5;
    c.filterActive = p.filter < 1.0f;
    c.filterRoot = std::sqrt(c.filterWidth);
    c.earlyRF = p.earlyRF;

    const float predelayFrames = p.predlay * 15000.0f;  // single precision, as always
    c.predelaySteps = static_cast<std::int32_t>(static_cast<double>(predelayFrames) * derez);
    c.wet = p.dryWet;
    if (c.filterWidth != kernelWidth) {
        buildSincKernel(c.filterWidth, kernel);
        kernelWidth = c.filterWidth;
    }
    std::memcpy(c.sincKernel, kernel, sizeof kernel);
    c.dry = 1.0 - c.wet;
    return c;
}

}  // namespace quorvane
