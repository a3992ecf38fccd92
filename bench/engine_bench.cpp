// The two processing calls on quorvane::Engine: sample rates, Derez settings,
// block sizes and many instances processed round-robin.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_signal.h"
#include "engine/engine.h"

namespace {

using quorvane::Engine;
using quorvane::Parameters;

// The benchmark's first argument is an index into this table, and the rate loop in cases runs over
// all four entries, so the two must change together.
constexpr float sampleRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr int noiseSeconds = 4;
constexpr int warmUpSeconds = 2;  // long enough for the feedback loop to fill the networks

// Engines that take turns on one noise signal. They share the read position and the output
// buffers, so each engine overwrites what the one before it wrote; only the time matters here, not
// the audio.
template <typename Sample>
struct Instances {
    std::vector<std::unique_ptr<Engine>> engines;
    bench::StereoNoise<Sample> noise;
    std::vector<Sample> outL, outR;
    int readPos = 0;

    Instances(int count, int block, float rate)
        : noise(noiseSeconds * static_cast<int>(rate), 7), outL(block), outR(block) {
        // Each instance gets its own pair of dither states: instance 0 starts from 16386 and
        // 17000, instance 1 from 17363 and 18319.
        for (int i = 0; i < count; ++i) {
            engines.emplace_back(new Engine(16386u + 977u * static_cast<std::uint32_t>(i),
                                            17000u + 1319u * static_cast<std::uint32_t>(i)));
        }
    }

    // Each instance takes the next block of the noise, wrapping at its end.
    void processRound(int block, const Parameters& p, float rate) {
        for (auto& engine : engines) {
            // A block is never split at the end. At 44100 Hz the noise has 176400 frames, so 43
            // blocks of 4096 fit and the last 272 frames go unread. A block longer than the noise
            // would read past it.
            if (readPos + block > noise.frames()) readPos = 0;
            const Sample* in[2] = {noise.left.data() + readPos, noise.right.data() + readPos};
            Sample* out[2] = {outL.data(), outR.data()};
            engine->process(in, out, block, p, rate);
            readPos += block;
        }
    }
};

// Arguments: sample-rate index, Derez in thousandths, block, instances.
template <typename Sample>
void processCall(benchmark::State& state) {
    const float rate = sampleRates[state.range(0)];
    Parameters p = quorvane::defaultParameters;
    p.derez = static_cast<float>(state.range(1)) / 1000.0f;
    const int block = static_cast<int>(state.range(2));
    const int count = static_cast<int>(state.range(3));

    Instances<Sample> set(count, block, rate);
    // The division rounds down and the extra round makes up for it: at 44100 Hz and block 512, 172
    // + 1 rounds give every instance at least two seconds.
    const int warmUpRounds = warmUpSeconds * static_cast<int>(rate) / block + 1;
    for (int i = 0; i < warmUpRounds; ++i) set.processRound(block, p, rate);

    for (auto _ : state) {
        set.processRound(block, p, rate);
        benchmark::DoNotOptimize(set.outL.data());
        benchmark::ClobberMemory();
    }
    // One iteration processes a block on every instance, so 16 instances at block 32 count as 512
    // frames.
    bench::reportFrames(state, static_cast<double>(block) * count, rate);
}

void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "derez", "block", "instances"});
    for (int rate = 0; rate < 4; ++rate)
        for (int derez : {1000, 500, 0})
            for (int block : {32, 512, 4096}) b->Args({rate, derez, block, 1});
    // Many instances run only at rate index 0, 44100 Hz, with Derez at 1.0.
    for (int count : {16, 64})
        for (int block : {32, 512}) b->Args({0, 1000, block, count});
}

BENCHMARK_TEMPLATE(processCall, float)->Apply(cases);
BENCHMARK_TEMPLATE(processCall, double)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
