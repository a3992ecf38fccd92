// Seeded stereo noise, generated once, and the counters every benchmark reports.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench {

// A few seconds of noise per channel: enough that no block repeats the cache
// pattern of the one before, small enough to generate before timing starts.
template <typename Sample>
struct StereoNoise {
    std::vector<Sample> left, right;

    StereoNoise(int frames, std::uint64_t seed) : left(frames), right(frames) {
        std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(static_cast<std::uint32_t>(state >> 32)) / 4294967296.0 * 2.0 - 1.0;
        };
        for (int k = 0; k < frames; ++k) {
            left[k] = static_cast<Sample>(0.5 * next());
            right[k] = static_cast<Sample>(0.5 * next());
        }
    }
    int frames() const { return static_cast<int>(left.size()); }
};

// per_frame: time per frame of one instance (frames of all instances counted);
// realtime: seconds of audio processed per second.
inline void reportFrames(benchmark::State& state, double framesPerIteration, double sampleRate) {
    using benchmark::Counter;
    state.counters["per_frame"] =
        Counter(framesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime"] =
        Counter(framesPerIteration / sampleRate, Counter::kIsIterationInvariantRate);
}

}  // namespace bench
