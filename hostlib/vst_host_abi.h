// The VST 2.4 record and numbers as a host sees them: the one opcode table of
// every host program here, written apart from the plug-in's own on purpose, so
// a slip in the plug-in's tables cannot hide behind itself.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Both sides call through raw pointers, so each function type crossing the library boundary must
// carry this convention.
#define VSTHOST_CALL __cdecl
#else
#define VSTHOST_CALL
#endif

namespace vsthost {

// Lays out the record that host and effect share, with the numbers that pass through it. The entry
// takes a Callback and returns an Effect; the host then calls through the record's pointers, and
// the effect answers back through the Callback. The two sides are compiled apart, so field order
// and widths are the contract. Numbers in op and hostop run in opposite directions and overlap: 1
// is close in one and version in the other.
struct Effect;
using Callback = std::intptr_t(VSTHOST_CALL*)(Effect*, std::int32_t opcode, std::int32_t index,
                                               std::intptr_t value, void* ptr, float opt);

struct Effect {
    // On 64-bit targets four padding bytes follow, so the four pointers start at 8 and the five
    // counts and flags at 40, which puts flags at 56.
    std::int32_t magic;
    std::intptr_t(VSTHOST_CALL* dispatcher)(Effect*, std::int32_t, std::int32_t, std::intptr_t,
                                             void*, float);
    void(VSTHOST_CALL* process)(Effect*, float**, float**, std::int32_t);
    void(VSTHOST_CALL* setParameter)(Effect*, std::int32_t, float);
    float(VSTHOST_CALL* getParameter)(Effect*, std::int32_t);
    std::int32_t numPrograms, numParams, numInputs, numOutputs, flags;
    std::intptr_t resvd1, resvd2;
    std::int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID, version;
    void(VSTHOST_CALL* processReplacing)(Effect*, float**, float**, std::int32_t);
    void(VSTHOST_CALL* processDoubleReplacing)(Effect*, double**, double**, std::int32_t);
    // Starts at 136 on 64-bit targets, and its 56 bytes bring the record to 192.
    char future[56];
};

using Entry = Effect*(VSTHOST_CALL*)(Callback);

#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(Effect, flags) == 56, "flags offset");
static_assert(offsetof(Effect, object) == 96, "object offset");
static_assert(offsetof(Effect, uniqueID) == 112, "uniqueID offset");
static_assert(offsetof(Effect, processReplacing) == 120, "processReplacing offset");
static_assert(offsetof(Effect, processDoubleReplacing) == 128, "processDoubleReplacing offset");
static_assert(sizeof(Effect) == 192, "effect record size");
#endif

constexpr std::int32_t magic = 0x56737450;
// Each flag is a single bit, so they combine: 0x10 with 0x20 is 0x30.
constexpr std::int32_t flagCanReplacing = 0x10;
constexpr std::int32_t flagProgramChunks = 0x20;
constexpr std::int32_t flagIsSynth = 0x100;  // an instrument: makes sound from notes, not from its input
constexpr std::int32_t flagCanDoubleReplacing = 0x1000;

namespace op {
constexpr std::int32_t open = 0, close = 1, setProgram = 2, getProgram = 3, setProgramName = 4,
                       getProgramName = 5, getParamLabel = 6, getParamDisplay = 7,
                       getParamName = 8, setSampleRate = 10, setBlockSize = 11,
                       mainsChanged = 12, editGetRect = 13, identify = 22, getChunk = 23,
                       setChunk = 24, canBeAutomated = 26, getPlugCategory = 35,
                       getEffectName = 45, getVendorString = 47, getProductString = 48,
                       getVendorVersion = 49, canDo = 51, getVstVersion = 58,
                       startProcess = 71, stopProcess = 72;
constexpr std::int32_t editOpen = 14, processEvents = 25, string2Parameter = 27,
                       getProgramNameIndexed = 29, setBypass = 44, getTailSize = 52,
                       getParameterProperties = 56, getNumMidiInputChannels = 78,
                       setProcessPrecision = 77, getNumMidiOutputChannels = 79;
}

// What a plug-in asks of its host.
namespace hostop {
// hostCallback has no case for wantMidi, so it is logged and answered with 0.
constexpr std::int32_t version = 1, wantMidi = 6, getSampleRate = 16, getBlockSize = 17;
}

}  // namespace vsthost
