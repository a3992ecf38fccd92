// The reduced-rate core: the five-way mix, the four networks on the delay grid,
// the sinc lowpass ring, the limited regeneration gain and the crossed feedback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine_support.h"

namespace {

using enginetest::makeEngine;
using enginetest::with;
using quorvane::BlockControls;
using quorvane::defaultParameters;
using quorvane::Engine;

TEST(MixFive, KnownVectors) {
    const struct {
        double x[5];
        double y[5];
    } cases[] = {
        {{1, 0, 0, 0, 0}, {3, -2, -2, -2, -2}},
        {{1, 1, 1, 1, 1}, {-5, -5, -5, -5, -5}},
        {{0, 0, 0, 0, 2}, {-4, -4, -4, -4, 6}},
        {{0.5, -0.25, 0, 0, 1}, {0.0, -3.75, -2.5, -2.5, 2.5}},
        // The other four are added in index order; "total minus x_k" gives 3 for y[1].
        {{1e16, 3, -1e16, 1, 1}, {4.999999999999999e16, 5, -5.000000000000001e16, -7, -7}},
    };
    for (const auto& c : cases) {
        double y[5];
        Engine::mixFive(c.x, y);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(y[k], c.y[k]) << "x0 " << c.x[0] << ", k " << k;
    }
}

TEST(MixFive, ScalesEnergyByTwentyFive) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n = 0; n < 100; ++n) {
        double x[5], y[5];
        double in = 0.0, out = 0.0;
        for (double& v : x) v = value(random);
        Engine::mixFive(x, y);
        for (int k = 0; k < 5; ++k) {
            in += x[k] * x[k];
            out += y[k] * y[k];
        }
        EXPECT_NEAR(out, 25.0 * in, 25.0 * in * 1e-13);
    }
}

// What leaves the networks in one engine step: the early outputs, then the taps.
struct Outputs {
    double v[12];
};
Outputs outputsOf(const Engine& e) {
    Outputs o{{e.earlyOutL, e.earlyOutR}};
    for (int i = 0; i < 5; ++i) {
        o.v[2 + i] = e.mainTapL[i];
        o.v[7 + i] = e.mainTapR[i];
    }
    return o;
}

TEST(Networks, ImpulseArrivesAlongTheShortestLines) {
    const struct {
        const char* name;
        double earlyL, earlyR;
        double mainInL[5], mainInR[5];
        int arrival;  // engine steps after the one that took the impulse
        Outputs first;
    } cases[] = {
        // Cells 1, 6, 11, 16, 21: 857 + 373 + 191 + 149 + 137 steps, weight 3 at four mixes.
        {"early left", 1.0, 0.0, {}, {}, 1707, {{0.0648}}},
        // Cells 25, 24, 23, 22, 21 of the column walk: 1153 + 641 + 313 + 167 + 137.
        {"early right", 0.0, 1.0, {}, {}, 2411, {{0.0, 0.0648}}},
        {"main left, slot 1", 0.0, 0.0, {1, 0, 0, 0, 0}, {}, 1707, {{0, 0, 81, 0, 0, 0, 0}}},
        {"main right, slot 5", 0.0, 0.0, {}, {0, 0, 0, 0, 1}, 2411,
         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 81}}},
    };
    const double none[5] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        for (int t = 0; t <= c.arrival; ++t) {
            e->feedEarlyNetworks(t == 0 ? c.earlyL : 0.0, t == 0 ? c.earlyR : 0.0);
            e->feedMainNetworks(t == 0 ? c.mainInL : none, t == 0 ? c.mainInR : none);
            e->runStages();
            const Outputs o = outputsOf(*e);
            for (int i = 0; i < 12; ++i) {
                if (t < c.arrival) {
                    ASSERT_EQ(o.v[i], 0.0) << "step " << t << ", output " << i;
                } else {
                    EXPECT_DOUBLE_EQ(o.v[i], c.first.v[i]) << "output " << i;
                }
            }
        }
        EXPECT_TRUE(enginetest::positionsInRange(*e));
    }
}

TEST(Networks, ShortestLineWrapsWithinTheStep) {
    // Cell 21 has 138 slots: written at 137, it is read at slot 0 in the same step.
    auto e = makeEngine();
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        e->gridPosL[cell] = quorvane::ringSize[cell] - 1;
        e->gridPosR[cell] = quorvane::ringSize[cell] - 1;
    }
    e->runStages();
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        EXPECT_EQ(e->gridPosL[cell], 0) << cell;
        EXPECT_EQ(e->gridPosR[cell], 0) << cell;
    }
}

TEST(Lowpass, ValueMeetsTapJExactlyJStepsLater) {
    const struct {
        float filter;
        std::int32_t firPos;
    } cases[] = {
        {0.5f, 0},      // a new instance: 0, then down from 32767
        {0.5f, 5},      // the taps run across the end of the ring
        {1.0f, -1},     // a stored -1 is normal; the filter runs without filterActive too
        {0.1f, 40000},  // out of range: brought back to 32767
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firPos);
        auto e = makeEngine();
        const BlockControls controls = e->deriveControls(with(2, c.filter), 44100.0f);
        const double scale = 0.25 * std::sqrt(controls.filterWidth);
        e->firPos = c.firPos;
        e->earlyOutL = 1.0;
        e->earlyOutR = -2.0;
        e->runLowpass(controls);
        EXPECT_EQ(e->filteredL, 0.0);  // not among the taps of its own step
        e->earlyOutL = 0.0;
        e->earlyOutR = 0.0;
        for (int j = 1; j <= 80; ++j) {
            e->runLowpass(controls);
            const double weight = j <= 71 ? controls.sincKernel[j] : 0.0;
            EXPECT_EQ(e->filteredL, weight * scale) << j;
            EXPECT_EQ(e->filteredR, -2.0 * weight * scale) << j;
            if (j == 36) {
                EXPECT_EQ(e->filteredL, scale);  // the centre tap, weight 1
            }
            ASSERT_GE(e->firPos, -1);
            ASSERT_LE(e->firPos, quorvane::firRingSize - 1);
        }
    }
}

TEST(Feedback, FirstStepOfANewInstanceReadsZeros) {
    auto e = makeEngine();
    const BlockControls c = e->deriveControls(with(0, 1.0f), 44100.0f);
    e->derezAccumL = 0.75;
    e->derezAccumR = -0.5;
    e->runStep(c);
    EXPECT_EQ(e->filteredL, 0.0);
    EXPECT_EQ(e->filteredR, 0.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->mainInL[i], 0.0);
        EXPECT_EQ(e->mainInR[i], 0.0);
        EXPECT_EQ(e->mainTapL[i], 0.0);
        EXPECT_EQ(e->feedbackR[i], 0.0);
    }
    EXPECT_EQ(e->earlyOutL, 0.0);
    EXPECT_EQ(e->histNewestL, 0.0);
}

TEST(Feedback, RegenerationGainIsLimitedByLevel) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        float regen, filter;
        double filteredL, filteredR, magnitude;
        double gain;
    } cases[] = {
        {"silence, Filter 1", 1.0f, 1.0f, 0, 0, 0, 0.000321},
        {"silence, halved while filtering", 1.0f, 0.5f, 0, 0, 0, 0.0001605},
        {"silence, Regen 0.5", 0.5f, 0.5f, 0, 0, 0, 0.0001404375},
        {"Regen 0", 0.0f, 1.0f, 0, 0, 0, 0.0},
        {"level lowers the gain", 1.0f, 1.0f, 2.5, 0, 0, 0.000246},
        {"level while filtering", 0.5f, 0.5f, 5.0, 0, 0, 6.543749999999998e-05},
        {"just below the zero point", 1.0f, 1.0f, 10.69, 0, 0, 3.000000000000073e-07},
        {"zero point, left", 1.0f, 1.0f, 10.7, 0, 0, 0.0},
        {"zero point, right", 1.0f, 1.0f, 0, -10.7, 0, 0.0},
        {"far beyond", 1.0f, 1.0f, 1000.0, 0, 0, 0.0},
        {"feedback size", 1.0f, 1.0f, 0, 0, 1e6, 2.099999999999997e-05},
        {"NaN level", 1.0f, 1.0f, nan, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        const BlockControls controls =
            e->deriveControls(with(2, c.filter, with(0, c.regen)), 44100.0f);
        e->filteredL = c.filteredL;
        e->filteredR = c.filteredR;
        e->feedbackMagnitude = c.magnitude;
        for (int i = 0; i < 5; ++i) {
            e->feedbackL[i] = 1.0;
            e->feedbackR[i] = 1.0;
        }
        e->injectFeedback(controls);
        // Seen on the channel with no filtered signal: there the input is the gain itself.
        const double* seen = c.filteredR == 0.0 ? e->mainInR : e->mainInL;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], c.gain) << i;
    }
}

TEST(Feedback, InjectsTheMeanOfTheLastTwoOrTheLatestAlone) {
    for (const float filter : {0.5f, 1.0f}) {
        SCOPED_TRACE(filter);
        auto e = makeEngine();
        const BlockControls c = e->deriveControls(with(2, filter, with(0, 1.0f)), 44100.0f);
        const double gain = 0.000321;
        for (int i = 0; i < 5; ++i) {
            e->prevFeedbackL[i] = 2.0;
            e->prevFeedbackR[i] = -4.0;
            e->feedbackL[i] = 1.0 + i;
            e->feedbackR[i] = -1.0 - i;
        }
        e->filteredL = 0.0;
        e->filteredR = 0.0;
        e->injectFeedback(c);
        for (int i = 0; i < 5; ++i) {
            if (filter < 1.0f) {
                EXPECT_EQ(e->mainInL[i], (2.0 + (1.0 + i)) * (gain * 0.5));
                EXPECT_EQ(e->mainInR[i], (-4.0 + (-1.0 - i)) * (gain * 0.5));
            } else {
                EXPECT_EQ(e->mainInL[i], (1.0 + i) * gain);
                EXPECT_EQ(e->mainInR[i], (-1.0 - i) * gain);
            }
            // The latest values become the previous ones for the next step.
            EXPECT_EQ(e->prevFeedbackL[i], 1.0 + i);
            EXPECT_EQ(e->prevFeedbackR[i], -1.0 - i);
        }
        // Written into stage 1 of the main networks at the cells' current positions.
        for (int slot = 0; slot < 5; ++slot) {
            const int cellL = quorvane::leftCell(0, slot);
            const int cellR = quorvane::rightCell(0, slot);
            EXPECT_EQ(e->grid.slots[quorvane::lineStart(cellL) + e->gridPosL[cellL]].mainL,
                      e->mainInL[slot]);
            EXPECT_EQ(e->grid.slots[quorvane::lineStart(cellR) + e->gridPosR[cellR]].mainR,
                      e->mainInR[slot]);
        }
    }
}

TEST(Feedback, OnlyElementZeroCrossesBetweenTheChannels) {
    auto e = makeEngine();
    e->mainTapL[0] = 1.5;
    e->mainTapR[0] = 1e16;
    e->makeFeedback();
    const double left[5] = {3e16, -3, -3, -3, -3};
    const double right[5] = {4.5, -2e16, -2e16, -2e16, -2e16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->feedbackL[i], left[i]) << i;
        EXPECT_EQ(e->feedbackR[i], right[i]) << i;
    }
    // The ten sizes added left first, then right; the other order gives 1.1e17.
    EXPECT_EQ(e->feedbackMagnitude, 1.1000000000000002e17);
}

}  // namespace
