// Our plug-in as a host runs it: the host's processReplacing and
// processDoubleReplacing calls on instances made by the library's entry,
// default parameters; and zita-reverb in the same cases, the yardstick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_signal.h"
#include "plugin_host.h"
#include "zita_reverb.h"

namespace {

// Arguments: sample-rate index, block, instances.
template <typename Sample>
void pluginProcess(benchmark::State& state) {
    const float rate = bench::sampleRates[state.range(0)];
    const int block = static_cast<int>(state.range(1));
    const int count = static_cast<int>(state.range(2));
    vsthost::Library library;
    std::string error;
    if (!library.load(QUORVANE_LIBRARY, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
    const std::size_t heapBefore = bench::heapInUse();
    for (int i = 0; i < count; ++i) {
        vsthost::Effect* effect = library.entry()(vsthost::hostCallback);
        if (effect == nullptr) {
            state.SkipWithError("the entry made no instance");
            return;
        }
        plugins.emplace_back(new vsthost::Plugin(effect));
        plugins.back()->start(rate, block);
    }
    const double bytes = static_cast<double>(bench::heapInUse() - heapBefore) / count;

    bench::RoundRobin<Sample> io(block, rate);
    io.run(state, count, block, rate,
           [&](int i, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR) {
               // The host's calls take the input as writable; the plug-in only reads it.
               plugins[i]->process(const_cast<Sample*>(inL), const_cast<Sample*>(inR), outL, outR,
                                   block);
           });
    bench::reportFrames(state, static_cast<double>(block) * count, rate);
    bench::reportInstanceMemory(state, bytes);
}

BENCHMARK_TEMPLATE(pluginProcess, float)->Apply(bench::comparisonCases);
BENCHMARK_TEMPLATE(pluginProcess, double)->Apply(bench::comparisonCases);
BENCHMARK(bench::zitaCall)->Apply(bench::comparisonCases);

}  // namespace

BENCHMARK_MAIN();
