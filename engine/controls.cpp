// Values derived once per processing call from the parameters and the host rate.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine.h"

namespace quorvane {
namespace {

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
    return (std::isfinite(rate) && rate > 0.0) ? rate : tuning::fallbackRate;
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
    const double exponent = 0.5 - (rateScale - 1.0) * tuning::derezBendPerScale;
    const double power = std::pow(rateScale, exponent);
    const double divisor = 2.0 / power;
    return x / divisor;
}

}  // namespace

BlockControls deriveControls(const Parameters& stored, float sampleRate) {
    const Parameters p = usable(stored);
    BlockControls c;
    c.rateScale = usableRate(sampleRate) * tuning::inverse44100;
    c.regenAmount = (1.0 - std::pow(1.0 - static_cast<double>(p.regen), 3.0)) * tuning::regenMaxGain;
    c.derezInteger = static_cast<double>(p.derez) > tuning::derezWholeAbove;
    c.derez = unclampedDerez(p.derez, c.rateScale, c.derezInteger);
    if (c.derez < tuning::minDerez) c.derez = tuning::minDerez;
    if (c.derez > tuning::maxDerez) c.derez = tuning::maxDerez;

    c.filterWidth = static_cast<double>(p.filter) * tuning::halfPi;
    if (tuning::minFilterWidth > c.filterWidth) c.filterWidth = tuning::minFilterWidth;
    c.filterActive = p.filter < 1.0f;
    c.filterRoot = std::sqrt(c.filterWidth);
    c.earlyRF = p.earlyRF;

    // Single precision, as always.
    const float predelayFrames = p.predlay * tuning::maxPredelayFrames;
    c.predelaySteps = static_cast<std::int32_t>(static_cast<double>(predelayFrames) * c.derez);
    c.wet = p.dryWet;
    c.dry = 1.0 - c.wet;
    return c;
}

BlockControls Engine::startCall(BlockControls c) {
    derezPrev = derez;
    derez = c.derez;
    feedback.magnitude = 0.0;
    if (c.filterWidth != kernelWidth) {
        buildSincKernel(c.filterWidth, kernel);
        kernelWidth = c.filterWidth;
    }
    std::memcpy(c.sincKernel, kernel, sizeof kernel);
    return c;
}

}  // namespace quorvane
