// Small libraries shaped like VST 2.4 effects, each with one fault chosen when
// it is built (FAKE_FAULT), and one without a fault that passes its input on.
#include <cstring>

#include "vst_host_abi.h"

namespace {

using vsthost::Effect;

enum Fault { none, wrongMagic, nullRecord, noReplacing, monoInput, noDoubleReplacing };
constexpr Fault fault = static_cast<Fault>(FAKE_FAULT);

std::intptr_t VSTHOST_CALL dispatch(Effect* effect, std::int32_t opcode, std::int32_t,
                                     std::intptr_t, void*, float) {
    if (opcode == vsthost::op::close) {
        delete effect;
        return 1;
    }
    return 0;
}

template <typename Sample>
void VSTHOST_CALL passOn(Effect* effect, Sample** in, Sample** out, std::int32_t frames) {
    for (int c = 0; c < effect->numOutputs; ++c) {
        std::memmove(out[c], in[c < effect->numInputs ? c : 0], sizeof(Sample) * frames);
    }
}

Effect* createEffect() {
    // A host never closes a record with the wrong magic, so that one is not on the heap.
    static Effect unclosable{};
    Effect* effect = fault == wrongMagic ? &unclosable : new Effect{};
    effect->magic = fault == wrongMagic ? 0x50747356 : vsthost::magic;  // the bytes reversed
    effect->dispatcher = dispatch;
    effect->numInputs = fault == monoInput ? 1 : 2;
    effect->numOutputs = 2;
    effect->ioRatio = 1.0f;
    effect->uniqueID = 0x66616b65;
    if (fault != noReplacing) {
        effect->flags |= vsthost::flagCanReplacing;
        effect->processReplacing = passOn<float>;
    }
    if (fault != noDoubleReplacing) {
        effect->flags |= vsthost::flagCanDoubleReplacing;
        effect->processDoubleReplacing = passOn<double>;
    }
    return effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(vsthost::Callback host) {
    if (host(nullptr, vsthost::hostop::version, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return fault == nullRecord ? nullptr : createEffect();
}
