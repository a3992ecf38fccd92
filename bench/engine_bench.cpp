// The two processing calls on quorvane::Engine: sample rates, Derez settings,
// block sizes and many instances processed round-robin; and zita-reverb in the
// same cases, the yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_signal.h"
#include "engine/engine.h"
#include "zita_reverb.h"

namespace {

using quorvane::Engine;
using quorvane::Parameters;

// Arguments: sample-rate index, Derez in thousandths, block, instances.
template <typename Sample>
void processCall(benchmark::State& state) {
    const float rate = bench::sampleRates[state.range(0)];
    Parameters p = quorvane::defaultParameters;
    p.derez = static_cast<float>(state.range(1)) / 1000.0f;
    const int block = static_cast<int>(state.range(2));
    const int count = static_cast<int>(state.range(3));

    bench::RoundRobin<Sample> io(block, rate);
    std::vector<std::unique_ptr<Engine>> engines;
    for (int i = 0; i < count; ++i) {
        engines.emplace_back(new Engine(16386u + 977u * static_cast<std::uint32_t>(i),
                                        17000u + 1319u * static_cast<std::uint32_t>(i)));
    }
    io.run(state, count, block, rate,
           [&](int i, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR) {
               // Both inputs are read before either output is written.
               const Sample* in[2] = {inL, inR};
               Sample* out[2] = {outL, outR};
               engines[i]->process(in, out, block, p, rate);
           });
    bench::reportFrames(state, static_cast<double>(block) * count, rate);
    bench::reportInstanceMemory(state, sizeof(Engine));
}

// The comparison cases at the default Derez, then the other rates and Derez
// settings, one instance, block 512.
void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "derez", "block", "instances"});
    for (int rate : {0, 2})
        for (int block : {512, 64})
            for (int count : {1, 16, 64}) b->Args({rate, 1000, block, count});
    for (int rate = 0; rate < 4; ++rate)
        for (int derez : {1000, 500, 0}) {
            if (derez == 1000 && (rate == 0 || rate == 2)) continue;  // above
            b->Args({rate, derez, 512, 1});
        }
}

BENCHMARK_TEMPLATE(processCall, float)->Apply(cases);
BENCHMARK_TEMPLATE(processCall, double)->Apply(cases);
BENCHMARK(bench::zitaCall)->Apply(bench::comparisonCases);

}  // namespace

BENCHMARK_MAIN();
