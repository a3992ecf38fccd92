// The pieces that run for every frame: input conditioning and clock, the
// reconstruction and mix, the dither. Inline, because a call per piece would
// cost about as much as the piece itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "stereo.h"
#include "tuning.h"

namespace quorvane {
namespace frame {

using tuning::guardScale;
using tuning::guardThreshold;
using tuning::largestReverbInput;

// Near-zero input is replaced by a tiny positive value taken from the channel's
// dither state, so no subnormal number reaches the integrators.
inline double guarded(double input, std::uint32_t dither) {
    return std::fabs(input) < guardThreshold ? static_cast<double>(dither) * guardScale : input;
}

// Beyond the float range, a 64-bit sample is no audio: one of about 1e305 would
// overflow the networks, and an infinity or a NaN would stay in their feedback
// for the life of the instance. The reverb takes the guard's substitute instead,
// as for a silent sample; only the dry path of that frame carries the sample.
inline double reverbInput(double input, std::uint32_t dither) {
    return std::fabs(input) <= largestReverbInput ? input : static_cast<double>(dither) * guardScale;
}

// Both samples neither near zero nor beyond the float range nor NaN, as nearly
// all are: then neither guard changes them, and one test of the pair stands in
// for the four.
inline bool bothOrdinary(double inputL, double inputR) {
#if defined(__SSE2__)
    const Stereo magnitude = absolute(stereo(inputL, inputR));
    const __m128d ordinary = _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(guardThreshold)),
                                        _mm_cmple_pd(magnitude, _mm_set1_pd(largestReverbInput)));
    return _mm_movemask_pd(ordinary) == 3;
#else
    (void)inputL;
    (void)inputR;
    return false;  // the guards themselves decide
#endif
}

inline void integrate(double input, double derezUsed, double& lastInput, double& accum) {
    accum = (lastInput + input) * derezUsed + accum;
    lastInput = input;
}

// Twice the uniform quadratic B-spline through the three history values at u.
inline Stereo reconstruct(Stereo oldest, Stereo middle, Stereo newest, double u) {
    const double w = 1.0 - u;
    return ((w * oldest + u * middle) * w + middle) + (u * newest + w * middle) * u;
}

// The exponent frexp gives a float (value = m·2^e, 0.5 <= |m| < 1), from its
// bits alone: a subnormal's is found from its highest set fraction bit, never by
// widening it to a double, which a host's denormals-are-zero flag turns into a
// zero and so the largest dither of all. Zero gives 0; so do an infinity and a
// NaN, for which frexp leaves it untouched.
inline int floatExponent(float value) {
    std::uint32_t narrow;
    std::memcpy(&narrow, &value, sizeof narrow);
    const int biased = static_cast<int>((narrow >> 23) & 0xFF);
    if (biased != 0 && biased != 0xFF) return biased - 126;
    const std::uint32_t fraction = narrow & 0x7FFFFF;
    if (biased == 0xFF || fraction == 0) return 0;
    // A subnormal is fraction·2^-149: the exponent is the fraction's bit count - 149.
    constexpr int subnormalScale = 149;
    return (32 - __builtin_clz(fraction)) - subnormalScale;
}

// 2^n, exactly, for n in the range of normal doubles.
inline double powerOfTwo(int n) {
    const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace frame

// The increment ramps from the previous call's derez to this call's, reaching it
// exactly at the last frame.
inline double clockIncrement(double derezPrev, double derez, std::int32_t frames,
                             std::int32_t remaining) {
    const double r = static_cast<double>(remaining) / static_cast<double>(frames);
    return (1.0 - r) * derez + derezPrev * r;
}

// The integration is written out on both sides of the choice: with one shared
// tail the compiler selects the inputs instead of branching, a quarter slower
// when the frames run without steps.
inline Frame takeFrame(FrameState& s, double rawL, double rawR, double derezUsed) {
    if (__builtin_expect(frame::bothOrdinary(rawL, rawR), 1)) {
        frame::integrate(rawL, derezUsed, s.lastInputL, s.derezAccumL);
        s.derezPosition = s.derezPosition + derezUsed;
        frame::integrate(rawR, derezUsed, s.lastInputR, s.derezAccumR);
        return Frame{rawL, rawR};
    }
    const Frame f{frame::guarded(rawL, s.ditherL), frame::guarded(rawR, s.ditherR)};
    frame::integrate(frame::reverbInput(f.inputL, s.ditherL), derezUsed, s.lastInputL,
                     s.derezAccumL);
    s.derezPosition = s.derezPosition + derezUsed;
    frame::integrate(frame::reverbInput(f.inputR, s.ditherR), derezUsed, s.lastInputR,
                     s.derezAccumR);
    return f;
}

// The frame's output: the wet signal rebuilt from the history at the clock's
// position u, mixed with the frame's dry input.
inline Stereo mixedFrame(Stereo oldest, Stereo middle, Stereo newest, double u, const Frame& f,
                         const BlockControls& c) {
    const Stereo wetSignal = frame::reconstruct(oldest, middle, newest, u);
    return wetSignal * tuning::wetScale * c.wet + c.dry * stereo(f.inputL, f.inputR);
}

inline void reconstructFrame(const FrameState& s, const Frame& f, const BlockControls& c,
                             double& outL, double& outR) {
    const Stereo out = mixedFrame(s.oldest, s.middle, s.newest, s.derezPosition, f, c);
    outL = left(out);
    outR = right(out);
}

inline std::uint32_t xorshiftStep(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Noise of just under one float step at the value's own exponent, then rounding.
inline float ditherToFloat(double value, std::uint32_t& dither) {
    const int exponent = frame::floatExponent(static_cast<float>(value));
    dither = xorshiftStep(dither);
    const double noise =
        frame::powerOfTwo(exponent + 62) *
        ((static_cast<double>(dither) - tuning::ditherCentre) * tuning::ditherStep);
    return static_cast<float>(value + noise);
}

// Both channels' dither at once, each lane with the value ditherToFloat gives it
// and the same state after; if either value's float is zero, a subnormal, an
// infinity or a NaN, both go through ditherToFloat itself.
inline void ditherToFloats(Stereo value, std::uint32_t& ditherL, std::uint32_t& ditherR,
                           float& outL, float& outR) {
#if defined(__SSE2__)
    const __m128i narrow = _mm_castps_si128(_mm_cvtpd_ps(value));
    const __m128i exponentBits = _mm_and_si128(narrow, _mm_set1_epi32(0x7F800000));
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi32(exponentBits, _mm_setzero_si128()),
                     _mm_cmpeq_epi32(exponentBits, _mm_set1_epi32(0x7F800000)));
    if ((_mm_movemask_epi8(special) & 0xFF) == 0) {  // the two lanes in use
        ditherL = xorshiftStep(ditherL);
        ditherR = xorshiftStep(ditherR);
        // The state - 2147483647, exactly: the state with its top bit flipped,
        // read as signed, is the state - 2^31.
        const __m128i states =
            _mm_set_epi32(0, 0, static_cast<int>(ditherR), static_cast<int>(ditherL));
        const __m128i below = _mm_xor_si128(states, _mm_set1_epi32(INT32_MIN));
        const Stereo centred = _mm_cvtepi32_pd(below) + 1.0;
        // 2^(exponent + 62) is the float's exponent bits alone read as a float,
        // times 2^63; the 2^63 goes into the constant, as scaling by a power of two
        // changes no rounding.
        const Stereo power = _mm_cvtps_pd(_mm_castsi128_ps(exponentBits));
        const Stereo noise = power * (centred * (tuning::ditherStep * 0x1p63));
        const __m128 out = _mm_cvtpd_ps(value + noise);
        _mm_store_ss(&outL, out);
        _mm_store_ss(&outR, _mm_shuffle_ps(out, out, 1));
        return;
    }
#endif
    outL = ditherToFloat(left(value), ditherL);
    outR = ditherToFloat(right(value), ditherR);
}

}  // namespace quorvane
