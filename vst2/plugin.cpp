// Creation and construction of the plug-in, its parameters and its processing calls.
#include "plugin.h"

#include <cstring>
#include <new>

#include "product/dither_seed.h"
#include "product/identity.h"

namespace quorvane {

Quorvane::Quorvane(vst::HostCallback host)
    : AudioEffectX(host, 0, parameterCount),
      programName{},
      engine{drawDitherSeed(), drawDitherSeed()} {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(uniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    vst::copyText(programName, "Default", vst::programNameLimit);
}

Quorvane::~Quorvane() = default;

void Quorvane::setParameter(std::int32_t index, float value) { parameters.set(index, value); }

float Quorvane::getParameter(std::int32_t index) { return parameters.get(index); }

void Quorvane::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
    engine.process(inputs, outputs, frames, parameters.read(), getSampleRate());
}

void Quorvane::processDoubleReplacing(double** inputs, double** outputs, std::int32_t frames) {
    engine.process(inputs, outputs, frames, parameters.read(), getSampleRate());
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
