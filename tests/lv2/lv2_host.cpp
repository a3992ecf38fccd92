// The tests' LV2 host: the binary loaded once per run, instances made on it, and
// the instances the tests drive.
#include "lv2_host.h"

#include <gtest/gtest.h>

#include <string>

#include "module.h"

namespace lv2test {
namespace {

}  // namespace

const LV2_Descriptor* descriptor(std::uint32_t index) {
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    // Loaded once, and kept to the end of the run.
    static vsthost::Module library;
    static std::string reason;
    static const bool loaded = library.load(QUORVANE_LV2_LIBRARY, reason);
    library.keep();
    static Entry entry =
        loaded ? reinterpret_cast<Entry>(library.symbol("lv2_descriptor")) : nullptr;
    if (!entry) {
        ADD_FAILURE() << "cannot load lv2_descriptor from " << QUORVANE_LV2_LIBRARY << ": "
                      << (loaded ? "no such symbol" : reason);
        return nullptr;
    }
    return entry(index);
}

Instance::Instance(double sampleRate) : lv2(descriptor()) {
    if (lv2) handle = lv2->instantiate(lv2, sampleRate, "/nonexistent/quorvane.lv2/", nullptr);
    if (!handle) ADD_FAILURE() << "instantiate returned no instance";
}

Instance::~Instance() {
    if (handle) lv2->cleanup(handle);
}

void Instance::connectAll(float* inL, float* inR, float* outL, float* outR) {
    connect(inLeft, inL);
    connect(inRight, inR);
    connect(outLeft, outL);
    connect(outRight, outR);
    for (std::uint32_t i = 0; i < 6; ++i) connect(firstControl + i, &controls[i]);
}

}  // namespace lv2test
