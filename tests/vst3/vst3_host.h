// A small VST3 host for the tests: the built bundle's binary loaded through its
// entries, the host's own objects (a memory stream that may hand over a few
// bytes at a time, parameter change queues), and one processor with its
// controller, set up in the order hosts follow.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vst3_host_abi.h"

namespace vst3host {

// The binary's factory, from the module loaded once per run and entered as
// hosts enter it; null (with a test failure) when it cannot be had.
Factory* factory();
// One of the binary's exported functions, by name; null when it has none.
void* exported(const char* name);

// The factory's interface at its newest version, counted; released by the caller.
Factory* factory3();

// An object made by the host, counted like the plug-in's own; lives on the stack
// or in a test's fixture, so the count is only checked, never acted on.
template <typename Interface, const InterfaceId& own>
struct HostObject : Interface {
    tresult VST3HOST_CALL queryInterface(const char* iid, void** obj) override {
        const Id wanted = own.id(), unknown = iids::funknown.id();
        if (std::memcmp(iid, wanted.data(), 16) != 0 && std::memcmp(iid, unknown.data(), 16) != 0) {
            *obj = nullptr;
            return noInterface;
        }
        *obj = this;
        addRef();
        return ok;
    }
    uint32 VST3HOST_CALL addRef() override { return ++references; }
    uint32 VST3HOST_CALL release() override { return --references; }
    uint32 references = 1;
};

// Bytes in memory as a host's stream; reads and writes move at most `portion`
// bytes per call (0: all asked), as streams over files or sockets may.
struct MemoryStream : HostObject<Stream, iids::stream> {
    explicit MemoryStream(std::vector<unsigned char> bytes = {}, int32 portion = 0)
        : bytes(std::move(bytes)), portion(portion) {}
    tresult VST3HOST_CALL read(void* buffer, int32 count, int32* done) override;
    tresult VST3HOST_CALL write(void* buffer, int32 count, int32* done) override;
    tresult VST3HOST_CALL seek(int64 to, int32 mode, int64* result) override;
    tresult VST3HOST_CALL tell(int64* at) override;

    std::vector<unsigned char> bytes;
    int32 portion;
    std::size_t position = 0;
};

struct Point {
    int32 offset;
    ParamValue value;
};

struct Queue : HostObject<ParamValueQueue, iids::paramValueQueue> {
    ParamID VST3HOST_CALL getParameterId() override { return id; }
    int32 VST3HOST_CALL getPointCount() override { return static_cast<int32>(points.size()); }
    tresult VST3HOST_CALL getPoint(int32 index, int32& offset, ParamValue& value) override;
    tresult VST3HOST_CALL addPoint(int32 offset, ParamValue value, int32& index) override;
    ParamID id = 0;
    std::vector<Point> points;
};

// One call's changes: a queue per parameter, points in offset order.
struct Changes : HostObject<ParameterChanges, iids::parameterChanges> {
    int32 VST3HOST_CALL getParameterCount() override { return static_cast<int32>(queues.size()); }
    ParamValueQueue* VST3HOST_CALL getParameterData(int32 index) override;
    ParamValueQueue* VST3HOST_CALL addParameterData(const ParamID& id, int32& index) override;
    // Adds a point to the parameter's queue, made on first use.
    void add(ParamID id, int32 offset, ParamValue value);
    std::vector<std::unique_ptr<Queue>> queues;
};

// A processor and its controller from the binary, initialized and connected in
// state as a host does, then set up and switched on at a rate and sample size.
class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return component && processor && controller; }
    // setupProcessing then setActive(true) and setProcessing(true).
    void start(double rate, int32 sampleSize, int32 maxBlock = 4096);
    // setProcessing(false) and setActive(false).
    void stop();

    // One processing call; in and out may be the same buffers.
    tresult process(float* inL, float* inR, float* outL, float* outR, int32 frames,
                    Changes* changes = nullptr);
    tresult process(double* inL, double* inR, double* outL, double* outR, int32 frames,
                    Changes* changes = nullptr);
    tresult process(ProcessData& data) { return processor->process(data); }

    std::vector<unsigned char> state();  // the component's, through a stream
    tresult setState(const std::vector<unsigned char>& bytes, int32 portion = 0);

    Component* component = nullptr;
    AudioProcessor* processor = nullptr;
    EditController* controller = nullptr;
    int32 sampleSize = sample32;
    std::uint64_t lastSilenceFlags = ~0ull;

private:
    template <typename Sample>
    tresult processBuffers(Sample* inL, Sample* inR, Sample* outL, Sample* outR, int32 frames,
                           Changes* changes);
};

std::string narrow(const char16_t* text);  // UTF-16 of ASCII as 8-bit text
std::u16string widen(const std::string& text);

}  // namespace vst3host
