// The yardstick: zita-reverb (Debian's rev-plugins, LADSPA), loaded and run the
// way the benchmarks run ours, same input, same blocks, same round-robin. Its
// library is looked for at run time; where it is missing, its cases are skipped.
#pragma once

#include <benchmark/benchmark.h>
#include <ladspa.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_signal.h"
#include "module.h"

namespace bench {

// The library's file in LADSPA_PATH's folders, then in the usual ones.
class ZitaLibrary {
public:
    ZitaLibrary() {
        std::string folders = "/usr/local/lib/ladspa:/usr/lib/ladspa";
        if (const char* path = std::getenv("LADSPA_PATH")) folders = std::string(path) + ":" + folders;
        std::size_t from = 0;
        bool loaded = false;
        std::string reason;
        while (!loaded && from <= folders.size()) {
            std::size_t to = folders.find(':', from);
            if (to == std::string::npos) to = folders.size();
            const std::string file = folders.substr(from, to - from) + "/zita-reverbs.so";
            loaded = library.load(file, reason);
            from = to + 1;
        }
        if (!loaded) return;
        const auto entry =
            reinterpret_cast<LADSPA_Descriptor_Function>(library.symbol("ladspa_descriptor"));
        for (unsigned long i = 0; entry != nullptr; ++i) {
            const LADSPA_Descriptor* d = entry(i);
            if (d == nullptr) break;
            if (std::strcmp(d->Label, "zita-reverb") == 0) {
                descriptor = d;
                break;
            }
        }
    }
    ZitaLibrary(const ZitaLibrary&) = delete;
    ZitaLibrary& operator=(const ZitaLibrary&) = delete;

    const LADSPA_Descriptor* descriptor = nullptr;

private:
    vsthost::Module library;
};

// A control port's default, from its hints, as a LADSPA host sets it.
inline LADSPA_Data portDefault(const LADSPA_PortRangeHint& hint) {
    const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
    const double low = hint.LowerBound, high = hint.UpperBound;
    auto between = [&](double part) {
        return LADSPA_IS_HINT_LOGARITHMIC(h) ? std::exp(std::log(low) * (1 - part) + std::log(high) * part)
                                             : low * (1 - part) + high * part;
    };
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
        case LADSPA_HINT_DEFAULT_MINIMUM: return low;
        case LADSPA_HINT_DEFAULT_LOW: return between(0.25);
        case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5);
        case LADSPA_HINT_DEFAULT_HIGH: return between(0.75);
        case LADSPA_HINT_DEFAULT_MAXIMUM: return high;
        case LADSPA_HINT_DEFAULT_1: return 1;
        case LADSPA_HINT_DEFAULT_100: return 100;
        case LADSPA_HINT_DEFAULT_440: return 440;
        default: return 0;
    }
}

// One activated instance at its defaults: the audio ports in the order they come,
// two inputs and two outputs.
class ZitaInstance {
public:
    ZitaInstance(const LADSPA_Descriptor& d, float rate)
        : d(d), controls(d.PortCount), handle(d.instantiate(&d, static_cast<unsigned long>(rate))) {
        for (unsigned long port = 0; port < d.PortCount; ++port) {
            const LADSPA_PortDescriptor kind = d.PortDescriptors[port];
            if (LADSPA_IS_PORT_CONTROL(kind)) {
                controls[port] = portDefault(d.PortRangeHints[port]);
                d.connect_port(handle, port, &controls[port]);
            } else {
                (LADSPA_IS_PORT_INPUT(kind) ? inputs : outputs).push_back(port);
            }
        }
        if (d.activate != nullptr) d.activate(handle);
    }
    ~ZitaInstance() {
        if (d.deactivate != nullptr) d.deactivate(handle);
        d.cleanup(handle);
    }
    ZitaInstance(const ZitaInstance&) = delete;
    ZitaInstance& operator=(const ZitaInstance&) = delete;

    bool stereo() const { return inputs.size() == 2 && outputs.size() == 2; }

    // The input pointers move with the noise; a host may connect ports before every run.
    void process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
        d.connect_port(handle, inputs[0], const_cast<float*>(inL));
        d.connect_port(handle, inputs[1], const_cast<float*>(inR));
        d.connect_port(handle, outputs[0], outL);
        d.connect_port(handle, outputs[1], outR);
        d.run(handle, static_cast<unsigned long>(frames));
    }

private:
    const LADSPA_Descriptor& d;
    std::vector<LADSPA_Data> controls;
    std::vector<unsigned long> inputs, outputs;
    LADSPA_Handle handle;
};

// Arguments: sample-rate index, block, instances; zita-reverb has one path, 32-bit.
inline void zitaCall(benchmark::State& state) {
    static ZitaLibrary library;
    if (library.descriptor == nullptr) {
        state.SkipWithError("zita-reverbs.so (Debian's rev-plugins) not found: not measured");
        return;
    }
    const float rate = sampleRates[state.range(0)];
    const int block = static_cast<int>(state.range(1));
    const int count = static_cast<int>(state.range(2));
    RoundRobin<float> io(block, rate);
    std::vector<std::unique_ptr<ZitaInstance>> instances;
    const std::size_t heapBefore = heapInUse();
    for (int i = 0; i < count; ++i) instances.emplace_back(new ZitaInstance(*library.descriptor, rate));
    const double bytes = static_cast<double>(heapInUse() - heapBefore) / count;
    if (!instances[0]->stereo()) {
        state.SkipWithError("zita-reverb has not two inputs and two outputs");
        return;
    }
    io.run(state, count, block, rate,
           [&](int i, const float* inL, const float* inR, float* outL, float* outR) {
               instances[i]->process(inL, inR, outL, outR, block);
           });
    reportFrames(state, static_cast<double>(block) * count, rate);
    reportInstanceMemory(state, bytes);
}

}  // namespace bench
