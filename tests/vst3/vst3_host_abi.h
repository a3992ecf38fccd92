// The VST3 binary interface as the test host sees it, written apart from the
// plug-in's own definitions on purpose, so that a slip in those cannot hide
// behind itself: the IDs as the byte strings hosts compare, the result codes,
// the structures with their offsets, and the virtual tables in slot order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(_WIN32)
// Part of the binary contract: in 32-bit Windows code __stdcall makes the called function pop its
// arguments, so a mismatch would upset the stack; 64-bit code ignores it.
#define VST3HOST_CALL __stdcall
#else
#define VST3HOST_CALL
#endif

namespace vst3host {

using tresult = std::int32_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using ParamID = std::uint32_t;
using ParamValue = double;
using Speakers = std::uint64_t;
using String128 = char16_t[128];

// Compare results with ok rather than by sign: resultFalse is 1, and on Linux invalidArgument is 2
// while noInterface is -1.
constexpr tresult ok = 0;
constexpr tresult resultFalse = 1;
#if defined(_WIN32)
// COM's HRESULTs, with the top bit set: spelled unsigned because they exceed the int32 range, then
// cast to the negative number with the same bits.
constexpr tresult noInterface = static_cast<tresult>(0x80004002u);
constexpr tresult invalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult notImplemented = static_cast<tresult>(0x80004001u);
#else
constexpr tresult noInterface = -1;
constexpr tresult invalidArgument = 2;
constexpr tresult notImplemented = 3;
#endif

// An ID as hosts compare it: 16 bytes.
struct Id {
    // Raw bytes without a terminator, and zeros may occur inside, as in funknown, so IDs are
    // compared with memcmp over 16 bytes and not as C strings.
    char bytes[16];
    const char* data() const { return bytes; }
    char* data() { return bytes; }
};
// 32 hex digits to the 16 bytes they spell, left to right.
Id idFromHex(const char* hex);
std::string hexOf(const char* bytes);  // upper-case digits

// An interface's ID as two byte strings: the four words read left to right
// (Linux, macOS), and COM's GUID bytes (Windows).
struct InterfaceId {
    const char* words;
    // The same ID with its first four bytes reversed and the next two pairs swapped, the last
    // eight left alone: pluginBase's 22888DDB 156E 45AE becomes DB8D8822 6E15 AE45.
    const char* windows;
    Id id() const {
#if defined(_WIN32)
        return idFromHex(windows);
#else
        return idFromHex(words);
#endif
    }
};

namespace iids {
// Inline gives each of these one object in the whole program, so a HostObject, which takes its ID
// by reference as a template argument, is the same type in each source file.
inline constexpr InterfaceId funknown{"0000000000000000C000000000000046", "0000000000000000C000000000000046"};
inline constexpr InterfaceId pluginBase{"22888DDB156E45AE8358B34808190625", "DB8D88226E15AE458358B34808190625"};
inline constexpr InterfaceId factory{"7A4D811C52114A1FAED9D2EE0B43BF9F", "1C814D7A11521F4AAED9D2EE0B43BF9F"};
inline constexpr InterfaceId factory2{"0007B650F24B4C0BA464EDB9F00B2ABB", "50B607004BF20B4CA464EDB9F00B2ABB"};
inline constexpr InterfaceId factory3{"4555A2ABC1234E579B12291036878931", "ABA2554523C1574E9B12291036878931"};
inline constexpr InterfaceId component{"E831FF31F2D54301928EBBEE25697802", "31FF31E8D5F20143928EBBEE25697802"};
inline constexpr InterfaceId audioProcessor{"42043F99B7DA453CA569E79D9AAEC33D", "993F0442DAB73C45A569E79D9AAEC33D"};
inline constexpr InterfaceId editController{"DCD7BBE37742448DA874AACC979C759E", "E3BBD7DC42778D44A874AACC979C759E"};
inline constexpr InterfaceId connectionPoint{"70A4156F6E6E4026989148BFAA60D8D1", "6F15A4706E6E2640989148BFAA60D8D1"};
inline constexpr InterfaceId stream{"C3BF6EA2309947529B6BF9901EE33E9B", "A26EBFC3993052479B6BF9901EE33E9B"};
inline constexpr InterfaceId parameterChanges{"A47796630BB64A56B44384A8466FEB9D", "639677A4B60B564AB44384A8466FEB9D"};
inline constexpr InterfaceId paramValueQueue{"01263A18ED074F6F98C9D3564686F9BA", "183A260107ED6F4F98C9D3564686F9BA"};
}  // namespace iids

// The sheet's numbers a host passes.
constexpr int32 audio = 0, event = 1, input = 0, output = 1, mainBus = 0, auxBus = 1;
// Bit sets with one bit per speaker: 0x3 has two bits, for two channels, and 0x80000 has only bit
// 19, for one.
constexpr Speakers stereo = 0x3, mono = 0x80000;
constexpr int32 sample32 = 0, sample64 = 1, realtime = 0;
constexpr uint32 infiniteTail = 0xFFFFFFFFu;

struct FactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};
struct ClassInfo {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
};
// basics is nested whole, so classFlags starts at its size, 116, and vendor at 116 + 4 + 128 =
// 248.
struct ClassInfo2 {
    ClassInfo basics;
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};
// char16_t takes 2 bytes on these platforms, while wchar_t takes 4 on Linux, so name fills 128
// bytes and classFlags starts at 52 + 128 = 180. The category strings stay 8-bit.
struct ClassInfoW {
    char cid[16];
    int32 cardinality;
    char category[32];
    char16_t name[64];
    uint32 classFlags;
    char subCategories[128];
    char16_t vendor[64];
    char16_t version[64];
    char16_t sdkVersion[64];
};
struct BusInfo {
    int32 mediaType, direction, channelCount;
    String128 name;
    int32 busType;
    uint32 flags;
};
// Three int32s end at 12; the double is aligned to 8, so 4 bytes of padding put sampleRate at 16
// and make the size 24.
struct ProcessSetup {
    int32 processMode, symbolicSampleSize, maxSamplesPerBlock;
    double sampleRate;
};
// Padding of 4 bytes puts silenceFlags at 8. Its bit n stands for channel n, so 3 marks both
// channels of a stereo bus silent.
struct AudioBusBuffers {
    int32 numChannels;
    std::uint64_t silenceFlags;
    void** channelBuffers;  // float** or double**, as the sample size says
};
struct ParameterChangesInterface;
// Five int32s end at 20, and padding puts the first pointer at 24; seven pointers of 8 bytes bring
// the size to 80. numInputs and numOutputs count buses, not channels, and give the lengths of the
// two arrays.
struct ProcessData {
    int32 processMode, symbolicSampleSize, numSamples, numInputs, numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    void* inputParameterChanges;
    void* outputParameterChanges;
    void* inputEvents;
    void* outputEvents;
    void* processContext;
};
// Three 256-byte strings after the ID put stepCount at 4 + 768 = 772, and the double then falls on
// 776, a multiple of 8, with no padding.
struct ParameterInfo {
    ParamID id;
    String128 title, shortTitle, units;
    int32 stepCount;
    double defaultNormalizedValue;
    int32 unitId, flags;
};

// Checked at compile time, since a shifted member would otherwise show only as garbled values
// across the binary border.
static_assert(sizeof(FactoryInfo) == 452 && offsetof(FactoryInfo, flags) == 448, "PFactoryInfo");
static_assert(sizeof(ClassInfo) == 116 && offsetof(ClassInfo, name) == 52, "PClassInfo");
static_assert(sizeof(ClassInfo2) == 440 && offsetof(ClassInfo2, classFlags) == 116 &&
                  offsetof(ClassInfo2, vendor) == 248 && offsetof(ClassInfo2, version) == 312,
              "PClassInfo2");
static_assert(sizeof(ClassInfoW) == 696 && offsetof(ClassInfoW, subCategories) == 184 &&
                  offsetof(ClassInfoW, version) == 440, "PClassInfoW");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, flags) == 272, "BusInfo");
static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8, "AudioBusBuffers");
// Holds only with 8-byte pointers, so the header does not compile for a 32-bit target.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, outputs) == 32 &&
                  offsetof(ProcessData, outputParameterChanges) == 48, "ProcessData");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, unitId) == 784,
              "ParameterInfo");

// Virtual tables, slot by slot.
struct Unknown {
    // Slots follow declaration order, so methods here and in the derived interfaces must not be
    // reordered or inserted. There is no virtual destructor, as it would take slots of its own;
    // objects end through release.
    virtual tresult VST3HOST_CALL queryInterface(const char* iid, void** obj) = 0;
    virtual uint32 VST3HOST_CALL addRef() = 0;
    virtual uint32 VST3HOST_CALL release() = 0;
};
struct PluginBase : Unknown {
    virtual tresult VST3HOST_CALL initialize(Unknown* context) = 0;
    virtual tresult VST3HOST_CALL terminate() = 0;
};
// Holds the slots of all three factory versions: those up to createInstance belong to the first,
// getClassInfo2 to the second, and the last two to the third. Call the later ones only through a
// pointer that was queried for, as from factory3().
struct Factory : Unknown {
    virtual tresult VST3HOST_CALL getFactoryInfo(FactoryInfo* info) = 0;
    virtual int32 VST3HOST_CALL countClasses() = 0;
    virtual tresult VST3HOST_CALL getClassInfo(int32 index, ClassInfo* info) = 0;
    virtual tresult VST3HOST_CALL createInstance(const char* cid, const char* iid, void** obj) = 0;
    virtual tresult VST3HOST_CALL getClassInfo2(int32 index, ClassInfo2* info) = 0;
    virtual tresult VST3HOST_CALL getClassInfoUnicode(int32 index, ClassInfoW* info) = 0;
    virtual tresult VST3HOST_CALL setHostContext(Unknown* context) = 0;
};
struct Stream : Unknown {
    virtual tresult VST3HOST_CALL read(void* buffer, int32 bytes, int32* done) = 0;
    virtual tresult VST3HOST_CALL write(void* buffer, int32 bytes, int32* done) = 0;
    virtual tresult VST3HOST_CALL seek(int64 position, int32 mode, int64* result) = 0;
    virtual tresult VST3HOST_CALL tell(int64* position) = 0;
};
struct Component : PluginBase {
    virtual tresult VST3HOST_CALL getControllerClassId(char* cid) = 0;
    virtual tresult VST3HOST_CALL setIoMode(int32 mode) = 0;
    virtual int32 VST3HOST_CALL getBusCount(int32 type, int32 direction) = 0;
    virtual tresult VST3HOST_CALL getBusInfo(int32 type, int32 direction, int32 index, BusInfo& bus) = 0;
    virtual tresult VST3HOST_CALL getRoutingInfo(void* in, void* out) = 0;
    virtual tresult VST3HOST_CALL activateBus(int32 type, int32 direction, int32 index, std::uint8_t state) = 0;
    virtual tresult VST3HOST_CALL setActive(std::uint8_t state) = 0;
    virtual tresult VST3HOST_CALL setState(Stream* state) = 0;
    virtual tresult VST3HOST_CALL getState(Stream* state) = 0;
};
// Has no initialize or terminate: both go through Component, so the host only queries and releases
// this pointer.
struct AudioProcessor : Unknown {
    virtual tresult VST3HOST_CALL setBusArrangements(Speakers* in, int32 inCount, Speakers* out, int32 outCount) = 0;
    virtual tresult VST3HOST_CALL getBusArrangement(int32 direction, int32 index, Speakers& arrangement) = 0;
    virtual tresult VST3HOST_CALL canProcessSampleSize(int32 size) = 0;
    virtual uint32 VST3HOST_CALL getLatencySamples() = 0;
    virtual tresult VST3HOST_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VST3HOST_CALL setProcessing(std::uint8_t state) = 0;
    virtual tresult VST3HOST_CALL process(ProcessData& data) = 0;
    virtual uint32 VST3HOST_CALL getTailSamples() = 0;
};
// setComponentState takes the processor's saved state; setState and getState deal with the
// controller's own.
struct EditController : PluginBase {
    virtual tresult VST3HOST_CALL setComponentState(Stream* state) = 0;
    virtual tresult VST3HOST_CALL setState(Stream* state) = 0;
    virtual tresult VST3HOST_CALL getState(Stream* state) = 0;
    virtual int32 VST3HOST_CALL getParameterCount() = 0;
    virtual tresult VST3HOST_CALL getParameterInfo(int32 index, ParameterInfo& info) = 0;
    // No length is passed: the text must have room for a String128, 128 units with the terminator.
    virtual tresult VST3HOST_CALL getParamStringByValue(ParamID id, ParamValue value, char16_t* text) = 0;
    virtual tresult VST3HOST_CALL getParamValueByString(ParamID id, char16_t* text, ParamValue& value) = 0;
    virtual ParamValue VST3HOST_CALL normalizedParamToPlain(ParamID id, ParamValue value) = 0;
    virtual ParamValue VST3HOST_CALL plainParamToNormalized(ParamID id, ParamValue value) = 0;
    virtual ParamValue VST3HOST_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3HOST_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3HOST_CALL setComponentHandler(Unknown* handler) = 0;
    virtual void* VST3HOST_CALL createView(const char* name) = 0;
};
struct ParamValueQueue : Unknown {
    virtual ParamID VST3HOST_CALL getParameterId() = 0;
    virtual int32 VST3HOST_CALL getPointCount() = 0;
    virtual tresult VST3HOST_CALL getPoint(int32 index, int32& offset, ParamValue& value) = 0;
    virtual tresult VST3HOST_CALL addPoint(int32 offset, ParamValue value, int32& index) = 0;
};
struct ParameterChanges : Unknown {
    virtual int32 VST3HOST_CALL getParameterCount() = 0;
    virtual ParamValueQueue* VST3HOST_CALL getParameterData(int32 index) = 0;
    // index is an output: the queue's place, whether found or newly made. In Changes the returned
    // queue still belongs to the list.
    virtual ParamValueQueue* VST3HOST_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

}  // namespace vst3host
