// The VST 2.4 binary interface as this plug-in uses it: the effect record, the
// callback and entry signatures, and the opcode and flag numbers, as our own tables.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QUORVANE_CALL __cdecl
#else
#define QUORVANE_CALL
#endif

namespace vst {

struct AEffect;

using HostCallback = std::intptr_t(QUORVANE_CALL*)(AEffect* effect, std::int32_t opcode,
                                                   std::int32_t index, std::intptr_t value,
                                                   void* ptr, float opt);
using DispatcherProc = std::intptr_t(QUORVANE_CALL*)(AEffect* effect, std::int32_t opcode,
                                                     std::int32_t index, std::intptr_t value,
                                                     void* ptr, float opt);
using ProcessProc = void(QUORVANE_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                         std::int32_t frames);
using ProcessDoubleProc = void(QUORVANE_CALL*)(AEffect* effect, double** inputs,
                                               double** outputs, std::int32_t frames);
using SetParameterProc = void(QUORVANE_CALL*)(AEffect* effect, std::int32_t index, float value);
using GetParameterProc = float(QUORVANE_CALL*)(AEffect* effect, std::int32_t index);
using EntryProc = AEffect*(QUORVANE_CALL*)(HostCallback host);

constexpr std::int32_t effectMagic = 0x56737450;  // 'VstP'

// The record the host holds. Natural alignment gives the interface's layout on
// every 32- and 64-bit target; the static_asserts below pin the 64-bit offsets.
struct AEffect {
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // the old accumulating call; never used by 2.4 hosts
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t resvd1;  // the host's
    std::intptr_t resvd2;  // the host's
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;  // the host's
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(AEffect) == 192, "effect record size");
static_assert(offsetof(AEffect, flags) == 56, "flags offset");
static_assert(offsetof(AEffect, object) == 96, "object offset");
static_assert(offsetof(AEffect, uniqueID) == 112, "uniqueID offset");
static_assert(offsetof(AEffect, processReplacing) == 120, "processReplacing offset");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "processDoubleReplacing offset");
#else
static_assert(sizeof(AEffect) == 144, "effect record size");
#endif

namespace flags {
constexpr std::int32_t hasEditor = 1;
constexpr std::int32_t canReplacing = 16;
constexpr std::int32_t programChunks = 32;
constexpr std::int32_t isSynth = 256;
constexpr std::int32_t canDoubleReplacing = 4096;
}  // namespace flags

// Requests from the host to the effect.
enum EffectOpcode : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Requests from the effect to the host.
enum HostOpcode : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterWantMidi = 6,
};

constexpr std::int32_t identifyAnswer = 0x4E764566;  // 'NvEf'
constexpr std::int32_t interfaceVersion = 2400;

// Text limits in characters, not counting the terminator.
constexpr int paramTextLimit = 8;
constexpr int programNameLimit = 24;
constexpr int nameTextLimit = 64;

// Plug-in categories.
constexpr std::int32_t categoryEffect = 1;

}  // namespace vst
