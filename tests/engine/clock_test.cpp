// The host-rate side of the engine: the denormal guard, the trapezoid
// integration, the resampling clock with its ramp, and the predelay rings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/frame.h"
#include "engine_support.h"

namespace {

using enginetest::EngineProbe;
using enginetest::makeEngine;
using enginetest::oneFrame;
using enginetest::stepped;
using enginetest::with;
using quorvane::defaultParameters;
using quorvane::PredelayRing;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(DenormalGuard, ReplacesNearZeroAndKeepsUnusableSamplesOutOfTheReverb) {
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
    // Dry alone: a new instance's history is silent, so the output is the dry input.
    const quorvane::Parameters dryOnly = with(5, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        for (const bool left : {true, false}) {
            auto e = makeEngine();
            const EngineProbe probe(*e);
            // The guard takes the state before the frame's own dither step.
            const double substitute =
                static_cast<double>(left ? probe.ditherL() : probe.ditherR()) * 1.18e-17;
            const auto out = left ? oneFrame(*e, c.raw, 0.25, dryOnly)
                                  : oneFrame(*e, 0.25, c.raw, dryOnly);
            const double dry = left ? out.left : out.right;
            const double taken = left ? probe.lastInputL() : probe.lastInputR();
            EXPECT_TRUE(same(dry, c.dry == Sent ? c.raw : substitute)) << dry;
            EXPECT_TRUE(same(taken, c.reverb == Sent ? c.raw : substitute)) << taken;
            EXPECT_EQ(left ? out.right : out.left, 0.25);
            EXPECT_EQ(left ? probe.lastInputR() : probe.lastInputL(), 0.25);
        }
    }
}

TEST(Integration, SumsTrapezoidsUntilTheStepTakesThem) {
    auto e = makeEngine();
    const EngineProbe probe(*e);
    const quorvane::Parameters p = with(1, 0.5f);  // derez 0.25, fractional
    // A new instance steps at its first frame; the clock then stands at 0.25.
    oneFrame(*e, 0.5, -1.0, p);
    ASSERT_EQ(probe.derez(), 0.25);
    ASSERT_EQ(probe.clock(), 0.25);
    ASSERT_EQ(probe.accumulatedL(), 0.0);
    const double inputs[] = {1.0, 2.0, 3.0};
    // (previous + current) x 0.25, added up from the frame after the step.
    const double sums[] = {0.375, 1.125, 2.375};
    for (int k = 0; k < 3; ++k) {
        const double before = probe.clock();
        oneFrame(*e, inputs[k], -2.0 * inputs[k], p);
        ASSERT_FALSE(stepped(before, *e));
        EXPECT_EQ(probe.accumulatedL(), sums[k]);
        EXPECT_EQ(probe.accumulatedR(), -2.0 * sums[k]);
    }
    // The frame that fires the step still adds its trapezoid; the step takes the
    // sum and leaves the integrators empty.
    const double before = probe.clock();
    oneFrame(*e, 4.0, -8.0, p);
    ASSERT_TRUE(stepped(before, *e));
    EXPECT_EQ(probe.accumulatedL(), 0.0);
    EXPECT_EQ(probe.accumulatedR(), 0.0);
    EXPECT_EQ(probe.lastInputL(), 4.0);  // the next trapezoid joins this frame's input
    EXPECT_EQ(probe.clock(), 0.25);
}

TEST(Clock, StepCadence) {
    const struct {
        const char* name;
        float rate;
        float derez;
        std::vector<int> stepFrames;
        std::vector<double> clock;  // after each frame, where given
    } cases[] = {
        // A new instance's clock stands at 1: its first frame steps.
        {"whole, derez 1", 44100.0f, 1.0f, {0, 2, 4, 6, 8, 10}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {"whole, derez 1 above 0.9999", 44100.0f, 0.99995f, {0, 2, 4, 6, 8, 10}, {}},
        {"whole, derez 0.5", 96000.0f, 1.0f, {0, 3, 6, 9}, {0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1}},
        // Fractional: the step takes 1 off and keeps the rest.
        {"fractional, derez 0.25", 44100.0f, 0.5f, {0, 4, 8},
         {0.25, 0.5, 0.75, 1, 0.25, 0.5, 0.75, 1, 0.25, 0.5, 0.75, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        const EngineProbe probe(*e);
        std::vector<int> fired;
        std::vector<double> clock;
        for (int k = 0; k < 12; ++k) {
            const double before = probe.clock();
            oneFrame(*e, 0.1, -0.1, with(1, c.derez), c.rate);  // each uses derez itself
            if (stepped(before, *e)) fired.push_back(k);
            clock.push_back(probe.clock());
        }
        EXPECT_EQ(fired, c.stepFrames);
        if (!c.clock.empty()) {
            EXPECT_EQ(clock, c.clock);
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
        const EngineProbe probe(*e);
        for (const auto& call : c.before)
            e->process(in, outs, call.second, with(1, call.first), 44100.0f);
        // An empty call moves the ramp as the call itself would, and nothing else.
        e->process(in, outs, 0, with(1, c.derez), 44100.0f);
        std::vector<double> increments;
        for (int k = 0; k < c.frames; ++k)
            increments.push_back(quorvane::clockIncrement(probe.derezPrev(), probe.derez(),
                                                          c.frames, c.frames - 1 - k));
        EXPECT_EQ(increments, c.increments);
    }
    // The frame loop advances by those increments: after a four-frame call that
    // ramps from 0.25 up to 1 with no step, the clock has moved by their sum.
    auto e = makeEngine();
    const EngineProbe probe(*e);
    e->process(in, outs, 1, with(1, 0.5f), 44100.0f);  // the new instance's step: clock 0.25
    ASSERT_EQ(probe.clock(), 0.25);
    e->process(in, outs, 3, with(1, 0.5f), 44100.0f);
    EXPECT_EQ(probe.clock(), 1.0);  // 0.25 + 3 x 0.25, not yet beyond 1
}

TEST(Clock, EmptyCallWritesNothingButMovesDerez) {
    for (const int frames : {0, -1, -1000}) {
        SCOPED_TRACE(frames);
        auto e = makeEngine();
        const EngineProbe probe(*e);
        float in[1] = {0.5f};
        float out[1] = {-7.0f};
        const float* ins[2] = {in, in};
        float* outs[2] = {out, out};
        e->process(ins, outs, frames, defaultParameters, 44100.0f);
        EXPECT_EQ(out[0], -7.0f);
        EXPECT_EQ(probe.derezPrev(), 0.0);
        EXPECT_EQ(probe.derez(), 1.0);
        e->process(ins, outs, frames, with(1, 0.5f), 44100.0f);
        EXPECT_EQ(out[0], -7.0f);
        EXPECT_EQ(probe.derezPrev(), 1.0);
        EXPECT_EQ(probe.derez(), 0.25);
        // Nothing else moved: no frame was taken, no step run, no dither drawn.
        EXPECT_EQ(probe.clock(), 1.0);
        EXPECT_EQ(probe.predelayPosition(), 1);
        EXPECT_EQ(probe.ditherL(), 4294950000u);
        EXPECT_EQ(probe.ditherR(), 4294960000u);
    }
}

// A ring as a new instance has it: silent, at position 1.
std::unique_ptr<PredelayRing> newPredelay() {
    auto ring = std::make_unique<PredelayRing>();
    ring->position = 1;
    return ring;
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
        auto ring = newPredelay();
        ring->left[0] = c.cellZero;
        ring->right[0] = -c.cellZero;
        ring->position = c.startPos;
        for (std::size_t t = 0; t < c.written.size(); ++t) {
            double l = c.written[t], r = -c.written[t];
            quorvane::runPredelay(*ring, c.steps, l, r);
            EXPECT_EQ(l, c.read[t]) << "step " << t;
            EXPECT_EQ(r, -c.read[t]) << "step " << t;
            EXPECT_LE(ring->position, c.steps > c.startPos ? c.steps : c.startPos);
        }
    }
}

TEST(Predelay, FullLengthDelaysByFifteenThousandSteps) {
    ASSERT_EQ(quorvane::deriveControls(with(4, 1.0f), 44100.0f).predelaySteps, 15000);
    auto ring = newPredelay();
    ring->position = 0;
    for (int t = 0; t <= 15000 + 2; ++t) {
        double l = t == 1 ? 1.0 : 0.0, r = 0.0;
        quorvane::runPredelay(*ring, 15000, l, r);
        EXPECT_EQ(l, t == 15001 ? 1.0 : 0.0) << t;
        ASSERT_LE(ring->position, 15000);
    }
}

TEST(Predelay, TheStepTakesTheDelayedSum) {
    // Predelay 0: a new instance's first step writes cell 1 and reads cell 0, so
    // what the first frame integrated is lost in cell 1; from then on each step
    // takes its own sum. Seen in the early output, 1707 steps after the left
    // impulse reaches the networks along the shortest lines.
    auto e = makeEngine();
    const EngineProbe probe(*e);
    const quorvane::Parameters p = defaultParameters;  // derez 1: a step every second frame
    oneFrame(*e, 1.0, 0.0, p);
    for (int step = 1; step <= 1708; ++step) {
        oneFrame(*e, 0.0, 0.0, p);
        oneFrame(*e, 0.0, 0.0, p);
        // Step 1 fed the networks (frames 1 and 2: (1 + 0) + (0 + 0)).
        if (step < 1708) {
            ASSERT_EQ(probe.earlyOutL(), 0.0) << step;
        } else {
            // With the guard's tiny substitutes for the silent frames beside it.
            EXPECT_NEAR(probe.earlyOutL(), 0.0648, 1e-6);
        }
    }
}

}  // namespace
