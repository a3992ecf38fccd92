// The reduced-rate core: the five-way mix, the four networks on the delay grid,
// the sinc lowpass ring, the limited regeneration gain and the crossed feedback,
// each driven through the pieces the step runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "engine/feedback_mix.h"
#include "engine_support.h"

namespace {

using enginetest::with;
using quorvane::BlockControls;
using quorvane::FeedbackState;
using quorvane::PendingInput;
using quorvane::StageOutputs;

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
        quorvane::mixFiveOf(c.x, y);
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
        quorvane::mixFiveOf(x, y);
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
Outputs outputsOf(const StageOutputs& out) {
    Outputs o{{quorvane::left(out.earlyOut), quorvane::right(out.earlyOut)}};
    for (int i = 0; i < 5; ++i) {
        o.v[2 + i] = quorvane::left(out.mainTap[i]);
        o.v[7 + i] = quorvane::right(out.mainTap[i]);
    }
    return o;
}

// A grid as a new instance has it (about 0.7 MB: on the heap).
std::unique_ptr<quorvane::Grid> newGrid() {
    auto grid = std::make_unique<quorvane::Grid>();
    quorvane::resetGrid(*grid);
    return grid;
}

// One step of the networks as the frame loop runs it, in a run of its own.
StageOutputs networkStep(quorvane::Grid& grid, double earlyL, double earlyR,
                         const double (&mainInL)[5], const double (&mainInR)[5]) {
    quorvane::GridRun run = quorvane::startRun(grid);
    quorvane::feedEarlyNetworks(run, earlyL, earlyR);
    quorvane::feedMainNetworks(run, run.step, mainInL, mainInR);
    StageOutputs out;
    quorvane::kernelsForThisMachine().runStages(run, out);
    run.step = run.step + 1;
    quorvane::endRun(grid, run);
    return out;
}

bool positionsInRange(const quorvane::Grid& grid) {
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        const int last = quorvane::ringSize[cell] - 1;
        if (grid.positionL[cell] < 0 || grid.positionL[cell] > last) return false;
        if (grid.positionR[cell] < 0 || grid.positionR[cell] > last) return false;
    }
    return true;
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
        auto grid = newGrid();
        for (int t = 0; t <= c.arrival; ++t) {
            const Outputs o = outputsOf(networkStep(*grid, t == 0 ? c.earlyL : 0.0,
                                                    t == 0 ? c.earlyR : 0.0,
                                                    t == 0 ? c.mainInL : none,
                                                    t == 0 ? c.mainInR : none));
            for (int i = 0; i < 12; ++i) {
                if (t < c.arrival) {
                    ASSERT_EQ(o.v[i], 0.0) << "step " << t << ", output " << i;
                } else {
                    EXPECT_DOUBLE_EQ(o.v[i], c.first.v[i]) << "output " << i;
                }
            }
        }
        EXPECT_TRUE(positionsInRange(*grid));
    }
}

TEST(Networks, ShortestLineWrapsWithinTheStep) {
    // Cell 21 has 138 slots: written at 137, it is read at slot 0 in the same step.
    auto grid = newGrid();
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        grid->positionL[cell] = quorvane::ringSize[cell] - 1;
        grid->positionR[cell] = quorvane::ringSize[cell] - 1;
    }
    const double none[5] = {};
    networkStep(*grid, 0.0, 0.0, none, none);
    for (int cell = 0; cell < quorvane::cellCount; ++cell) {
        EXPECT_EQ(grid->positionL[cell], 0) << cell;
        EXPECT_EQ(grid->positionR[cell], 0) << cell;
    }
}

// The controls of a call with its kernel, as the start of the call hands them on.
BlockControls controlsWithKernel(const quorvane::Parameters& p) {
    BlockControls c = quorvane::deriveControls(p, 44100.0f);
    quorvane::buildSincKernel(c.filterWidth, c.sincKernel);
    return c;
}

TEST(Lowpass, ValueMeetsTapJExactlyJStepsLater) {
    const struct {
        float filter;
        std::int32_t firPos;
    } cases[] = {
        {0.5f, 0},      // a new instance: 0, then down from the top
        {0.5f, 5},      // the taps run across the end of the ring
        {1.0f, -1},     // a stored -1 is normal; the filter runs without filterActive too
        {0.1f, 40000},  // out of range: brought back to the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firPos);
        const BlockControls controls = controlsWithKernel(with(2, c.filter));
        const double scale = 0.25 * std::sqrt(controls.filterWidth);
        auto ring = std::make_unique<quorvane::LowpassRing>();
        ring->position = c.firPos;
        // A step's sum, as the batch that completes it gives it.
        auto stepOutput = [&](double earlyL, double earlyR) {
            const std::int32_t at = quorvane::writeLowpassRing(*ring, earlyL, earlyR);
            quorvane::LowpassSums sums;
            quorvane::kernelsForThisMachine().sumLowpass(controls.sincKernel, ring->left,
                                                         ring->right, at, sums);
            return quorvane::filterOutput(quorvane::stereo(sums.left[0], sums.right[0]),
                                          controls);
        };
        EXPECT_EQ(quorvane::left(stepOutput(1.0, -2.0)), 0.0);  // not among its own step's taps
        for (int j = 1; j <= 80; ++j) {
            const quorvane::Stereo filtered = stepOutput(0.0, 0.0);
            const double weight = j <= 71 ? controls.sincKernel[j] : 0.0;
            EXPECT_EQ(quorvane::left(filtered), weight * scale) << j;
            EXPECT_EQ(quorvane::right(filtered), -2.0 * weight * scale) << j;
            if (j == 36) {
                EXPECT_EQ(quorvane::left(filtered), scale);  // the centre tap, weight 1
            }
            ASSERT_GE(ring->position, -1);
            ASSERT_LE(ring->position, quorvane::tuning::firRingSize - 1);
        }
    }
}

TEST(Feedback, FirstStepOfANewInstanceReadsZeros) {
    // Regen 1 and a loud first frame: the networks hold nothing yet, so the
    // step's early output, its feedback and its history are all still zero.
    auto e = enginetest::makeEngine();
    const quorvane::EngineProbe probe(*e);
    enginetest::oneFrame(*e, 0.75, -0.5, with(0, 1.0f));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(probe.feedback().latestL[i], 0.0);
        EXPECT_EQ(probe.feedback().latestR[i], 0.0);
    }
    EXPECT_EQ(probe.feedback().magnitude, 0.0);
    EXPECT_EQ(probe.earlyOutL(), 0.0);
    EXPECT_EQ(probe.history().newestL, 0.0);
    EXPECT_EQ(probe.history().newestR, 0.0);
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
        const BlockControls controls =
            quorvane::deriveControls(with(2, c.filter, with(0, c.regen)), 44100.0f);
        const double gain = quorvane::regenGain(controls, c.filteredL, c.filteredR, c.magnitude);
        EXPECT_EQ(gain, c.gain);
        // On the channel with no filtered signal, a fed-back 1 enters as the gain itself.
        PendingInput p{};
        for (int i = 0; i < 5; ++i) p.feedbackSumL[i] = p.feedbackSumR[i] = 1.0;
        double inL[5], inR[5];
        quorvane::formMainInputs(p, gain, quorvane::stereo(c.filteredL, c.filteredR), inL, inR);
        const double* seen = c.filteredR == 0.0 ? inR : inL;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], c.gain) << i;
    }
}

TEST(Feedback, InjectsTheMeanOfTheLastTwoOrTheLatestAlone) {
    for (const float filter : {0.5f, 1.0f}) {
        SCOPED_TRACE(filter);
        const BlockControls c = quorvane::deriveControls(with(2, filter, with(0, 1.0f)), 44100.0f);
        FeedbackState f{};
        for (int i = 0; i < 5; ++i) {
            f.previousL[i] = 2.0;
            f.previousR[i] = -4.0;
            f.latestL[i] = 1.0 + i;
            f.latestR[i] = -1.0 - i;
        }
        f.magnitude = 7.0;
        PendingInput p{};
        quorvane::takeFeedbackInput(c, f, p);
        EXPECT_EQ(p.feedbackMagnitude, 7.0);  // the limiter's input of the step before
        const double gain = quorvane::regenGain(c, 0.0, 0.0, 0.0);
        double inL[5], inR[5];
        quorvane::formMainInputs(p, gain, quorvane::stereo(0.0, 0.0), inL, inR);
        for (int i = 0; i < 5; ++i) {
            if (filter < 1.0f) {
                EXPECT_EQ(inL[i], (2.0 + (1.0 + i)) * (0.000321 * 0.5));
                EXPECT_EQ(inR[i], (-4.0 + (-1.0 - i)) * (0.000321 * 0.5));
            } else {
                EXPECT_EQ(inL[i], (1.0 + i) * 0.000321);
                EXPECT_EQ(inR[i], (-1.0 - i) * 0.000321);
            }
            // The latest values become the previous ones for the next step.
            EXPECT_EQ(f.previousL[i], 1.0 + i);
            EXPECT_EQ(f.previousR[i], -1.0 - i);
        }
    }
}

TEST(Feedback, OnlyElementZeroCrossesBetweenTheChannels) {
    StageOutputs out{};
    out.mainTap[0] = quorvane::stereo(1.5, 1e16);
    FeedbackState f{};
    quorvane::mixFeedback(out, f);
    const double left[5] = {3e16, -3, -3, -3, -3};
    const double right[5] = {4.5, -2e16, -2e16, -2e16, -2e16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.latestL[i], left[i]) << i;
        EXPECT_EQ(f.latestR[i], right[i]) << i;
    }
    // The ten sizes added left first, then right; the other order gives 1.1e17.
    EXPECT_EQ(f.magnitude, 1.1000000000000002e17);
}

}  // namespace
