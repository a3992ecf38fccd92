// The CLAP binary interface (release 1.2.10) as this plug-in uses it: the entry,
// the factory, the plug-in and host objects, the process call and its events,
// and the extensions a stereo effect offers, as our own tables. Plain C layouts
// with natural alignment; the static_asserts pin every offset the plug-in or its
// test host relies on, the same on Linux x86-64, aarch64 and Windows x64. All
// three targets have one C calling convention for these functions (on Windows
// x64, __cdecl is the Microsoft x64 convention itself), so none is spelt out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

// Three 32-bit fields with 4-byte alignment make 12 bytes. A struct that opens with a Version and
// goes on with a pointer therefore has 4 bytes of padding after it, and the pointer lands at
// offset 16.
struct Version {
    std::uint32_t major, minor, revision;
};
// The interface this plug-in was written against; hosts accept any major >= 1.
constexpr Version interfaceVersion{1, 2, 10};

// All 32 bits set, the interface's "none" for an id. In AudioPortInfo::inPlacePair it says that
// the port has no partner to share buffers with, so no real port or parameter may use it as its
// id.
constexpr std::uint32_t invalidId = 0xFFFFFFFFu;
// The numbers in namespace event mean what they say only when an event's spaceId is this one;
// another space may reuse the same numbers, so test spaceId before type.
constexpr std::uint16_t coreEventSpace = 0;
// Part of the binary layout, not a tunable limit: the name array in AudioPortInfo starts at 4, so
// flags sits at 4 + 256 = 260. The terminating null has to fit inside the 256.
constexpr std::uint32_t nameSize = 256;
// Likewise fixed by the layout: ParamInfo::module starts at 272, and 272 + 1024 = 1296 is where
// minValue begins.
constexpr std::uint32_t pathSize = 1024;

// Host and plug-in are separate binaries with their own copies of these strings, so an id has to
// be matched by its characters, never by its pointer. This one goes to PluginEntry::getFactory,
// the extension ids to Plugin::getExtension.
constexpr const char* pluginFactoryId = "clap.plugin-factory";
constexpr const char* audioPortsId = "clap.audio-ports";
constexpr const char* paramsId = "clap.params";
constexpr const char* stateId = "clap.state";
constexpr const char* tailId = "clap.tail";
constexpr const char* latencyId = "clap.latency";
constexpr const char* portStereo = "stereo";

// Declared ahead because the tables refer to one another through pointers in their function
// signatures: PluginFactory names Host and Plugin before either is defined.
struct Host;
struct Plugin;
struct Process;
struct InputEvents;
struct OutputEvents;
struct InputStream;
struct OutputStream;

// What a host finds first in the library. It calls init once before getFactory and deinit last;
// getFactory returns an untyped pointer that the caller casts according to the id it asked for.
struct PluginEntry {
    Version version;
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory)(const char* factoryId);
};

struct PluginDescriptor {
    Version version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* versionString;
    const char* description;
    const char* const* features;  // ends with a null
};

// Descriptors are listed by index, below getPluginCount, but an instance is made by its
// descriptor's id. The Host passed to createPlugin is the one that instance talks back to.
struct PluginFactory {
    std::uint32_t (*getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
    const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// One instance as a table of plain C functions. They carry no state of their own, so each gets the
// Plugin back and reaches its object through pluginData. The host's order is init, activate,
// startProcessing, process, then stopProcessing, deactivate and destroy. The slot order is the
// binary contract: swapping two members would make the host call the wrong function.
struct Plugin {
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init)(const Plugin* plugin);
    void (*destroy)(const Plugin* plugin);
    // The rate is fixed until deactivate, and framesCount of every later process call stays
    // between minFrames and maxFrames, so buffers can be sized here rather than on the audio
    // thread.
    bool (*activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                     std::uint32_t maxFrames);
    void (*deactivate)(const Plugin* plugin);
    bool (*startProcessing)(const Plugin* plugin);
    void (*stopProcessing)(const Plugin* plugin);
    void (*reset)(const Plugin* plugin);
    std::int32_t (*process)(const Plugin* plugin, const Process* process);
    const void* (*getExtension)(const Plugin* plugin, const char* id);
    void (*onMainThread)(const Plugin* plugin);
};

// The host's side, the mirror of Plugin: hostData belongs to the host and is not for the plug-in
// to touch. requestCallback asks for a later call of Plugin::onMainThread, the way to move work
// off the audio thread.
struct Host {
    Version version;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* versionString;
    const void* (*getExtension)(const Host* host, const char* extensionId);
    void (*requestRestart)(const Host* host);
    void (*requestProcess)(const Host* host);
    void (*requestCallback)(const Host* host);
};

// One port's channels, as an array of channel pointers in one sample size: data32 or data64, the
// other being null. Bit n of constantMask hints that channel n holds one value throughout the
// block.
struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

struct Process {
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    // Left untyped, as no transport layout is declared here; the member still has to hold its 8
    // bytes so that audioInputs stays at 24.
    const void* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

// What process answers: the reverb always answers continue, as it rings on.
enum ProcessStatus : std::int32_t {
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4,
};

// Every event begins with this header, so a list can hand out events of different sizes through
// one pointer type. Cast to the full event only after checking spaceId and type.
struct EventHeader {
    std::uint32_t size;  // of the whole event: how far to skip an unknown one
    std::uint32_t time;  // frame offset within the call
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

namespace event {
constexpr std::uint16_t paramValue = 5;
constexpr std::uint16_t paramMod = 6;
// Gesture events carry only a parameter id after the header, so they are shorter than
// ParamValueEvent and must not be read as one.
constexpr std::uint16_t paramGestureBegin = 7;
constexpr std::uint16_t paramGestureEnd = 8;
}  // namespace event

// The padding is implicit: 4 bytes after paramId bring cookie to 24, and 6 after key (40 to 42)
// bring value to 48. In noteId, portIndex, channel and key, -1 matches any.
struct ParamValueEvent {
    EventHeader header;
    std::uint32_t paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex, channel, key;
    double value;
};

// Read by index from 0 to size() - 1, in order of header.time. The list belongs to the host, and
// its events are good only during the call that passed it.
struct InputEvents {
    void* ctx;
    std::uint32_t (*size)(const InputEvents* list);
    const EventHeader* (*get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

namespace portFlags {
// Single bits to be combined with |: a main port that also takes doubles has 1 | 2 = 3.
constexpr std::uint32_t isMain = 1;
constexpr std::uint32_t supports64Bits = 2;
constexpr std::uint32_t prefers64Bits = 4;
constexpr std::uint32_t requiresCommonSampleSize = 8;
}  // namespace portFlags

struct AudioPortInfo {
    std::uint32_t id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    std::uint32_t inPlacePair;
};

struct PluginAudioPorts {
    std::uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

namespace paramFlags {
// Bits of ParamInfo::flags at the interface's own positions, with gaps where it defines flags not
// listed here; stepped and automatable together give 1 | 32 = 33.
constexpr std::uint32_t isStepped = 1;
constexpr std::uint32_t isHidden = 4;
constexpr std::uint32_t isReadonly = 8;
constexpr std::uint32_t isAutomatable = 32;
constexpr std::uint32_t isModulatable = 1024;
}  // namespace paramFlags

struct ParamInfo {
    std::uint32_t id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams {
    std::uint32_t (*count)(const Plugin* plugin);
    bool (*getInfo)(const Plugin* plugin, std::uint32_t index, ParamInfo* info);
    // Takes the parameter's id, as do the two text calls, whereas getInfo takes a position from 0
    // to count() - 1. The two need not be equal.
    bool (*getValue)(const Plugin* plugin, std::uint32_t id, double* value);
    bool (*valueToText)(const Plugin* plugin, std::uint32_t id, double value, char* out,
                        std::uint32_t capacity);
    bool (*textToValue)(const Plugin* plugin, std::uint32_t id, const char* text, double* value);
    // Carries parameter events when no process call is there to bring them; the host never runs it
    // at the same time as process.
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// read may deliver fewer bytes than asked, so a reader loops until it has enough; 0 means the end
// of the stream and a negative result an error. OutputStream::write can fall short in the same
// way.
struct InputStream {
    void* ctx;
    std::int64_t (*read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* ctx;
    std::int64_t (*write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState {
    bool (*save)(const Plugin* plugin, const OutputStream* stream);
    bool (*load)(const Plugin* plugin, const InputStream* stream);
};

// Samples; this many or more is a tail without end.
constexpr std::uint32_t endlessTail = 0x7FFFFFFFu;

struct PluginTail {
    std::uint32_t (*get)(const Plugin* plugin);
};

struct PluginLatency {
    std::uint32_t (*get)(const Plugin* plugin);
};

// A failure from here on means that a member was added, resized or moved: put the struct back
// rather than adjust the number, since hosts are built against these offsets.
static_assert(sizeof(Version) == 12);
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, init) == 16 &&
              offsetof(PluginEntry, deinit) == 24 && offsetof(PluginEntry, getFactory) == 32);
static_assert(sizeof(PluginFactory) == 24 && offsetof(PluginFactory, getPluginDescriptor) == 8 &&
              offsetof(PluginFactory, createPlugin) == 16);
static_assert(sizeof(PluginDescriptor) == 88 && offsetof(PluginDescriptor, id) == 16 &&
              offsetof(PluginDescriptor, name) == 24 && offsetof(PluginDescriptor, vendor) == 32 &&
              offsetof(PluginDescriptor, url) == 40 && offsetof(PluginDescriptor, manualUrl) == 48 &&
              offsetof(PluginDescriptor, supportUrl) == 56 &&
              offsetof(PluginDescriptor, versionString) == 64 &&
              offsetof(PluginDescriptor, description) == 72 &&
              offsetof(PluginDescriptor, features) == 80);
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, pluginData) == 8 &&
              offsetof(Plugin, init) == 16 && offsetof(Plugin, destroy) == 24 &&
              offsetof(Plugin, activate) == 32 && offsetof(Plugin, deactivate) == 40 &&
              offsetof(Plugin, startProcessing) == 48 && offsetof(Plugin, stopProcessing) == 56 &&
              offsetof(Plugin, reset) == 64 && offsetof(Plugin, process) == 72 &&
              offsetof(Plugin, getExtension) == 80 && offsetof(Plugin, onMainThread) == 88);
static_assert(sizeof(Host) == 88 && offsetof(Host, hostData) == 16 && offsetof(Host, name) == 24 &&
              offsetof(Host, versionString) == 48 && offsetof(Host, getExtension) == 56 &&
              offsetof(Host, requestRestart) == 64 && offsetof(Host, requestProcess) == 72 &&
              offsetof(Host, requestCallback) == 80);
static_assert(sizeof(AudioBuffer) == 32 && offsetof(AudioBuffer, data64) == 8 &&
              offsetof(AudioBuffer, channelCount) == 16 && offsetof(AudioBuffer, latency) == 20 &&
              offsetof(AudioBuffer, constantMask) == 24);
static_assert(sizeof(Process) == 64 && offsetof(Process, framesCount) == 8 &&
              offsetof(Process, transport) == 16 && offsetof(Process, audioInputs) == 24 &&
              offsetof(Process, audioOutputs) == 32 && offsetof(Process, audioInputsCount) == 40 &&
              offsetof(Process, audioOutputsCount) == 44 && offsetof(Process, inEvents) == 48 &&
              offsetof(Process, outEvents) == 56);
static_assert(sizeof(EventHeader) == 16 && offsetof(EventHeader, time) == 4 &&
              offsetof(EventHeader, spaceId) == 8 && offsetof(EventHeader, type) == 10 &&
              offsetof(EventHeader, flags) == 12);
static_assert(sizeof(ParamValueEvent) == 56 && offsetof(ParamValueEvent, paramId) == 16 &&
              offsetof(ParamValueEvent, cookie) == 24 && offsetof(ParamValueEvent, noteId) == 32 &&
              offsetof(ParamValueEvent, portIndex) == 36 && offsetof(ParamValueEvent, channel) == 38 &&
              offsetof(ParamValueEvent, key) == 40 && offsetof(ParamValueEvent, value) == 48);
static_assert(sizeof(InputEvents) == 24 && offsetof(InputEvents, size) == 8 &&
              offsetof(InputEvents, get) == 16);
static_assert(sizeof(OutputEvents) == 16 && offsetof(OutputEvents, tryPush) == 8);
static_assert(sizeof(AudioPortInfo) == 288 && offsetof(AudioPortInfo, name) == 4 &&
              offsetof(AudioPortInfo, flags) == 260 && offsetof(AudioPortInfo, channelCount) == 264 &&
              offsetof(AudioPortInfo, portType) == 272 && offsetof(AudioPortInfo, inPlacePair) == 280);
static_assert(sizeof(PluginAudioPorts) == 16);
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, flags) == 4 &&
              offsetof(ParamInfo, cookie) == 8 && offsetof(ParamInfo, name) == 16 &&
              offsetof(ParamInfo, module) == 272 && offsetof(ParamInfo, minValue) == 1296 &&
              offsetof(ParamInfo, maxValue) == 1304 && offsetof(ParamInfo, defaultValue) == 1312);
static_assert(sizeof(PluginParams) == 48 && offsetof(PluginParams, flush) == 40);
static_assert(sizeof(InputStream) == 16 && sizeof(OutputStream) == 16);
static_assert(sizeof(PluginState) == 16 && sizeof(PluginTail) == 8 && sizeof(PluginLatency) == 8);

}  // namespace clap
