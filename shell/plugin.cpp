// Creation and construction of the plug-in, its parameters and its processing calls.
#include "plugin.h"

#include <cstring>
#include <new>

#include "shell/dither_seed.h"

namespace quorvane {

Quorvane::Quorvane(vst::HostCallback host)
    : AudioEffectX(host, 0, parameterCount),
      programName{},
      engine{drawDitherSeed(), drawDitherSeed()} {
    for (int i = 0; i < parameterCount; ++i)
        parameterValues[i].store(parameterInfo[i].defaultValue, std::memory_order_relaxed);
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(uniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    vst::copyText(programName, "Default", vst::programNameLimit);
}

Quorvane::~Quorvane() = default;

std::atomic<float>* Quorvane::parameterSlot(std::int32_t index) {
    return static_cast<std::uint32_t>(index) < parameterCount ? &parameterValues[index] : nullptr;
}

void Quorvane::setParameter(std::int32_t index, float value) {
    if (auto* slot = parameterSlot(index)) slot->store(value, std::memory_order_relaxed);
}

float Quorvane::getParameter(std::int32_t index) {
    const auto* slot = parameterSlot(index);
    return slot ? slot->load(std::memory_order_relaxed) : 0.0f;
}

// In index order, as Parameters lists them.
Parameters Quorvane::readParameters() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    const std::atomic<float>* v = parameterValues;
    return {v[0].load(relaxed), v[1].load(relaxed), v[2].load(relaxed),
            v[3].load(relaxed), v[4].load(relaxed), v[5].load(relaxed)};
}

void Quorvane::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
    engine.process(inputs, outputs, frames, readParameters(), getSampleRate());
}

void Quorvane::processDoubleReplacing(double** inputs, double** outputs, std::int32_t frames) {
    engine.process(inputs, outputs, frames, readParameters(), getSampleRate());
}

}  // namespace quorvane

namespace vst {

// Zero-filled memory, then construction: the engine's starting state is zero
// wherever it names no other value. `delete` through the base releases it.
AudioEffect* createEffectInstance(HostCallback host) {
    using quorvane::Quorvane;
    constexpr bool overAligned = alignof(Quorvane) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    constexpr std::align_val_t alignment{alignof(Quorvane)};
    void* memory;
    if constexpr (overAligned) {
        memory = ::operator new(sizeof(Quorvane), alignment, std::nothrow);
    } else {
        memory = ::operator new(sizeof(Quorvane), std::nothrow);
    }
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(Quorvane));
    // Construction allocates nothing more, so it cannot fail here.
    return new (memory) Quorvane(host);
}

}  // namespace vst
