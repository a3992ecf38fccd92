// The whole engine over long renders: what a host may send (non-finite samples,
// unusable parameters and rates) never breaks its state, and the tail decays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine_support.h"

namespace {

using enginetest::EngineProbe;
using enginetest::makeEngine;
using enginetest::with;
using quorvane::defaultParameters;
using quorvane::Engine;
using quorvane::Parameters;

// Both vectors must have the same length: render() takes the frame count from left alone and
// indexes right with it.
struct Stereo {
    std::vector<double> left, right;
};

// One generator serves both channels, drawn left then right in each frame, so a seed fixes the
// whole signal. The vectors keep their full length after silentFrom, which makes a render run on
// through the silence.
Stereo noise(int frames, std::uint32_t seed, int silentFrom) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-0.7, 0.7);
    Stereo s{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
    for (int k = 0; k < silentFrom && k < frames; ++k) {
        s.left[k] = value(random);
        s.right[k] = value(random);
    }
    return s;
}

// Passes the signal through one engine in consecutive calls, so its state carries from block to
// block. The last call takes what is left: 4000 frames in blocks of 97 make 41 full calls and one
// of 23. in and out must be different objects, because out is zeroed before in is read.
template <typename T>
void render(Engine& e, const Stereo& in, Stereo& out, const Parameters& p, float rate,
            int block = 256) {
    const int frames = static_cast<int>(in.left.size());
    out.left.assign(frames, 0.0);
    out.right.assign(frames, 0.0);
    std::vector<T> inL(block), inR(block), outL(block), outR(block);
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        for (int k = 0; k < n; ++k) {
            inL[k] = static_cast<T>(in.left[start + k]);
            inR[k] = static_cast<T>(in.right[start + k]);
        }
        const T* ins[2] = {inL.data(), inR.data()};
        T* outs[2] = {outL.data(), outR.data()};
        e.process(ins, outs, n, p, rate);
        for (int k = 0; k < n; ++k) {
            out.left[start + k] = outL[k];
            out.right[start + k] = outR[k];
        }
    }
}

// Covers from up to but not including to. The range must not be empty, or the division gives NaN.
double rms(const std::vector<double>& x, int from, int to) {
    double sum = 0.0;
    for (int k = from; k < to; ++k) sum += x[k] * x[k];
    return std::sqrt(sum / (to - from));
}

TEST(LongRender, TailStaysFiniteAndDecays) {
    // One second of noise, then 29 of silence, heard through the wet path alone.
    const int rate = 44100;
    const struct {
        const char* name;
        Parameters p;
        double lastOverFirst;  // RMS of the last five seconds over that of the first five
    } cases[] = {
        {"defaults", with(5, 1.0f), 1e-4},
        {"Regen 1", with(0, 1.0f, with(5, 1.0f)), 0.5},
        {"Regen 1, Filter 1", with(0, 1.0f, with(2, 1.0f, with(5, 1.0f))), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        const Stereo in = noise(rate * 30, 3, rate);
        Stereo out;
        render<double>(*e, in, out, c.p, 44100.0f);
        EXPECT_EQ(EngineProbe(*e).stateFault(), "");
        for (const std::vector<double>* channel : {&out.left, &out.right}) {
            // The noise ends at one second, so this window holds four seconds of pure tail. The
            // mean is taken over the window's own length, which keeps it comparable with the
            // five-second windows below.
            double previous = rms(*channel, rate, 5 * rate);
            const double first = previous;
            // Windows start at 5, 10, 15, 20 and 25 seconds. Each must be strictly quieter than
            // the one before, so a tail stuck at a constant level fails.
            for (int s = 5; s + 5 <= 30; s += 5) {
                const double now = rms(*channel, s * rate, (s + 5) * rate);
                EXPECT_LT(now, previous) << "seconds " << s << " to " << s + 5;
                previous = now;
            }
            // After the loop, previous is the window from 25 to 30 seconds.
            EXPECT_LT(previous, first * c.lastOverFirst);
            EXPECT_GT(first, 0.01);  // there was a tail to decay
        }
    }
}

TEST(NonFiniteInput, BurstIsMendedLikeSilence) {
    // A twin gets silence where the burst is: the reverb must not tell them apart,
    // only the dry path of the burst frames carries what was sent.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The burst starts one second in, while the noise still plays. With blocks of 128 it begins on
    // a call boundary (48000 = 375 * 128) and ends 44 frames into its third call.
    const int rate = 48000, burst = rate, burstLength = 300;
    Stereo in = noise(rate * 4, 11, rate * 2);
    Stereo twin = in;
    for (int k = burst; k < burst + burstLength; ++k) {
        const double values[] = {nan, inf, -inf, -nan};
        // The two conditions have different periods, so the burst has frames with both channels
        // bad, only one, or neither: 48000 is bad on the right alone, 48001 on the left alone,
        // 48002 on both, 48006 on none.
        if (k % 3 != 0) {
            in.left[k] = values[k % 4];
            twin.left[k] = 0.0;
        }
        if (k % 5 != 1) {
            in.right[k] = values[(k / 2) % 4];
            twin.right[k] = 0.0;
        }
    }
    for (const bool useDouble : {true, false}) {
        SCOPED_TRACE(useDouble ? "64-bit" : "32-bit");
        auto e = makeEngine();
        // Both engines start with makeEngine's default dither states, so the 32-bit outputs can be
        // compared exactly too.
        auto t = makeEngine();
        Stereo out, twinOut;
        const Parameters p = with(0, 0.9f);
        if (useDouble) {
            render<double>(*e, in, out, p, float(rate), 128);
            render<double>(*t, twin, twinOut, p, float(rate), 128);
        } else {
            render<float>(*e, in, out, p, float(rate), 128);
            render<float>(*t, twin, twinOut, p, float(rate), 128);
        }
        EXPECT_EQ(EngineProbe(*e).stateFault(), "");
                int differing = 0;
        for (int k = 0; k < rate * 4; ++k) {
            // Each channel is judged alone: a bad left sample must leave the right output of that
            // frame finite and equal to the twin's. Samples sent as non-finite are left out of the
            // count, since there the dry paths differ.
            const bool sentL = std::isfinite(in.left[k]), sentR = std::isfinite(in.right[k]);
            EXPECT_EQ(std::isfinite(out.left[k]), sentL) << k;
            EXPECT_EQ(std::isfinite(out.right[k]), sentR) << k;
            if (sentL && out.left[k] != twinOut.left[k]) ++differing;
            if (sentR && out.right[k] != twinOut.right[k]) ++differing;
        }
        EXPECT_EQ(differing, 0);
        // The tail goes on after the input stops.
        EXPECT_GT(rms(out.left, rate * 2 + rate / 2, rate * 3), 1e-3);
        // The window runs from 2.5 to 3 seconds, half a second after the noise ends.
        EXPECT_GT(rms(out.right, rate * 2 + rate / 2, rate * 3), 1e-3);
    }
}

TEST(UnusableInput, ParametersAndRatesKeepPositionsAndStateSound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Parameters settings[] = {
        {1.7f, 3.0f, 2.0f, 1e30f, 4.0f, inf},
        {-0.5f, -0.25f, -2.0f, -1.0f, -3.0f, -inf},
        {nan, nan, nan, nan, nan, nan},
        {inf, nan, -inf, nan, 1e30f, nan},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    // The first rate is an ordinary one, so the bad parameters are also tried alone; the last is
    // just below the largest float.
    const float rates[] = {44100.0f, 0.0f, -1.0f, nan, inf, -inf, 1.0f, 1e20f, 3.4e38f};
    const Stereo in = noise(4000, 5, 3000);
    for (const float rate : rates) {
        for (const Parameters& p : settings) {
            SCOPED_TRACE(rate);
            auto e = makeEngine();
            Stereo out;
            // The 64-bit render continues from the state the 32-bit one left. It also overwrites
            // out, which is not examined: only the engine's state matters here.
            render<float>(*e, in, out, p, rate, 97);
            render<double>(*e, in, out, p, rate, 101);
            EXPECT_EQ(EngineProbe(*e).stateFault(), "");
                        // A NaN fails both bounds, since every ordered comparison with it is
                        // false.
                        EXPECT_GE(EngineProbe(*e).derez(), 0.0005);
            EXPECT_LE(EngineProbe(*e).derez(), 1.0);
        }
    }
    // A predelay that jumps around between calls, out of range on both sides.
    auto e = makeEngine();
    // One engine takes the whole list three times, so each value meets the state left by the one
    // before, including the step from 0.5 back to 1.0 between rounds.
    const float predelays[] = {1.0f, 1e30f, -5.0f, nan, 0.3f, 2.0f, 0.0f, 1.0f, -inf, 0.5f};
    for (int round = 0; round < 3; ++round) {
        for (const float predlay : predelays) {
            Stereo out;
            render<double>(*e, in, out, with(4, predlay), 44100.0f, 333);
            // Stops at the first fault, because later renders would inherit it and hide which
            // predelay caused it.
            ASSERT_EQ(EngineProbe(*e).stateFault(), "") << predlay;
        }
    }
    EXPECT_EQ(EngineProbe(*e).stateFault(), "");
}

}  // namespace
