// The output side: reconstruction from the three-deep history, the dry/wet mix,
// and the dither whose size follows each float's own exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/frame.h"
#include "engine_support.h"
#include "float_bits.h"

namespace {

using enginetest::makeEngine;
using enginetest::with;
using quorvane::BlockControls;
using quorvane::ditherToFloat;
using quorvane::xorshiftStep;
using testhost::bitsOf;

// A frame's mix from the history as an engine holds it between calls.
quorvane::Stereo mixedFrom(const quorvane::History& h, double u, const quorvane::Frame& f,
                           const BlockControls& c) {
    using quorvane::stereo;
    return quorvane::mixedFrame(stereo(h.oldestL, h.oldestR), stereo(h.middleL, h.middleR),
                                stereo(h.newestL, h.newestR), u, f, c);
}

TEST(Reconstruction, QuadraticThroughTheHistoryAtTheClock) {
    const struct {
        double u;
        float dryWet;
        double input;
        double expected;
    } cases[] = {
        {0.0, 1.0f, 0.3, 0.375},        // oldest + middle: the newest has no weight yet
        {1.0, 1.0f, 0.3, 0.75},         // middle + newest: the oldest has none
        {0.5, 1.0f, 0.3, 0.53125},      // 0.25 O + 1.5 M + 0.25 N
        {0.25, 1.0f, 0.3, 0.4453125},
        {0.0, 0.0f, 0.3, 0.3},          // dry alone: the input exactly
        {0.5, 0.5f, 0.5, 0.515625},
    };
    quorvane::History h{};
    h.oldestL = 1.0;
    h.middleL = 2.0;
    h.newestL = 4.0;
    h.oldestR = -1.0;
    h.middleR = -2.0;
    h.newestR = -4.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u);
        const BlockControls controls = quorvane::deriveControls(with(5, c.dryWet), 44100.0f);
        const quorvane::Stereo out = mixedFrom(h, c.u, {c.input, -c.input}, controls);
        EXPECT_EQ(quorvane::left(out), c.expected);
        EXPECT_EQ(quorvane::right(out), -c.expected);
    }
}

TEST(Reconstruction, FrameThatStepsUsesTheNewHistoryAndTheResetClock) {
    // Fractional derez 0.25, wet alone: a step every fourth frame. The frame that
    // steps is rebuilt from the history after the step, at the reset clock.
    auto e = makeEngine();
    const enginetest::EngineProbe probe(*e);
    const quorvane::Parameters p = with(5, 1.0f, with(1, 0.5f));
    const BlockControls controls = quorvane::deriveControls(p, 44100.0f);
    int steps = 0;
    for (int k = 0; k < 40000 && steps < 3; ++k) {
        const double input = k < 20000 ? 0.5 * std::sin(0.01 * k) : 0.0;
        const quorvane::History before = probe.history();
        const double clockBefore = probe.clock();
        const auto out = enginetest::oneFrame(*e, input, -input, p);
        if (k < 30000 || !enginetest::stepped(clockBefore, *e)) continue;
        ASSERT_NE(before.newestL, 0.0);  // a tail to rebuild
        ASSERT_NE(probe.history().oldestL, before.oldestL);
        const quorvane::Stereo expected =
            mixedFrom(probe.history(), probe.clock(), {input, -input}, controls);
        EXPECT_EQ(out.left, quorvane::left(expected));
        EXPECT_EQ(out.right, quorvane::right(expected));
        ++steps;
    }
    EXPECT_EQ(steps, 3);
}

TEST(Dither, XorshiftKnownValues) {
    const struct {
        std::uint32_t in, out;
    } cases[] = {
        {1u, 270369u},
        {4294967295u, 253983u},
        {1584200935u, 4294967295u},
        {4071982377u, 1u},
        {3597450471u, 2147483647u},
    };
    for (const auto& c : cases) EXPECT_EQ(xorshiftStep(c.in), c.out) << c.in;
}

float ditheredAt(double value, int exponent, std::uint32_t x) {
    const double noise = std::ldexp(1.0, exponent + 62) * ((static_cast<double>(x) - 2147483647.0) * 5.5e-36);
    return static_cast<float>(value + noise);
}

// Values around every case of the exponent, with the exponent of each one's float.
const struct {
    double value;
    int exponent;
} ditherCases[] = {
    {0.0, 0},     // zero takes exponent 0: the largest noise of all
    {0.99999999, 1},  // rounds to 1.0f first, so not the 0 of the double
    {0.5, 0},
    {0.75, 0},
    {1.0, 1},
    {-3.0, 2},
    {1e-30, -99},
    {1e30, 100},
    {1.1754943508222875e-38, -125},  // the smallest normal float
    {1.1754942e-38, -126},           // the largest subnormal one
    {-2.5e-42, -138},
    {1.401298464324817e-45, -148},   // the smallest subnormal one
    {3.4028234663852886e38, 128},    // the largest float
    {1e39, 0},                       // rounds to infinity, which keeps exponent 0
};

// States whose next value is the largest and the smallest the noise can take.
const struct {
    std::uint32_t state, next;
} ditherExtremes[] = {{1584200935u, 4294967295u}, {4071982377u, 1u}, {3597450471u, 2147483647u}};

TEST(Dither, NoiseFollowsTheExponentOfTheRoundedFloat) {
    for (const auto& c : ditherCases) {
        for (const auto& x : ditherExtremes) {
            SCOPED_TRACE(c.value);
            std::uint32_t state = x.state;
            const float out = ditherToFloat(c.value, state);
            EXPECT_EQ(state, x.next);
            EXPECT_EQ(out, ditheredAt(c.value, c.exponent, x.next)) << x.next;
        }
    }
    std::uint32_t state = 1584200935u;
    EXPECT_EQ(ditherToFloat(0.99999999, state), std::nextafter(1.0f, 2.0f));
    state = 1584200935u;
    EXPECT_NEAR(ditherToFloat(0.0, state), 5.447e-8, 1e-11);
}

// Some hosts set denormals-are-zero and leave flush-to-zero clear: then a
// subnormal float reads as zero wherever it is an operand. The dither's size
// must still follow the subnormal output's own exponent, for one channel and
// for both at once, so that the output is what a host without the flag gets.
TEST(Dither, SubnormalOutputsTheSameUnderDenormalsAreZero) {
#if defined(__SSE2__)
    constexpr unsigned denormalsAreZero = 0x0040;  // MXCSR.DAZ
    for (const auto& c : ditherCases) {
        for (const auto& x : ditherExtremes) {
            SCOPED_TRACE(testing::Message() << c.value << ", " << x.state);
            // Through a volatile, so that the compiler cannot work the result out
            // before the flag is set.
            volatile double value = c.value;
            std::uint32_t plainState = x.state, plainL = x.state, plainR = x.state;
            const float plain = ditherToFloat(value, plainState);
            float plainOutL = 0.0f, plainOutR = 0.0f;
            quorvane::ditherToFloats(quorvane::stereo(value, value), plainL, plainR, plainOutL, plainOutR);

            std::uint32_t dazState = x.state, dazL = x.state, dazR = x.state;
            float dazOutL = 0.0f, dazOutR = 0.0f;
            const unsigned saved = _mm_getcsr();
            _mm_setcsr(saved | denormalsAreZero);
            const float daz = ditherToFloat(value, dazState);
            quorvane::ditherToFloats(quorvane::stereo(value, value), dazL, dazR, dazOutL, dazOutR);
            _mm_setcsr(saved);

            EXPECT_EQ(bitsOf(daz), bitsOf(plain));
            EXPECT_EQ(bitsOf(plain), bitsOf(ditheredAt(c.value, c.exponent, x.next)));
            EXPECT_EQ(bitsOf(dazOutL), bitsOf(plainOutL));
            EXPECT_EQ(bitsOf(dazOutR), bitsOf(plainOutR));
            EXPECT_EQ(dazState, plainState);
        }
    }
#else
    GTEST_SKIP() << "denormals-are-zero without flush-to-zero is an x86 mode";
#endif
}

// The frame loop dithers both channels at once; each must get what it would alone,
// whatever the other channel's value, including those that take the slow path.
TEST(Dither, BothChannelsAtOnceAsEachAlone) {
    for (const auto& l : ditherCases) {
        for (const auto& r : ditherCases) {
            for (const auto& x : ditherExtremes) {
                SCOPED_TRACE(testing::Message() << l.value << " / " << r.value << ", " << x.state);
                std::uint32_t aloneL = x.state, aloneR = 4294950000u;
                const float expectL = ditherToFloat(l.value, aloneL);
                const float expectR = ditherToFloat(r.value, aloneR);
                std::uint32_t stateL = x.state, stateR = 4294950000u;
                float outL = 0.0f, outR = 0.0f;
                quorvane::ditherToFloats(quorvane::stereo(l.value, r.value), stateL, stateR, outL, outR);
                EXPECT_EQ(bitsOf(outL), bitsOf(expectL));
                EXPECT_EQ(bitsOf(outR), bitsOf(expectR));
                EXPECT_EQ(stateL, aloneL);
                EXPECT_EQ(stateR, aloneR);
            }
        }
    }
    // And values of every size and sign, with the states the sequence gives.
    std::uint32_t pick = 12345u, stateL = 4294950000u, stateR = 4294960000u;
    std::uint32_t aloneL = stateL, aloneR = stateR;
    for (int n = 0; n < 20000; ++n) {
        pick = xorshiftStep(pick);
        const double l = std::ldexp(static_cast<double>(pick) - 2147483648.0, static_cast<int>(pick % 300) - 190);
        const double r = -0.7 * l + 1e-3 * static_cast<double>(pick % 7);
        float outL = 0.0f, outR = 0.0f;
        quorvane::ditherToFloats(quorvane::stereo(l, r), stateL, stateR, outL, outR);
        ASSERT_EQ(bitsOf(outL), bitsOf(ditherToFloat(l, aloneL))) << l;
        ASSERT_EQ(bitsOf(outR), bitsOf(ditherToFloat(r, aloneR))) << r;
    }
}

TEST(Dither, StaysWithinJustUnderOneFloatStep) {
    std::uint32_t state = 4294950000u;
    float lowest = 0.0f, highest = 0.0f;
    for (int n = 0; n < 100000; ++n) {
        const float zero = ditherToFloat(0.0, state);
        lowest = std::fmin(lowest, zero);
        highest = std::fmax(highest, zero);
        const float tiny = ditherToFloat(1e-30, state);
        EXPECT_LT(std::fabs(tiny - 1e-30f), 1e-37f);
        const float value = ditherToFloat(0.3, state);
        EXPECT_LE(std::fabs(value - 0.3f), std::nextafter(0.3f, 1.0f) - 0.3f);
    }
    EXPECT_LE(highest, 5.4471e-8f);
    EXPECT_GE(lowest, -5.4471e-8f);
    EXPECT_GT(highest, 5.44e-8f);  // the whole range is in use
    EXPECT_LT(lowest, -5.44e-8f);
}

TEST(Dither, OneSequenceAcrossBothPathsAndChannelsApart) {
    auto e = makeEngine(4294950000u, 4294960000u);
    auto other = makeEngine(4294950000u, 4294934529u);  // another right state only
    const quorvane::Parameters dryOnly = with(5, 0.0f);
    std::uint32_t expectL = 4294950000u, expectR = 4294960000u;
    const int calls[] = {5, -3, 0, 7, 1, 12};
    bool useDouble = false;
    for (const int frames : calls) {
        SCOPED_TRACE(frames);
        const int n = frames > 0 ? frames : 0;
        std::vector<float> inF(n + 1, 0.25f), outL(n + 1), outR(n + 1), otherL(n + 1), otherR(n + 1);
        std::vector<double> inD(n + 1, 0.25), outLD(n + 1), outRD(n + 1);
        if (useDouble) {
            const double* in[2] = {inD.data(), inD.data()};
            double* out[2] = {outLD.data(), outRD.data()};
            e->process(in, out, frames, dryOnly, 44100.0f);
            for (int k = 0; k < n; ++k) {
                expectL = xorshiftStep(expectL);
                expectR = xorshiftStep(expectR);
                EXPECT_EQ(outLD[k], 0.25);  // no noise on the 64-bit path
                EXPECT_EQ(outRD[k], 0.25);
            }
            double* otherOut[2] = {outLD.data(), outRD.data()};
            other->process(in, otherOut, frames, dryOnly, 44100.0f);
        } else {
            const float* in[2] = {inF.data(), inF.data()};
            float* out[2] = {outL.data(), outR.data()};
            float* otherOut[2] = {otherL.data(), otherR.data()};
            e->process(in, out, frames, dryOnly, 44100.0f);
            other->process(in, otherOut, frames, dryOnly, 44100.0f);
            for (int k = 0; k < n; ++k) {
                expectL = xorshiftStep(expectL);
                expectR = xorshiftStep(expectR);
                EXPECT_EQ(outL[k], ditheredAt(0.25, -1, expectL)) << k;
                EXPECT_EQ(outR[k], ditheredAt(0.25, -1, expectR)) << k;
                EXPECT_EQ(otherL[k], outL[k]) << k;  // the left noise knows only ditherL
            }
        }
        EXPECT_EQ(enginetest::EngineProbe(*e).ditherL(), expectL);
        EXPECT_EQ(enginetest::EngineProbe(*e).ditherR(), expectR);
        if (frames != 0) useDouble = !useDouble;
    }
}

}  // namespace
