// Values derived once per call: the resampling increment, the filter width and
// kernel, the predelay length, and how unusable parameters and rates are read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_support.h"

namespace {

using enginetest::makeEngine;
using enginetest::with;
using quorvane::BlockControls;
using quorvane::defaultParameters;
using quorvane::Parameters;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using quorvane::deriveControls;

// Goes through the full derivation, so the result carries both the branch choice and the clamp. At
// 44100 Hz a parameter of 0.5 comes out as 0.25.
double derezFor(float derezParameter, float rate) {
    return deriveControls(with(1, derezParameter), rate).derez;
}

// At Derez 1 the increment is 1/n, with n the whole frames per step: 96000 / 44100 = 2.18 gives n
// = 2 and 0.5, and 192000 / 44100 = 4.35 gives n = 4 and 0.25. Below 44100 Hz n is held at 1. At
// Derez 0.5 the increment keeps falling smoothly with the rate instead of in such jumps.
TEST(BlockControls, DerezAcrossSampleRates) {
    const struct {
        float rate;
        double rateScale;
        double atOne;
        double atHalf;
    } cases[] = {
        {22050.0f, 0.5, 1.0, 0.3489881608},  // whole frames per step would be 0
        {32000.0f, 0.7256235828, 1.0, 0.2925170316},
        {44100.0f, 1.0, 1.0, 0.25},
        {48000.0f, 1.088435374, 1.0, 0.2395612856},
        {88200.0f, 2.0, 0.5, 0.1722409396},
        {96000.0f, 2.176870748, 0.5, 0.1637247123},
        {192000.0f, 4.353741497, 0.25, 0.09957766394},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const BlockControls controls = deriveControls(defaultParameters, c.rate);
        // The tolerance is relative because the table gives about ten significant digits.
        EXPECT_NEAR(controls.rateScale, c.rateScale, c.rateScale * 1e-9);
        EXPECT_TRUE(controls.derezInteger);
        EXPECT_EQ(controls.derez, c.atOne);  // 1/n exactly
        EXPECT_NEAR(derezFor(0.5f, c.rate), c.atHalf, c.atHalf * 1e-9);
    }
    // 44100 Hz is the reference rate: the scale is exactly 1.
    EXPECT_EQ(deriveControls(defaultParameters, 44100.0f).rateScale, 1.0);
}

// The increment jumps at the threshold: at 44100 Hz it approaches 0.5 from below, then becomes 1.
TEST(BlockControls, DerezBranchAndClamp) {
    // The float nearest 0.9999 lies below the double 0.9999: the fractional branch.
    EXPECT_FALSE(deriveControls(with(1, 0.9999f), 44100.0f).derezInteger);
    EXPECT_NEAR(derezFor(0.9999f, 44100.0f), 0.49995, 1e-7);
    EXPECT_TRUE(deriveControls(with(1, 0.99991f), 44100.0f).derezInteger);
    EXPECT_EQ(derezFor(0.99991f, 44100.0f), 1.0);

    // The floor of 0.0005 keeps the clock moving even with Derez at 0. At 44100 Hz, 0.0009 would
    // halve to 0.00045 and is raised to the floor.
    EXPECT_EQ(derezFor(0.0f, 44100.0f), 0.0005);
    EXPECT_EQ(derezFor(0.0f, 192000.0f), 0.0005);
    EXPECT_EQ(derezFor(0.0009f, 44100.0f), 0.0005);
    EXPECT_EQ(derezFor(1.0f, 1000.0f), 1.0);  // never above one step per frame
}

// The width is filter x pi/2, but at least 0.5: 0.3183 gives 0.49999 and is raised, 0.32 gives
// 0.50265 and stands. Only a filter of exactly 1 turns the filtering off; 0.99999994, the next
// float below, still filters.
TEST(BlockControls, FilterWidthAndActivity) {
    const struct {
        float filter;
        double width;
        bool active;
    } cases[] = {
        {0.0f, 0.5, true},
        {0.3f, 0.5, true},  // below 1/pi the width stays at its floor
        {0.3183f, 0.5, true},
        {0.32f, 0.32f * 1.5707963267948966, true},
        {0.5f, 0.5f * 1.5707963267948966, true},
        {0.99999994f, 0.99999994f * 1.5707963267948966, true},
        {1.0f, 1.5707963267948966, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const BlockControls controls = deriveControls(with(2, c.filter), 44100.0f);
        EXPECT_EQ(controls.filterWidth, c.width);
        EXPECT_EQ(controls.filterActive, c.active);
    }
}

// The centre tap sits at index 36 and the checks reach 35 taps to either side, indices 1 to 71.
TEST(BlockControls, SincKernelIsSymmetricWithUnitCentre) {
    double kernel[quorvane::tuning::kernelTaps + 1];
    for (const float filter : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(filter);
        const BlockControls c = deriveControls(with(2, filter), 44100.0f);
        quorvane::buildSincKernel(c.filterWidth, kernel);
        EXPECT_EQ(kernel[36], 1.0);
        // Starts at 1 because sin(x) / x is 0 / 0 at the centre, which is why the centre has its
        // own check.
        for (int j = 1; j <= 35; ++j) {
            EXPECT_EQ(kernel[36 - j], kernel[36 + j]) << j;
            const double x = j * c.filterWidth;
            EXPECT_NEAR(kernel[36 + j], std::sin(x) / x, 1e-15) << j;
        }
    }
    // At width pi/2 every second tap is a zero of the sinc.
    quorvane::buildSincKernel(deriveControls(with(2, 1.0f), 44100.0f).filterWidth, kernel);
    EXPECT_NEAR(kernel[38], 0.0, 1e-16);
    EXPECT_NEAR(kernel[37], 2.0 / 3.14159265358979, 1e-12);
}

// The length is predlay x 15000 x derez, cut to a whole number, so it counts reverb steps and not
// host frames. Predlay 0.5 with Derez 0.5 gives 0.5 x 15000 x 0.25 = 1875; with Derez 0 the floor
// of 0.0005 gives 7.5, cut to 7.
TEST(BlockControls, PredelayStepsInSinglePrecision) {
    const struct {
        float predlay;
        float derez;
        float rate;
        int steps;
    } cases[] = {
        {0.0f, 1.0f, 44100.0f, 0},
        {1.0f, 1.0f, 44100.0f, 15000},
        {1.0f, 1.0f, 96000.0f, 7500},
        {0.02f, 1.0f, 44100.0f, 300},  // 299.99999 in double precision
        {0.5f, 0.5f, 44100.0f, 1875},
        {1.0f, 0.0f, 44100.0f, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.predlay);
        Parameters p = with(4, c.predlay);
        p.derez = c.derez;
        EXPECT_EQ(deriveControls(p, c.rate).predelaySteps, c.steps);
    }
}

TEST(BlockControls, RegenAmountAndMix) {
    Parameters p = defaultParameters;
    p.regen = 1.0f;
    p.dryWet = 0.25f;
    p.earlyRF = 0.75f;
    BlockControls c = deriveControls(p, 44100.0f);
    EXPECT_EQ(c.regenAmount, 0.000321);
    EXPECT_EQ(c.wet, 0.25);
    EXPECT_EQ(c.dry, 0.75);
    EXPECT_EQ(c.earlyRF, 0.75);
    c = deriveControls(with(0, 0.5f), 44100.0f);
    // Half the parameter already gives 0.875 of the full amount, as 1 - (1 - 0.5)^3 does: the
    // curve rises fast and flattens towards 1.
    EXPECT_DOUBLE_EQ(c.regenAmount, 0.000280875);
    EXPECT_EQ(deriveControls(with(0, 0.0f), 44100.0f).regenAmount, 0.0);
}

// Compares exactly, so a NaN in either set fails too, being unequal even to itself. A field added
// to BlockControls needs its line here, or a difference in it goes unnoticed.
void expectSameControls(const BlockControls& a, const BlockControls& b) {
    EXPECT_EQ(a.rateScale, b.rateScale);
    EXPECT_EQ(a.derez, b.derez);
    EXPECT_EQ(a.regenAmount, b.regenAmount);
    EXPECT_EQ(a.derezInteger, b.derezInteger);
    EXPECT_EQ(a.filterWidth, b.filterWidth);
    EXPECT_EQ(a.filterRoot, b.filterRoot);
    EXPECT_EQ(a.filterActive, b.filterActive);
    EXPECT_EQ(a.earlyRF, b.earlyRF);
    EXPECT_EQ(a.predelaySteps, b.predelaySteps);
    EXPECT_EQ(a.wet, b.wet);
    EXPECT_EQ(a.dry, b.dry);
}

// A NaN reads as that parameter's own default, while infinities and other values outside 0-1 go to
// the nearer end. Each field is judged alone, as the mixed last row shows.
TEST(BlockControls, UnusableParametersReadAsClampedOrDefault) {
    const struct {
        Parameters stored;
        Parameters read;
    } cases[] = {
        {{nan, nan, nan, nan, nan, nan}, defaultParameters},
        {{1.7f, 3.0f, 2.0f, 1e30f, 4.0f, inf}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {{-0.5f, -0.25f, -2.0f, -1.0f, -3.0f, -inf}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {{inf, -inf, nan, 0.25f, 1e9f, -1e-30f}, {1.0f, 0.0f, 0.5f, 0.25f, 1.0f, 0.0f}},
    };
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(rate);
            expectSameControls(deriveControls(c.stored, rate), deriveControls(c.read, rate));
        }
    }
    // The clamp has to come before the conversion to a whole number: 1e30 x 15000 fits no int.
    EXPECT_EQ(deriveControls(with(4, 1e30f), 44100.0f).predelaySteps, 15000);
    EXPECT_EQ(deriveControls(with(4, -1e30f), 44100.0f).predelaySteps, 0);
}

// Zero, negative, NaN and infinite rates all fall back to the reference rate, so the scale is
// exactly 1.
TEST(BlockControls, UnusableSampleRatesReadAs44100) {
    for (const float rate : {0.0f, -0.0f, -1.0f, -96000.0f, nan, inf, -inf}) {
        SCOPED_TRACE(rate);
        const BlockControls c = deriveControls(with(1, 0.5f), rate);
        EXPECT_EQ(c.rateScale, 1.0);
        EXPECT_EQ(c.derez, 0.25);
    }
    // Absurd but finite rates still give an increment inside its range.
    for (const float rate : {1.0f, 1e-30f, 1e20f, 3.4e38f}) {
        SCOPED_TRACE(rate);
        // Covers the floor, the fractional branch and the whole-frame branch at each rate. At 1e20
        // Hz the whole frames per step come to about 2.3e15, more than a 32-bit int holds.
        for (const float derez : {0.0f, 0.5f, 1.0f}) {
            EXPECT_GE(derezFor(derez, rate), 0.0005);
            EXPECT_LE(derezFor(derez, rate), 1.0);
        }
    }
}

TEST(BlockControls, EveryCallMovesDerezOnAndClearsFeedbackMagnitude) {
    auto e = makeEngine();
    const quorvane::EngineProbe probe(*e);
    // Two seconds of a loud tone fill the networks, so the feedback has a size.
    std::vector<double> tone(88200);
    for (std::size_t k = 0; k < tone.size(); ++k) tone[k] = std::sin(0.05 * static_cast<double>(k));
    std::vector<double> outL(tone.size()), outR(tone.size());
    const double* in[2] = {tone.data(), tone.data()};
    double* out[2] = {outL.data(), outR.data()};
    e->process(in, out, static_cast<int>(tone.size()), defaultParameters, 44100.0f);
    // Without a magnitude above zero here, the check for zero after the next call would prove
    // nothing.
    ASSERT_GT(probe.feedback().magnitude, 0.0);
    EXPECT_EQ(probe.derezPrev(), 0.0);  // the first call ramps up from zero
    EXPECT_EQ(probe.derez(), 1.0);
    // With no frames to process, whatever changes comes from the call's own setup and not from the
    // frame loop.
    e->process(in, out, 0, with(1, 0.5f), 44100.0f);
    EXPECT_EQ(probe.feedback().magnitude, 0.0);
    // The old target becomes the start of the next ramp, here from 1 down to 0.25.
    EXPECT_EQ(probe.derezPrev(), 1.0);
    EXPECT_EQ(probe.derez(), 0.25);
}

}  // namespace
