// The reverb's tuning: every constant that shapes the sound or sizes a ring,
// each with what it is. Sizes are derived from one another, never repeated.
#pragma once

#include <cstdint>

namespace quorvane {
namespace tuning {

// Input conditioning: samples nearer zero than this are replaced, so no
// subnormal number reaches the integrators; the substitute is the channel's
// dither state times guardScale, a tiny positive value far below audibility.
constexpr double guardThreshold = 1.18e-23;
constexpr double guardScale = 1.18e-17;
// Beyond the float range a 64-bit sample is no audio: the reverb takes the
// guard's substitute instead (the largest float).
constexpr double largestReverbInput = 3.4028234663852886e38;

// The resampling clock: 1/44100 as the nearest double, the rate the reverb is
// tuned at; the clock advance is kept between these, and a Derez above
// derezWholeAbove gives a whole number of frames per step.
constexpr double inverse44100 = 2.2675736961451248e-05;
constexpr double fallbackRate = 44100.0;  // for a rate that is zero, negative or not finite
constexpr double minDerez = 0.0005;
constexpr double maxDerez = 1.0;
constexpr double derezWholeAbove = 0.9999;
// How the fractional clock bends with the rate: exponent 0.5 at 44.1 kHz,
// falling by derezBendPerScale per multiple of it.
constexpr double derezBendPerScale = 0.0375;

// Predelay: at most maxPredelaySteps engine steps at Predlay 1 (in single
// precision, times the clock advance); the ring holds every position up to it,
// 0 to maxPredelaySteps, and nothing more.
constexpr float maxPredelayFrames = 15000.0f;
constexpr std::int32_t maxPredelaySteps = 15000;
constexpr int predelayRingSize = maxPredelaySteps + 1;

// The sinc lowpass between the early and the main networks: 71 taps with the
// centre tap (weight 1) in the middle; the width is Filter times pi/2, never
// below minFilterWidth; the sum is scaled by lowpassScale · sqrt(width).
constexpr int kernelTaps = 71;
constexpr int kernelCentre = (kernelTaps + 1) / 2;
constexpr double halfPi = 1.5707963267948966;
constexpr double minFilterWidth = 0.5;
constexpr double lowpassScale = 0.25;
constexpr int lowpassBatch = 8;  // lowpass sums worked out side by side
// The ring's length: a step's sum reads the 71 values before it, a batch's the
// 78 before its latest step, so any length from there on gives the same sums;
// 512 keeps a ring and its tail in 9 KiB, where 32768 entries would hold 513 KB
// of which those 78 are ever read.
constexpr int firRingSize = 512;
// After its end the lowpass ring holds its first values again, as many as a
// batch of sums reads beyond the end, so no tap wraps.
constexpr int firRingTail = lowpassBatch - 1 + kernelTaps;
static_assert(firRingSize > firRingTail, "a batch's taps reach back less than the ring's length");

// Regeneration: Regen maps to a gain of up to regenMaxGain (through
// 1 - (1 - Regen)^3); loud signal lowers it by levelPerGain per unit of the
// filtered level, where the feedback's size counts feedbackLevelWeight as much.
constexpr double regenMaxGain = 0.000321;
constexpr double levelPerGain = 0.00003;
constexpr double feedbackLevelWeight = 0.00001;

// Output: the main taps' sum is scaled by networkOutputScale, as is each side's
// early output; the rebuilt wet signal by wetScale before the Dry/Wet mix.
constexpr double networkOutputScale = 0.0008;
constexpr double wetScale = 0.125;

// Dither: noise of just under one float step at the value's own exponent; the
// state minus ditherCentre is centred on zero, and ditherStep · 2^62 ·
// (2^32 - 1) / 2 stays just under one step.
constexpr double ditherCentre = 2147483647.0;
constexpr double ditherStep = 5.5e-36;

}  // namespace tuning
}  // namespace quorvane
