// One case through the built plug-in: the host's processReplacing call on an
// instance made by the library's entry, 44100 Hz, block 512, default parameters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_signal.h"
#include "plugin_host.h"

namespace {

template <typename Sample>
void pluginProcess(benchmark::State& state) {
    constexpr float rate = 44100.0f;
    constexpr int block = 512;
    // Declared before the plug-in, so it is destroyed after it, on the early returns too.
    vsthost::Library library;
    std::string error;
    if (!library.load(QUORVANE_LIBRARY, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vsthost::Effect* effect = library.entry()(vsthost::hostCallback);
    if (effect == nullptr) {
        state.SkipWithError("the entry made no instance");
        return;
    }
    vsthost::Plugin plugin(effect);
    plugin.start(rate, block);

    // Four seconds from seed 7, the same noise engine_bench.cpp feeds its engines at this rate.
    bench::StereoNoise<Sample> noise(4 * static_cast<int>(rate), 7);
    std::vector<Sample> outL(block), outR(block);
    int readPos = 0;
    // Warm-up and timed loop share this lambda and its read position, so the timed blocks carry on
    // where the warm-up stopped. The position wraps after 344 blocks, when fewer than 512 frames
    // are left.
    auto processBlock = [&] {
        if (readPos + block > noise.frames()) readPos = 0;
        plugin.process(noise.left.data() + readPos, noise.right.data() + readPos, outL.data(),
                       outR.data(), block);
        readPos += block;
    };
    // 88200 / 512 rounds down to 172 blocks, just under two seconds.
    for (int i = 0; i < 2 * static_cast<int>(rate) / block; ++i) processBlock();

    for (auto _ : state) {
        processBlock();
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    bench::reportFrames(state, block, rate);
}

BENCHMARK_TEMPLATE(pluginProcess, float);
BENCHMARK_TEMPLATE(pluginProcess, double);

}  // namespace

BENCHMARK_MAIN();
