// Both builds of the processing against the reference reverb: the engine running
// the baseline kernels and frame loop, and the one running the AVX build of both,
// give the reference's bits. Off x86 the baseline build is the only one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine_support.h"
#include "reference_reverb.h"
#include "seeded.h"

namespace {

using enginetest::makeEngine;
using enginetest::with;
using quorvane::Kernels;
using quorvane::Parameters;

struct Case {
    const char* name;
    float rate;
    Parameters parameters;
};

const Case cases[] = {
    {"defaults 44.1 kHz", 44100.0f, quorvane::defaultParameters},
    {"defaults 192 kHz", 192000.0f, quorvane::defaultParameters},
    {"half derez 48 kHz", 48000.0f, with(1, 0.5f)},
    {"filter open, full regen 96 kHz", 96000.0f, with(0, 1.0f, with(2, 1.0f))},
    {"narrow filter, long predelay", 44100.0f, with(2, 0.05f, with(4, 0.3f))},
    {"slow clock, early reflections only", 88200.0f, with(1, 0.2f, with(3, 1.0f, with(5, 1.0f)))},
};

// Host blocks of every kind, so that batches, runs and calls end anywhere.
const int blockPattern[] = {512, 1, 7, 0, 33, 2048, 3, 64, 1, 4096, 15, 100};

// One call of n frames on both, through the path of sample type T; the index of
// the first frame whose bits differ, or -1.
template <typename T>
int callBoth(quorvane::Engine& engine, reference::ReferenceReverb& model, const Case& c,
             const std::vector<double>& left, const std::vector<double>& right, int n) {
    std::vector<T> inL(left.begin(), left.end()), inR(right.begin(), right.end());
    std::vector<T> outL(n + 1), outR(n + 1), modelL(n + 1), modelR(n + 1);
    const T* in[2] = {inL.data(), inR.data()};
    T* out[2] = {outL.data(), outR.data()};
    engine.process(in, out, n, c.parameters, c.rate);
    if constexpr (std::is_same_v<T, float>) {
        model.processFloat(inL.data(), inR.data(), modelL.data(), modelR.data(), n);
    } else {
        model.processDouble(inL.data(), inR.data(), modelL.data(), modelR.data(), n);
    }
    for (int k = 0; k < n; ++k) {
        if (std::memcmp(&outL[k], &modelL[k], sizeof(T)) != 0 ||
            std::memcmp(&outR[k], &modelR[k], sizeof(T)) != 0)
            return k;
    }
    return -1;
}

// Renders seeded noise with impulses through one engine and one reference, 32-bit
// and 64-bit calls in turn; the index of the first differing sample, or -1.
long firstDifference(const Kernels& kernels, const Case& c, int frames) {
    const std::uint32_t ditherL = 1557u, ditherR = 90210u;
    auto engine = std::make_unique<quorvane::Engine>(ditherL, ditherR, kernels);
    reference::ReferenceReverb model(ditherL, ditherR);
    model.sampleRate = c.rate;
    model.regen = c.parameters.regen;
    model.derezParam = c.parameters.derez;
    model.filter = c.parameters.filter;
    model.earlyRFParam = c.parameters.earlyRF;
    model.predlay = c.parameters.predlay;
    model.dryWet = c.parameters.dryWet;

    testhost::Noise noise(c.rate);
    long done = 0;
    for (int call = 0; done < frames; ++call) {
        const int n = blockPattern[call % std::size(blockPattern)];
        std::vector<double> left(n + 1), right(n + 1);
        for (int k = 0; k < n; ++k) {
            left[k] = (done + k) % 5000 == 0 ? 1.0 : 0.3 * noise.signedUnit();
            right[k] = 0.3 * noise.signedUnit();
        }
        const int differs = call % 2 == 0 ? callBoth<float>(*engine, model, c, left, right, n)
                                          : callBoth<double>(*engine, model, c, left, right, n);
        if (differs >= 0) return done + differs;
        done += n;
    }
    return -1;
}

void expectReferenceBits(const Kernels& kernels) {
    // Long enough for every ring of the grid to wrap many times, and the lowpass
    // ring at the full clock.
    for (const Case& c : cases) EXPECT_EQ(firstDifference(kernels, c, 200000), -1) << c.name;
}

TEST(Kernels, BaselineBuildGivesTheReferenceBits) {
    expectReferenceBits(quorvane::baselineKernels);
}

#if QUORVANE_AVX_BUILD
TEST(Kernels, AvxBuildGivesTheReferenceBits) {
    if (!quorvane::machineRunsAvx()) GTEST_SKIP() << "this machine does not run AVX";
    expectReferenceBits(quorvane::avxKernels);
}

TEST(Kernels, EngineRunsTheAvxBuildWhereTheMachineCan) {
    const auto engine = makeEngine();
    const quorvane::EngineProbe probe(*engine);
    const bool avx = quorvane::machineRunsAvx();
    EXPECT_EQ(&probe.kernels(), avx ? &quorvane::avxKernels : &quorvane::baselineKernels);
    EXPECT_EQ(probe.runsAvxFrameLoop(), avx);
    // Each build's frame loop goes with its kernels.
    const auto baseline = std::make_unique<quorvane::Engine>(1u, 2u, quorvane::baselineKernels);
    EXPECT_FALSE(quorvane::EngineProbe(*baseline).runsAvxFrameLoop());
}
#else
TEST(Kernels, EngineRunsTheBaselineBuildWhereThereIsNoAvx) {
    EXPECT_FALSE(quorvane::machineRunsAvx());
    const auto engine = makeEngine();
    const quorvane::EngineProbe probe(*engine);
    EXPECT_EQ(&probe.kernels(), &quorvane::baselineKernels);
    EXPECT_FALSE(probe.runsAvxFrameLoop());
}
#endif

}  // namespace
