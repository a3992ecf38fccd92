// Trampolines from the effect record to the virtual calls, the request dispatcher,
// and the answers the base gives for requests a plug-in does not override.
#include "effect_base.h"

#include <cmath>
#include <cstring>

namespace vst {
namespace {

// The constructor stores `this` in the record as an AudioEffect*, so the cast back from the
// untyped pointer must name that same type; virtual calls then reach the derived plug-in.
AudioEffect* instanceOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

// The record holds plain function pointers, which cannot be member functions. After effClose the
// instance is gone, and `e` with it, so the result is returned without touching either again.
std::intptr_t QUORVANE_CALL dispatchEntry(AEffect* e, std::int32_t opcode, std::int32_t index,
                                          std::intptr_t value, void* ptr, float opt) {
    return instanceOf(e)->dispatcher(opcode, index, value, ptr, opt);
}

void QUORVANE_CALL processEntry(AEffect*, float**, float**, std::int32_t) {
    // The accumulating call predates 2.4; hosts use processReplacing.
}

void QUORVANE_CALL processReplacingEntry(AEffect* e, float** in, float** out, std::int32_t n) {
    instanceOf(e)->processReplacing(in, out, n);
}

// The slot is filled for every plug-in; one that does not override the double call lands in the
// empty base body, which leaves the outputs unwritten. A plug-in that sets canDoubleReplacing must
// therefore override it.
void QUORVANE_CALL processDoubleReplacingEntry(AEffect* e, double** in, double** out,
                                               std::int32_t n) {
    instanceOf(e)->processDoubleReplacing(in, out, n);
}

void QUORVANE_CALL setParameterEntry(AEffect* e, std::int32_t index, float value) {
    instanceOf(e)->setParameter(index, value);
}

float QUORVANE_CALL getParameterEntry(AEffect* e, std::int32_t index) {
    return instanceOf(e)->getParameter(index);
}

}  // namespace

// `effect{}` zeroes the record first, so the flags and any field not named below start at zero.
// The derived constructor then replaces the channel counts and the ID and sets its flags, before
// VSTPluginMain hands the record to the host.
AudioEffect::AudioEffect(HostCallback host, std::int32_t numPrograms, std::int32_t numParams)
    : hostCallback(host), effect{} {
    effect.magic = effectMagic;
    effect.dispatcher = dispatchEntry;
    effect.process = processEntry;
    effect.setParameter = setParameterEntry;
    effect.getParameter = getParameterEntry;
    effect.numPrograms = numPrograms;
    effect.numParams = numParams;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.ioRatio = 1.0f;
    effect.object = this;
    effect.uniqueID = 0x4e6f4566;  // a placeholder until the plug-in names itself
    effect.version = 1;
    effect.processReplacing = processReplacingEntry;
    effect.processDoubleReplacing = processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::processDoubleReplacing(double**, double**, std::int32_t) {}
void AudioEffect::setParameter(std::int32_t, float) {}
float AudioEffect::getParameter(std::int32_t) { return 0.0f; }
void AudioEffect::setProgramName(const char*) {}
// The text defaults write a terminator, so a host reading its buffer back finds an empty string
// and not leftover bytes.
void AudioEffect::getProgramName(char* name) { name[0] = '\0'; }
void AudioEffect::getParameterLabel(std::int32_t, char* text) { text[0] = '\0'; }
void AudioEffect::getParameterDisplay(std::int32_t, char* text) { text[0] = '\0'; }
void AudioEffect::getParameterName(std::int32_t, char* text) { text[0] = '\0'; }
// Zero is the size of the chunk: nothing is offered, and the host's pointer is left as it was.
std::int32_t AudioEffect::getChunk(void**, bool) { return 0; }
std::int32_t AudioEffect::setChunk(void*, std::int32_t, bool) { return 0; }

// Relaxed order is enough because the rate is a lone value that publishes no other data; a
// processing call that reads it once at its start uses one rate throughout.
void AudioEffect::setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }

// Touches only the bits in `flag`: with flags at 0x11, clearing 0x10 leaves 0x01, and clearing it
// again changes nothing.
void AudioEffect::setFlag(std::int32_t flag, bool state) {
    if (state) {
        effect.flags |= flag;
    } else {
        effect.flags &= ~flag;
    }
}

std::intptr_t AudioEffect::dispatcher(std::int32_t opcode, std::int32_t index,
                                      std::intptr_t value, void* ptr, float opt) {
    // Every request that writes through ptr checks it first: hosts probe with null.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    // close() runs while the derived object is still whole, then the virtual destructor takes it
    // down. The record is a member, so the host's pointer to it ends here too, and nothing after
    // the delete may use a member.
    case effClose:
        close();
        delete this;
        return 1;
    case effSetProgram:
        return 0;  // no programs beyond the one name
    case effGetProgram:
        return 0;
    case effSetProgramName:
        if (ptr) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (ptr) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (ptr) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (ptr) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (ptr) getParameterName(index, text);
        return 0;
    // The rate arrives in `opt`, while the block size below arrives in `value`.
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<std::int32_t>(value));
        return 0;
    case effMainsChanged:
        if (value != 0) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case effIdentify:
        return identifyAnswer;
    // `ptr` is the address of a pointer that getChunk fills in; the answer is the byte count. A
    // nonzero index becomes isPreset.
    case effGetChunk:
        if (!ptr) return 0;
        return getChunk(static_cast<void**>(ptr), index != 0);
    // A null block is passed on unchecked, so an override has to refuse it itself, as
    // Quorvane::setChunk does together with blocks that are too short.
    case effSetChunk:
        return setChunk(ptr, static_cast<std::int32_t>(value), index != 0);
    default:
        return 0;
    }
}

// Only a firm 1 from canDo counts; the default answer of 0 makes no call to the host. An override
// of resume() that still wants MIDI has to call this one.
void AudioEffectX::resume() {
    // A plug-in that wants MIDI events says so when it is switched on.
    if (canDo("receiveVstMidiEvent") == 1 && hostCallback) {
        hostCallback(getAeffect(), audioMasterWantMidi, 0, 1, nullptr, 0.0f);
    }
}

// Answers the requests that AudioEffectX adds and leaves the rest, opening and closing included,
// to the base dispatcher.
std::intptr_t AudioEffectX::dispatcher(std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated:
        // With numParams at 6, index 5 answers 1, while 6 and -1 answer 0.
        return (index >= 0 && index < getAeffect()->numParams) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        // A null buffer stops the test before the getter runs, so an override may write without
        // checking. The default getters return false, which answers 0 with the buffer untouched.
        return (ptr && getEffectName(text)) ? 1 : 0;
    case effGetVendorString:
        return (ptr && getVendorString(text)) ? 1 : 0;
    case effGetProductString:
        return (ptr && getProductString(text)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return ptr ? canDo(text) : -1;  // a missing text names no capability
    case effGetVstVersion:
        return getVstVersion();
    default:
        // For effClose this call deletes the object, so its result is returned directly with no
        // member used afterwards.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace vst
