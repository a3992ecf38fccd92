// The LV2 plug-in: an instance holds the engine and the host's port buffers;
// each run is one 32-bit processing call of the engine.
#include <cstdint>
#include <cstring>
#include <new>

#include <lv2/core/lv2.h>

#include "lv2/ports.h"
#include "product/dither_seed.h"
#include "product/engine_parameters.h"

namespace quorvane::lv2 {
namespace {

struct Instance {
    // Each instance continues the C library's sequence for its dither, as a VST
    // instance does.
    explicit Instance(float sampleRate)
        : engine{drawDitherSeed(), drawDitherSeed()}, sampleRate(sampleRate) {}

    Engine engine;  // first: the most aligned member
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* control[parameterCount] = {};  // null while unconnected: the default counts
    float sampleRate;
    bool activatedBefore = false;
};
static_assert(alignof(Instance) > __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "made with the aligned operator new, released by delete");

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const*) {
    void* memory = ::operator new(sizeof(Instance), std::align_val_t{alignof(Instance)}, std::nothrow);
    if (!memory) return nullptr;
    // Zero-filled memory, then construction: the engine's starting state is zero
    // wherever it names no other value.
    std::memset(memory, 0, sizeof(Instance));
    // The engine takes the rate as the float a VST host hands over: the same rate
    // gives the same bits in both formats.
    return new (memory) Instance(static_cast<float>(sampleRate));
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    auto& instance = *static_cast<Instance*>(handle);
    switch (port) {
    case inputLeft:
    case inputRight:
        instance.audioIn[port - inputLeft] = static_cast<const float*>(data);
        break;
    case outputLeft:
    case outputRight:
        instance.audioOut[port - outputLeft] = static_cast<float*>(data);
        break;
    default:
        if (port >= firstControlPort && port < portCount) {
            instance.control[port - firstControlPort] = static_cast<const float*>(data);
        }
    }
}

// A host activates again after deactivating when the audio it plays next does not
// follow what came before (a new position, a transport restart): nothing of the
// old signal may ring into it. The dither states run on, as they do in every
// instance, so that the C library's sequence is drawn from only when an instance
// is made.
void activate(LV2_Handle handle) {
    auto& instance = *static_cast<Instance*>(handle);
    if (instance.activatedBefore) instance.engine.restart();
    instance.activatedBefore = true;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    auto& instance = *static_cast<Instance*>(handle);
    const float* const inputs[2] = {instance.audioIn[0], instance.audioIn[1]};
    float* const outputs[2] = {instance.audioOut[0], instance.audioOut[1]};
    if (!inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
    // Each control read once, as the call starts, like the VST parameters.
    float values[parameterCount];
    for (int i = 0; i < parameterCount; ++i) {
        const float* port = instance.control[i];
        values[i] = port ? *port : parameterInfo[i].defaultValue;
    }
    instance.engine.process(inputs, outputs, static_cast<std::int32_t>(frames),
                            parametersFrom(values), instance.sampleRate);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

constexpr LV2_Descriptor descriptor = {
    pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace
}  // namespace quorvane::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &quorvane::lv2::descriptor : nullptr;
}
