// The host-rate side of the engine: the denormal guard, the trapezoid
// integration, the resampling clock with its ramp, and the predelay rings.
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
using quorvane::Engine;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(DenormalGuard, ReplacesNearZeroAndKeepsUnusableSamplesOutOfTheReverb) {
    auto e = makeEngine();
    const double substituteL = static_cast<double>(e->ditherL) * 1.18e-17;
    const double substituteR = static_cast<double>(e->ditherR) * 1.18e-17;
    enum { Sent, Substitute };
    const struct {
        double raw;
        int dry;     // what the dry path mixes
        int reverb;  // what the integrator takes in
    } cases[] = {
        {0.0, Substitute, Substitute},      {-0.0, Substitute, Substitute},
        {1.18e-23, Sent, Sent},             {-1.18e-23, Sent, Sent},
        {1.1799e-23, Substitute, Substitute}, {-4.9e-324, Substitute, Substitute},
        {1e-310, Substitute, Substitute},   {0.5, Sent, Sent},
        {3.4028234663852886e38, Sent, Sent}, {-3.4028234663852886e38, Sent, Sent},
        {3.402823466385289e38, Sent, Substitute}, {-1e300, Sent, Substitute},
        {nan, Sent, Substitute},
        {inf, Sent, Substitute},            {-inf, Sent, Substitute},
    };
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        for (const bool left : {true, false}) {
            const double substitute = left ? substituteL : substituteR;
            const std::uint32_t ditherL = e->ditherL, ditherR = e->ditherR;
            const quorvane::Frame f = left ? e->takeFrame(c.raw, 0.25, 1, 0)
                                           : e->takeFrame(0.25, c.raw, 1, 0);
            const double dry = left ? f.inputL : f.inputR;
            const double taken = left ? e->lastInputL : e->lastInputR;
            EXPECT_TRUE(same(dry, c.dry == Sent ? c.raw : substitute)) << dry;
            EXPECT_TRUE(same(taken, c.reverb == Sent ? c.raw : substitute)) << taken;
            EXPECT_EQ(left ? f.inputR : f.inputL, 0.25);
            // The guard reads the states; only the output side advances them.
            EXPECT_EQ(e->ditherL, ditherL);
            EXPECT_EQ(e->ditherR, ditherR);
        }
    }
}

TEST(Integration, SumsTrapezoidsUntilTheStepTakesThem) {
    auto e = makeEngine();
    BlockControls c = e->deriveControls(with(1, 0.5f), 44100.0f);  // derez 0.25, fractional
    ASSERT_EQ(e->derez, 0.25);
    e->derezPosition = 0.0;
    const double inputs[] = {1.0, 2.0, 3.0, 4.0};
    const double sums[] = {0.25, 1.0, 2.25, 4.0};  // (previous + current) x 0.25, added up
    for (int k = 0; k < 4; ++k) {
        e->takeFrame(inputs[k], -2.0 * inputs[k], 1, 0);
        EXPECT_FALSE(e->stepDue());
        EXPECT_EQ(e->derezAccumL, sums[k]);
        EXPECT_EQ(e->derezAccumR, -2.0 * sums[k]);
    }
    // The frame that fires the step still adds its trapezoid.
    e->takeFrame(5.0, -10.0, 1, 0);
    ASSERT_TRUE(e->stepDue());
    EXPECT_EQ(e->derezAccumL, 6.25);
    e->runStep(c);
    EXPECT_EQ(e->predelayL[1], 6.25);  // a new instance's first step writes cell 1
    EXPECT_EQ(e->predelayR[1], -12.5);
    EXPECT_EQ(e->derezAccumL, 0.0);
    EXPECT_EQ(e->derezAccumR, 0.0);
    EXPECT_EQ(e->lastInputL, 5.0);  // the next trapezoid joins this frame's input
    EXPECT_EQ(e->derezPosition, 0.25);
}

TEST(Clock, StepCadence) {
    const struct {
        const char* name;
        float rate;
        float derez;
        double forcedDerez;  // set instead of the derived value when above 0
        double start;
        std::vector<int> stepFrames;
    } cases[] = {
        {"whole, derez 1", 44100.0f, 1.0f, 0.0, 0.0, {1, 3, 5, 7, 9, 11}},
        {"whole, derez 1 above 0.9999", 44100.0f, 0.99995f, 0.0, 0.0, {1, 3, 5, 7, 9, 11}},
        {"whole, derez 0.5", 96000.0f, 1.0f, 0.0, 0.0, {2, 5, 8, 11}},
        {"fractional, derez 0.5", 44100.0f, 0.5f, 0.5, 0.0, {2, 4, 6, 8, 10}},
        {"fractional, derez 0.25", 44100.0f, 0.5f, 0.0, 0.0, {4, 8}},
        {"new instance fires at once", 44100.0f, 1.0f, 0.0, 1.0, {0, 2, 4, 6, 8, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        const BlockControls controls = e->deriveControls(with(1, c.derez), c.rate);
        if (c.forcedDerez > 0.0) e->derez = c.forcedDerez;
        e->derezPosition = c.start;
        std::vector<int> fired;
        std::vector<double> clock;
        for (int k = 0; k < 12; ++k) {
            e->takeFrame(0.1, -0.1, 1, 0);  // one-frame calls: each uses derez itself
            if (e->stepDue()) {
                fired.push_back(k);
                e->runStep(controls);
            }
            clock.push_back(e->derezPosition);
        }
        EXPECT_EQ(fired, c.stepFrames);
        if (c.forcedDerez == 0.5) {
            // 0.5, 1 (no step), 1.5 fires and returns to 0.5.
            EXPECT_EQ(clock, (std::vector<double>{0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5,
                                                  1.0, 0.5, 1.0}));
        }
    }
}

TEST(Clock, RampFromThePreviousCallsIncrement) {
    const float silence[8] = {};
    float out[8];
    const float* in[2] = {silence, silence};
    float* outs[2] = {out, out + 4};
    const struct {
        const char* name;
        std::vector<std::pair<float, int>> before;  // Derez and frames of earlier calls
        float derez;
        int frames;
        std::vector<double> increments;
    } cases[] = {
        {"first call ramps up from zero", {}, 1.0f, 4, {0.25, 0.5, 0.75, 1.0}},
        {"a one-frame first call uses derez itself", {}, 1.0f, 1, {1.0}},
        {"change from 1 to 0.25", {{1.0f, 4}}, 0.5f, 4, {0.8125, 0.625, 0.4375, 0.25}},
        {"an empty call moves the ramp start", {{1.0f, 0}}, 1.0f, 4, {1.0, 1.0, 1.0, 1.0}},
        {"an empty call after a change", {{1.0f, 4}, {0.5f, 0}}, 0.5f, 2, {0.25, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        for (const auto& call : c.before)
            e->process(in, outs, call.second, with(1, call.first), 44100.0f);
        e->deriveControls(with(1, c.derez), 44100.0f);
        std::vector<double> increments;
        for (int k = 0; k < c.frames; ++k) {
            e->derezPosition = 0.0;  // so the clock shows this frame's increment alone
            e->takeFrame(0.1, 0.1, c.frames, c.frames - 1 - k);
            increments.push_back(e->derezPosition);
        }
        EXPECT_EQ(increments, c.increments);
    }
}

TEST(Clock, EmptyCallWritesNothingButMovesDerez) {
    for (const int frames : {0, -1, -1000}) {
        SCOPED_TRACE(frames);
        auto e = makeEngine();
        float in[1] = {0.5f};
        float out[1] = {-7.0f};
        const float* ins[2] = {in, in};
        float* outs[2] = {out, out};
        e->process(ins, outs, frames, defaultParameters, 44100.0f);
        EXPECT_EQ(out[0], -7.0f);
        EXPECT_EQ(e->derezPrev, 0.0);
        EXPECT_EQ(e->derez, 1.0);
        e->process(ins, outs, frames, with(1, 0.5f), 44100.0f);
        EXPECT_EQ(out[0], -7.0f);
        EXPECT_EQ(e->derezPrev, 1.0);
        EXPECT_EQ(e->derez, 0.25);
        // Nothing else moved: no frame was taken, no step run, no dither drawn.
        EXPECT_EQ(e->derezPosition, 1.0);
        EXPECT_EQ(e->predelayPos, 1);
        EXPECT_EQ(e->ditherL, 4294950000u);
        EXPECT_EQ(e->ditherR, 4294960000u);
    }
}

TEST(Predelay, RingCyclesOverTheCellsInUse) {
    const struct {
        const char* name;
        int steps;
        int startPos;
        double cellZero;  // what cell 0 holds beforehand
        std::vector<double> written;
        std::vector<double> read;
    } cases[] = {
        // The very first step writes cell 1 and reads cell 0; then each reads what it wrote.
        {"zero steps", 0, 1, 0.0, {1, 2, 3}, {0, 2, 3}},
        {"three steps", 3, 1, 0.0, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 1, 2, 3, 4, 5}},
        {"two steps: first read is cell 2", 2, 1, 0.0, {1, 2, 3, 4}, {0, 0, 1, 2}},
        // Shrunk below the position: write there, wrap, read cell 0.
        {"shrunk below the position", 50, 80, -7.0, {9, 10}, {-7, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        e->predelayL[0] = c.cellZero;
        e->predelayR[0] = -c.cellZero;
        e->predelayPos = c.startPos;
        BlockControls controls = e->deriveControls(defaultParameters, 44100.0f);
        controls.predelaySteps = c.steps;
        for (std::size_t t = 0; t < c.written.size(); ++t) {
            e->derezAccumL = c.written[t];
            e->derezAccumR = -c.written[t];
            e->runPredelay(controls);
            EXPECT_EQ(e->derezAccumL, c.read[t]) << "step " << t;
            EXPECT_EQ(e->derezAccumR, -c.read[t]) << "step " << t;
            EXPECT_LE(e->predelayPos, c.steps > c.startPos ? c.steps : c.startPos);
        }
    }
    // Dropping from 100 to 50 steps at position 80: write 80, wrap, read 0.
    auto e = makeEngine();
    BlockControls controls = e->deriveControls(defaultParameters, 44100.0f);
    controls.predelaySteps = 50;
    e->predelayPos = 80;
    e->derezAccumL = 9.0;
    e->runPredelay(controls);
    EXPECT_EQ(e->predelayL[80], 9.0);
    EXPECT_EQ(e->predelayPos, 0);
}

TEST(Predelay, FullLengthDelaysByFifteenThousandSteps) {
    auto e = makeEngine();
    BlockControls c = e->deriveControls(with(4, 1.0f), 44100.0f);
    ASSERT_EQ(c.predelaySteps, 15000);
    e->predelayPos = 0;
    for (int t = 0; t <= 15000 + 2; ++t) {
        e->derezAccumL = t == 1 ? 1.0 : 0.0;
        e->runPredelay(c);
        EXPECT_EQ(e->derezAccumL, t == 15001 ? 1.0 : 0.0) << t;
        ASSERT_LE(e->predelayPos, 15000);
    }
}

}  // namespace
