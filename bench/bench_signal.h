// Seeded stereo noise, generated once, the round-robin reading of it that every
// case shares, and the counters every benchmark reports.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// The rates and blocks a case indexes: 44.1 and 96 kHz are the figures the
// comparisons are made at, 48 and 192 kHz the other usual rates.
constexpr float sampleRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr int noiseSeconds = 4;
constexpr int warmUpSeconds = 2;  // long enough for a feedback loop to fill the networks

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

// The same input for every processor timed: each instance in turn takes the next
// block of the noise, wrapping at its end, and writes into one pair of buffers.
template <typename Sample>
struct RoundRobin {
    StereoNoise<Sample> noise;
    std::vector<Sample> outL, outR;
    int readPos = 0;

    RoundRobin(int block, float rate)
        : noise(noiseSeconds * static_cast<int>(rate), 7), outL(block), outR(block) {}

    // Calls process(instance, inL, inR, outL, outR) for each instance once.
    template <typename Process>
    void round(int instances, int block, Process&& process) {
        for (int i = 0; i < instances; ++i) {
            if (readPos + block > noise.frames()) readPos = 0;
            process(i, noise.left.data() + readPos, noise.right.data() + readPos, outL.data(),
                    outR.data());
            readPos += block;
        }
    }

    // The warm-up, then the timed rounds.
    template <typename Process>
    void run(benchmark::State& state, int instances, int block, float rate, Process&& process) {
        const int warmUpRounds = warmUpSeconds * static_cast<int>(rate) / block + 1;
        for (int i = 0; i < warmUpRounds; ++i) round(instances, block, process);
        for (auto _ : state) {
            round(instances, block, process);
            benchmark::DoNotOptimize(outL.data());
            benchmark::ClobberMemory();
        }
    }
};

// The cases every processor is compared in: 44.1 and 96 kHz (rate 0 and 2),
// blocks of 512 and 64 frames, one instance, 16 and 64 processed round-robin.
inline void comparisonCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "block", "instances"});
    for (int rate : {0, 2})
        for (int block : {512, 64})
            for (int count : {1, 16, 64}) b->Args({rate, block, count});
}

// per_frame: time per frame of one instance (frames of all instances counted);
// realtime: seconds of audio processed per second.
inline void reportFrames(benchmark::State& state, double framesPerIteration, double sampleRate) {
    using benchmark::Counter;
    state.counters["per_frame"] =
        Counter(framesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime"] =
        Counter(framesPerIteration / sampleRate, Counter::kIsIterationInvariantRate);
}

// What one instance holds, in MiB.
inline void reportInstanceMemory(benchmark::State& state, double bytes) {
    state.counters["instance_MiB"] = bytes / (1024.0 * 1024.0);
}

// The heap in use, small blocks and mapped ones: the difference across making
// instances is what they allocated.
inline std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace bench
