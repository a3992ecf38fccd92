// What the safety programs share: the built plug-in loaded once, a seeded
// generator, and the awkward floats a host or a stored state can hand over.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "float_bits.h"
#include "loaded_library.h"
#include "plugin_host.h"
#include "seeded.h"

namespace safety {

using testhost::Noise;

// The library at path, loaded on first use; a program that cannot load it stops.
inline const vsthost::Library& pluginLibrary(const std::string& path = QUORVANE_LIBRARY) {
    std::string error;
    const vsthost::Library* library = testhost::loadedLibrary(path, error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    return *library;
}

// A new instance of the loaded plug-in, started as hosts start it.
inline std::unique_ptr<vsthost::Plugin> newPlugin(float sampleRate = 44100.0f,
                                                   std::int32_t blockSize = 2048) {
    vsthost::Effect* effect = pluginLibrary().entry()(vsthost::hostCallback);
    if (!effect) {
        std::fprintf(stderr, "the plug-in's entry returned no instance\n");
        std::exit(2);
    }
    auto plugin = std::make_unique<vsthost::Plugin>(effect);
    plugin->start(sampleRate, blockSize);
    return plugin;
}

using testhost::bitsOf;
using testhost::floatFromBits;

// Floats outside the host's 0-1 range or at its edges, every kind of NaN included.
inline const float awkwardFloats[] = {
    0.0f, -0.0f, 1.0f, 0.9999f, 1.0000001f, -1e-7f, 1.5f, 2.0f, -0.5f, -1.0f, 100.0f, 1e10f,
    -1e10f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(), floatFromBits(0x00400000),  // subnormal
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    floatFromBits(0x7fc12345),  // a NaN with a payload
    floatFromBits(0x7f800001),  // a signalling NaN
};

template <typename Sample>
bool allFinite(const Sample* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
    }
    return true;
}

}  // namespace safety
