// Small libraries shaped like VST 2.4 effects, each with one fault chosen when
// it is built (FAKE_FAULT), and one without a fault that passes its input on.
// Each keeps two parameters and no chunk, as plug-ins saved by parameter value do.
#include <cstring>

#include "host_abi.h"

namespace {

using testhost::Effect;

enum Fault { none, wrongMagic, nullRecord, noReplacing, monoInput, noDoubleReplacing };
constexpr Fault fault = static_cast<Fault>(FAKE_FAULT);
constexpr int parameterCount = 2;

// The record first, so that the host's pointer to it is a pointer to the whole.
struct FakeEffect {
    Effect effect{};
    float parameters[parameterCount] = {0.25f, 0.75f};
};

FakeEffect* fake(Effect* effect) { return reinterpret_cast<FakeEffect*>(effect); }

void TESTHOST_CALL setParameter(Effect* effect, std::int32_t index, float value) {
    if (index >= 0 && index < parameterCount) fake(effect)->parameters[index] = value;
}

float TESTHOST_CALL getParameter(Effect* effect, std::int32_t index) {
    return index >= 0 && index < parameterCount ? fake(effect)->parameters[index] : 0.0f;
}

std::intptr_t TESTHOST_CALL dispatch(Effect* effect, std::int32_t opcode, std::int32_t,
                                     std::intptr_t, void*, float) {
    if (opcode == testhost::op::close) {
        delete fake(effect);
        return 1;
    }
    return 0;
}

template <typename Sample>
void TESTHOST_CALL passOn(Effect* effect, Sample** in, Sample** out, std::int32_t frames) {
    for (int c = 0; c < effect->numOutputs; ++c) {
        std::memmove(out[c], in[c < effect->numInputs ? c : 0], sizeof(Sample) * frames);
    }
}

Effect* createEffect() {
    // A host never closes a record with the wrong magic, so that one is not on the heap.
    static FakeEffect unclosable{};
    Effect* effect = &(fault == wrongMagic ? &unclosable : new FakeEffect{})->effect;
    effect->magic = fault == wrongMagic ? 0x50747356 : testhost::magic;  // the bytes reversed
    effect->dispatcher = dispatch;
    effect->setParameter = setParameter;
    effect->getParameter = getParameter;
    effect->numParams = parameterCount;
    effect->numInputs = fault == monoInput ? 1 : 2;
    effect->numOutputs = 2;
    effect->ioRatio = 1.0f;
    effect->uniqueID = 0x66616b65;
    if (fault != noReplacing) {
        effect->flags |= testhost::flagCanReplacing;
        effect->processReplacing = passOn<float>;
    }
    if (fault != noDoubleReplacing) {
        effect->flags |= testhost::flagCanDoubleReplacing;
        effect->processDoubleReplacing = passOn<double>;
    }
    return effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(testhost::Callback host) {
    if (host(nullptr, testhost::hostop::version, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return fault == nullRecord ? nullptr : createEffect();
}
