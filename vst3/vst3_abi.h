// The VST3 binary interface as this plug-in uses it, as our own definitions:
// scalar types, result codes, interface IDs in the platform's byte order, the
// interfaces' virtual tables in slot order, and the structures hosts pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// On 32-bit Windows __stdcall makes the called function remove its arguments from the stack, so
// each interface method and its override must carry this macro; x64 compilers accept and ignore
// it.
#define QUORVANE_VST3_CALL __stdcall
#else
#define QUORVANE_VST3_CALL
#endif

namespace vst3 {

using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char8 = char;
using char16 = char16_t;  // a UTF-16 unit, whatever the size of the system's wchar_t
using TChar = char16;
using String128 = char16[128];  // the terminator included
using TUID = char[16];
using FIDString = const char8*;
using ParamID = std::uint32_t;
using ParamValue = double;
using SampleRate = double;
using SpeakerArrangement = std::uint64_t;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// Result codes. "True" answers are kResultTrue, which is 0; the error codes are
// COM's on Windows.
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
// A plain no rather than an error, and positive. Test results against kResultOk, not by sign: the
// Windows errors below are negative, but elsewhere most of them are positive too.
constexpr tresult kResultFalse = 1;
#if defined(_WIN32)
// The literal does not fit a signed 32-bit integer, so it is written unsigned and cast: 0x80004002
// becomes -2147467262 with the same bits.
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// These numbers differ from the Windows set, so code must use the names and never the values.
constexpr tresult kNoInterface = -1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// An interface or class ID as the 16 bytes hosts compare, from its four words.
struct Uid {
    unsigned char bytes[16];
    // Compares 16 raw bytes, not a C string: FUnknown's ID starts with eight zero bytes, where a
    // string comparison would stop at once. A null pointer equals no ID; any other must point to
    // 16 readable bytes.
    bool operator==(const char* other) const {
        return other && std::memcmp(bytes, other, sizeof bytes) == 0;
    }
    // Needs room for 16 bytes and adds no terminator; unlike the comparison above, it does not
    // check for null.
    void copyTo(char* destination) const { std::memcpy(destination, bytes, sizeof bytes); }
};

// Only the first eight bytes depend on the platform. For IPluginBase's words 22888DDB 156E45AE
// they are DB 8D 88 22 6E 15 AE 45 on Windows and 22 88 8D DB 15 6E 45 AE elsewhere; the last
// eight are 83 58 B3 48 08 19 06 25 on both.
constexpr Uid makeUid(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4) {
    // The braces zero the bytes: before C++20 a constexpr function may not hold an uninitialised
    // variable.
    Uid id{};
    // Highest byte first: four bytes are shifted down by 24, 16, 8 and 0 bits.
    const auto bigEndian = [&id](int at, std::uint32_t word, int bytes) {
        for (int i = 0; i < bytes; ++i)
            id.bytes[at + i] = static_cast<unsigned char>(word >> (8 * (bytes - 1 - i)));
    };
#if defined(_WIN32)
    // COM's GUID layout: the first word, then each half of the second, little-endian.
    const auto littleEndian = [&id](int at, std::uint32_t word, int bytes) {
        for (int i = 0; i < bytes; ++i) id.bytes[at + i] = static_cast<unsigned char>(word >> (8 * i));
    };
    littleEndian(0, w1, 4);
    // The second word counts as two 16-bit numbers, each reversed on its own: 156E45AE gives 6E 15
    // at bytes 4 and 5, then AE 45 at 6 and 7. Reversing it as one 32-bit number would give a
    // different ID.
    littleEndian(4, w2 >> 16, 2);
    littleEndian(6, w2 & 0xFFFFu, 2);
#else
    bigEndian(0, w1, 4);
    bigEndian(4, w2, 4);
#endif
    bigEndian(8, w3, 4);
    bigEndian(12, w4, 4);
    return id;
}

// Media, bus directions and types, speakers, processing, parameters.
constexpr MediaType kAudio = 0;
constexpr MediaType kEvent = 1;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;
constexpr BusType kMain = 0;
constexpr uint32 kDefaultActive = 1;
// One bit per speaker, so the number of set bits is the channel count: 0x3 has two.
constexpr SpeakerArrangement kStereo = 0x3;  // left and right
constexpr int32 kSample32 = 0;
constexpr int32 kSample64 = 1;
constexpr uint32 kNoTail = 0;
// The largest uint32, reserved as a marker; other getTailSamples answers are lengths in samples.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
constexpr int32 kCanAutomate = 1;
constexpr UnitID kRootUnitId = 0;

// Factory and class flags.
constexpr int32 kManyInstances = 0x7FFFFFFF;
constexpr int32 kFactoryUnicode = 16;
constexpr uint32 kDistributable = 1;

// The texts fill 64 + 256 + 128 = 448 bytes, terminators included, which puts flags at 448.
struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Starts with the same members as PClassInfo, 116 bytes in all, so classFlags lands at 116 and
// subCategories at 120 without padding.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Category and sub-categories stay 8-bit; the other texts are UTF-16.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    // 64 units are 128 bytes, which moves classFlags from 116 in PClassInfo2 to 180 here. Filled
    // through copyWide, this array allows a limit of 63 at most, since the terminator takes one
    // more unit.
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Three int32 take 12 bytes; the double needs 8-byte alignment, so four bytes of padding put it at
// 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, bit 0 for the first: a set bit says that channel is silent, so 0x3
    // marks both channels of a stereo bus.
    std::uint64_t silenceFlags;
    // Both members share one pointer, and nothing here says which is meant: ProcessData's
    // symbolicSampleSize decides. Reading the other one would take float samples for doubles or
    // the reverse. The pointer leads to numChannels channel pointers.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// Declared ahead because ProcessData needs only pointers to it; the definition has to wait for
// FUnknown.
class IParameterChanges;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be zero: hosts can call process without audio just to deliver parameter changes, so the
    // buffers must not be assumed present.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    // Untyped because this header defines no event or context types; the members must stay all the
    // same, as they hold the places hosts fill.
    void* inputEvents;
    void* outputEvents;
    void* processContext;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, not of values: 0 means continuous, 1 a switch with two values, n a list
    // of n + 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// The same on x86-64 Linux and Windows x64.
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52, "PClassInfo");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, subCategories) == 120 &&
                  offsetof(PClassInfo2, sdkVersion) == 376, "PClassInfo2");
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW");
// No member is wider than four bytes, so there is no padding: 12 bytes of integers, 256 of name,
// then busType at 268.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268, "BusInfo");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers");
// Five int32 end at 20 and padding brings the first pointer to 24; seven 8-byte pointers then end
// at 80. These sums hold only with 64-bit pointers, hence the condition around the checks.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, processContext) == 72, "ProcessData");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, flags) == 788, "ParameterInfo");
#endif

// The interfaces: virtual tables in slot order, no virtual destructor (not part
// of the binary interface), each with its ID.
class FUnknown {
public:
    // Slots 0 to 2 of every interface below. A found interface comes with a reference the caller
    // must release, which handOut adds.
    virtual tresult QUORVANE_VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 QUORVANE_VST3_CALL addRef() = 0;
    // The way a holder gives an object up: with no virtual destructor, deleting through an
    // interface pointer would be undefined, so the object must free itself when its count reaches
    // zero.
    virtual uint32 QUORVANE_VST3_CALL release() = 0;
    // A static member takes no slot and no space in the object. Each derived interface declares
    // its own iid, which hides this one.
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IPluginBase : public FUnknown {
public:
    virtual tresult QUORVANE_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult QUORVANE_VST3_CALL terminate() = 0;
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult QUORVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 QUORVANE_VST3_CALL countClasses() = 0;
    virtual tresult QUORVANE_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both IDs are typed as strings but are 16 raw bytes without a terminator; compare them with
    // Uid's operator, never as text.
    virtual tresult QUORVANE_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Each later factory interface derives from the one before and appends its methods, so the older
// slots keep their numbers: getClassInfo2 is slot 7, getClassInfoUnicode 8 and setHostContext 9.
// One pointer can therefore serve all three factory IDs.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult QUORVANE_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult QUORVANE_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult QUORVANE_VST3_CALL setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

class IBStream : public FUnknown {
public:
    virtual tresult QUORVANE_VST3_CALL read(void* buffer, int32 bytes, int32* bytesRead) = 0;
    // The buffer is not const although it is only read from, and const cannot convert to it:
    // writeState passes a local, writable array.
    virtual tresult QUORVANE_VST3_CALL write(void* buffer, int32 bytes, int32* bytesWritten) = 0;
    virtual tresult QUORVANE_VST3_CALL seek(int64 position, int32 mode, int64* result) = 0;
    virtual tresult QUORVANE_VST3_CALL tell(int64* position) = 0;
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

class IComponent : public IPluginBase {
public:
    virtual tresult QUORVANE_VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult QUORVANE_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 QUORVANE_VST3_CALL getBusCount(MediaType type, BusDirection direction) = 0;
    // References cross the binary interface as plain pointers. Turning one into a value parameter
    // would break calls from hosts, even where the code still compiles.
    virtual tresult QUORVANE_VST3_CALL getBusInfo(MediaType type, BusDirection direction,
                                                  int32 index, BusInfo& bus) = 0;
    virtual tresult QUORVANE_VST3_CALL getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
    virtual tresult QUORVANE_VST3_CALL activateBus(MediaType type, BusDirection direction,
                                                   int32 index, TBool state) = 0;
    virtual tresult QUORVANE_VST3_CALL setActive(TBool state) = 0;
    virtual tresult QUORVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult QUORVANE_VST3_CALL getState(IBStream* state) = 0;
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID QUORVANE_VST3_CALL getParameterId() = 0;
    virtual int32 QUORVANE_VST3_CALL getPointCount() = 0;
    // The offset counts samples from the start of the current block, and the value is normalised,
    // 0 to 1.
    virtual tresult QUORVANE_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult QUORVANE_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 QUORVANE_VST3_CALL getParameterCount() = 0;
    // The index runs over the parameters changed in this block, not over IDs; ask the queue's
    // getParameterId which one it is.
    virtual IParamValueQueue* QUORVANE_VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* QUORVANE_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

// Derives from FUnknown separately from IComponent, so a Processor holds two FUnknown bases and a
// direct conversion to FUnknown is ambiguous: go through one of the two interfaces, and the same
// one each time, since hosts compare that pointer for identity. One override of addRef and release
// serves both tables.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult QUORVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 inputCount,
                                                          SpeakerArrangement* outputs,
                                                          int32 outputCount) = 0;
    virtual tresult QUORVANE_VST3_CALL getBusArrangement(BusDirection direction, int32 index,
                                                         SpeakerArrangement& arrangement) = 0;
    virtual tresult QUORVANE_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 QUORVANE_VST3_CALL getLatencySamples() = 0;
    virtual tresult QUORVANE_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult QUORVANE_VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult QUORVANE_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 QUORVANE_VST3_CALL getTailSamples() = 0;
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// Implemented by the host and called by the controller. A user's edit is bracketed: beginEdit,
// performEdit for each new value, then endEdit, so the host can record it as one gesture.
class IComponentHandler : public FUnknown {
public:
    virtual tresult QUORVANE_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult QUORVANE_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult QUORVANE_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult QUORVANE_VST3_CALL restartComponent(int32 flags) = 0;
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IPlugView;  // an editor; this plug-in has none

class IEditController : public IPluginBase {
public:
    // Receives the processor's state, so that the controller shows the same values; setState and
    // getState below carry the controller's own.
    virtual tresult QUORVANE_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult QUORVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult QUORVANE_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 QUORVANE_VST3_CALL getParameterCount() = 0;
    virtual tresult QUORVANE_VST3_CALL getParameterInfo(int32 index, ParameterInfo& info) = 0;
    // As a parameter String128 is just a pointer, so sizeof does not give the buffer's size. The
    // text must fit 128 units with its terminator, a limit of 127 for copyWide.
    virtual tresult QUORVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                             String128 string) = 0;
    // No length comes with the text, so a reader needs its own bound, such as narrowText's
    // capacity.
    virtual tresult QUORVANE_VST3_CALL getParamValueByString(ParamID id, TChar* string,
                                                             ParamValue& valueNormalized) = 0;
    virtual ParamValue QUORVANE_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue QUORVANE_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue QUORVANE_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult QUORVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult QUORVANE_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* QUORVANE_VST3_CALL createView(FIDString name) = 0;
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

}  // namespace vst3
