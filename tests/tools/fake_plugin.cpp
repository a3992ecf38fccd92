// Small libraries shaped like VST 2.4 effects, each with one fault chosen when
// it is built (FAKE_FAULT), and one without a fault that passes its input on.
// Each but one keeps two parameters, as plug-ins saved by parameter value do.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "vst_host_abi.h"

namespace {

using vsthost::Effect;

enum Fault {
    none,
    wrongMagic,
    nullRecord,
    noReplacing,
    monoInput,
    noDoubleReplacing,
    instrument,     // flags itself as one, yet has 2 in and 2 out
    nanOnHotInput,  // a sample of magnitude 4 or more in comes out as NaN
    crashes,        // a real invalid memory access in its tenth processing call
    hangsUp,        // its tenth processing call brings a hang-up request, as a closed terminal does
    keepsState,     // a state chunk whose length follows what was loaded into it
    noParameters,   // nothing for a host to set
    exits,          // its tenth processing call ends the process with exit(0)
    slow,           // each processing call takes 10 ms, for a render that lasts
    stalls,         // its first processing call never returns, whatever signal comes
};
constexpr Fault fault = static_cast<Fault>(FAKE_FAULT);
constexpr int parameterCount = fault == noParameters ? 0 : 2;

// The record first, so that the host's pointer to it is a pointer to the whole.
struct FakeEffect {
    Effect effect{};
    float parameters[2] = {0.25f, 0.75f};
};

FakeEffect* fake(Effect* effect) { return reinterpret_cast<FakeEffect*>(effect); }

constexpr int faultyCall = 10;
int processCalls = 0;
// In the first page, which no program maps; read at run time so that the
// compiler keeps the store, and not 0, which a sanitizer catches before the
// processor does.
volatile std::uintptr_t unmappedAddress = 64;
// The state a keepsState plug-in holds: 266 bytes to begin with, as one real
// plug-in's first save has.
std::vector<unsigned char> state(266, 0x5a);

void VSTHOST_CALL setParameter(Effect* effect, std::int32_t index, float value) {
    if (index >= 0 && index < parameterCount) fake(effect)->parameters[index] = value;
}

float VSTHOST_CALL getParameter(Effect* effect, std::int32_t index) {
    return index >= 0 && index < parameterCount ? fake(effect)->parameters[index] : 0.0f;
}

std::intptr_t VSTHOST_CALL dispatch(Effect* effect, std::int32_t opcode, std::int32_t,
                                     std::intptr_t value, void* ptr, float) {
    switch (opcode) {
        case vsthost::op::close:
            delete fake(effect);
            return 1;
        case vsthost::op::getChunk:
            *static_cast<void**>(ptr) = state.data();
            return static_cast<std::intptr_t>(state.size());
        case vsthost::op::setChunk: {
            const auto* bytes = static_cast<const unsigned char*>(ptr);
            state.assign(bytes, bytes + value);
            return 1;
        }
        default:
            return 0;
    }
}

template <typename Sample>
void VSTHOST_CALL passOn(Effect* effect, Sample** in, Sample** out, std::int32_t frames) {
    if (++processCalls == faultyCall) {
        if (fault == crashes) {
            *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
        }
        if (fault == hangsUp) kill(getpid(), SIGHUP);
        if (fault == exits) std::exit(0);
    }
    if (fault == slow) usleep(10000);
    while (fault == stalls) pause();
    for (int c = 0; c < effect->numOutputs; ++c) {
        std::memmove(out[c], in[c < effect->numInputs ? c : 0], sizeof(Sample) * frames);
        if (fault != nanOnHotInput) continue;
        for (std::int32_t k = 0; k < frames; ++k) {
            if (std::fabs(out[c][k]) >= Sample(4)) out[c][k] = std::numeric_limits<Sample>::quiet_NaN();
        }
    }
}

Effect* createEffect() {
    // A host never closes a record with the wrong magic, so that one is not on the heap.
    static FakeEffect unclosable{};
    Effect* effect = &(fault == wrongMagic ? &unclosable : new FakeEffect{})->effect;
    effect->magic = fault == wrongMagic ? 0x50747356 : vsthost::magic;  // the bytes reversed
    effect->dispatcher = dispatch;
    effect->setParameter = setParameter;
    effect->getParameter = getParameter;
    effect->numParams = parameterCount;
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
    if (fault == instrument) effect->flags |= vsthost::flagIsSynth;
    if (fault == keepsState) effect->flags |= vsthost::flagProgramChunks;
    return effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(vsthost::Callback host) {
    if (host(nullptr, vsthost::hostop::version, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return fault == nullRecord ? nullptr : createEffect();
}
