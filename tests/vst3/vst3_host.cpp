// The test host's module, objects and instance: the binary loaded and entered
// once per run, and the host's side of each call.
#include "vst3_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "module.h"

namespace vst3host {

// Reads exactly 32 characters and checks none, so the text must be upper-case: "1C" gives 1 * 16 +
// 12 = 28, the byte 0x1C, while a lower-case 'c' would count as 44 instead of 12.
Id idFromHex(const char* hex) {
    Id id{};
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return id;
}

std::string hexOf(const char* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        // Unsigned first: where plain char is signed, a byte such as 0xE8 would be negative, and
        // so would the index from the shift.
        const auto b = static_cast<unsigned char>(bytes[i]);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

namespace {

// Loaded and entered once, and kept to the end of the run, as hosts keep a
// module while they hold anything it made.
const vsthost::Module* module() {
    static vsthost::Module library;
    static std::string reason;
    // These statics initialize in order and once: the load must come before the entry, whose
    // lambda reads its result. A failure is not tried again, but each later call reports it anew.
    static const bool loaded = library.load(QUORVANE_VST3_LIBRARY, reason);
    static const bool entered = [] {
        if (!loaded) return false;
        library.keep();
#if defined(_WIN32)
        auto enter = reinterpret_cast<bool (*)()>(library.symbol("InitDll"));
        return enter && enter();
#else
        auto enter = reinterpret_cast<bool (*)(void*)>(library.symbol("ModuleEntry"));
        return enter && enter(nullptr);
#endif
    }();
    if (!entered) {
        ADD_FAILURE() << "cannot load and enter " << QUORVANE_VST3_LIBRARY << ": "
                      << (loaded ? "no entry, or it refused" : reason);
        return nullptr;
    }
    return &library;
}

}  // namespace

void* exported(const char* name) {
    const vsthost::Module* m = module();
    return m ? m->symbol(name) : nullptr;
}

Factory* factory() {
    using Entry = Unknown*(VST3HOST_CALL*)();
    const auto entry = reinterpret_cast<Entry>(exported("GetPluginFactory"));
    if (!entry) {
        ADD_FAILURE() << "no GetPluginFactory";
        return nullptr;
    }
    // Each call hands out a reference: the one this host keeps for the run.
    static Factory* kept = static_cast<Factory*>(entry());
    return kept;
}

Factory* factory3() {
    Factory* f = factory();
    void* newest = nullptr;
    if (!f || f->queryInterface(iids::factory3.id().data(), &newest) != ok) {
        ADD_FAILURE() << "the factory is no IPluginFactory3";
        return nullptr;
    }
    return static_cast<Factory*>(newest);
}

tresult MemoryStream::read(void* buffer, int32 count, int32* done) {
    if (count < 0) return invalidArgument;
    // Needs a position within the size, or the difference would wrap; write keeps to this by
    // growing the bytes, seek by stopping at their end. With 10 bytes, position 8 and count 4, n
    // is 2. At the end a read gives ok and 0 bytes.
    std::size_t n = std::min<std::size_t>(count, bytes.size() - position);
    if (portion > 0) n = std::min<std::size_t>(n, portion);
    std::copy_n(bytes.begin() + position, n, static_cast<unsigned char*>(buffer));
    position += n;
    if (done) *done = static_cast<int32>(n);
    return ok;
}

tresult MemoryStream::write(void* buffer, int32 count, int32* done) {
    if (count < 0) return invalidArgument;
    std::size_t n = count;
    if (portion > 0) n = std::min<std::size_t>(n, portion);
    const auto* from = static_cast<const unsigned char*>(buffer);
    // Grown before the copy, since a resize may move the bytes. Writing 4 bytes at position 8 of
    // 10 makes 12; a write that ends inside overwrites and keeps the rest.
    if (position + n > bytes.size()) bytes.resize(position + n);
    std::copy_n(from, n, bytes.begin() + position);
    position += n;
    if (done) *done = static_cast<int32>(n);
    return ok;
}

tresult MemoryStream::seek(int64 to, int32 mode, int64* result) {
    const int64 base = mode == 0 ? 0 : mode == 1 ? static_cast<int64>(position) : static_cast<int64>(bytes.size());
    if (mode < 0 || mode > 2 || base + to < 0) return invalidArgument;
    // A seek past the end stops there and reports where it landed: to 15 from the start of 10
    // bytes gives 10. A negative target was refused above with the position unchanged.
    position = std::min<std::size_t>(base + to, bytes.size());
    if (result) *result = static_cast<int64>(position);
    return ok;
}

tresult MemoryStream::tell(int64* at) {
    if (!at) return invalidArgument;
    *at = static_cast<int64>(position);
    return ok;
}

tresult Queue::getPoint(int32 index, int32& offset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return invalidArgument;
    offset = points[index].offset;
    value = points[index].value;
    return ok;
}

tresult Queue::addPoint(int32 offset, ParamValue value, int32& index) {
    index = static_cast<int32>(points.size());
    points.push_back({offset, value});
    return ok;
}

ParamValueQueue* Changes::getParameterData(int32 index) {
    return index >= 0 && index < getParameterCount() ? queues[index].get() : nullptr;
}

// A known ID gets its own queue back, a new one goes last. The queues are held by pointer, so an
// address handed out stays valid while the vector grows; it is borrowed, with no reference added.
ParamValueQueue* Changes::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]->id == id) {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    }
    index = static_cast<int32>(queues.size());
    queues.push_back(std::make_unique<Queue>());
    queues.back()->id = id;
    return queues.back().get();
}

void Changes::add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    addParameterData(id, index)->addPoint(offset, value, index);
}

// An early return leaves the later pointers null, which valid() shows. Class 0 must be the
// processor's, since its component is asked for the controller's class ID.
Instance::Instance() {
    Factory* f = factory();
    if (!f) return;
    Id processorCid{}, controllerCid{};
    ClassInfo info{};
    if (f->getClassInfo(0, &info) != ok) return;
    std::copy_n(info.cid, 16, processorCid.bytes);
    void* obj = nullptr;
    if (f->createInstance(processorCid.data(), iids::component.id().data(), &obj) != ok) return;
    component = static_cast<Component*>(obj);
    component->initialize(nullptr);
    // A successful query counts a reference of its own, so the destructor releases processor as
    // well as component, even if both are one object.
    if (component->queryInterface(iids::audioProcessor.id().data(), &obj) == ok)
        processor = static_cast<AudioProcessor*>(obj);
    if (component->getControllerClassId(controllerCid.data()) != ok) return;
    if (f->createInstance(controllerCid.data(), iids::editController.id().data(), &obj) != ok) return;
    controller = static_cast<EditController*>(obj);
    controller->initialize(nullptr);
    // The first sync: the controller learns the processor's state.
    MemoryStream saved;
    component->getState(&saved);
    // Writing left the position behind the last byte; without this rewind the controller would
    // read 0 bytes.
    saved.position = 0;
    controller->setComponentState(&saved);
    Speakers in = stereo, out = stereo;
    processor->setBusArrangements(&in, 1, &out, 1);
    component->activateBus(audio, input, 0, 1);
    component->activateBus(audio, output, 0, 1);
}

// Each pointer is tested because construction may have stopped midway. terminate comes before
// release, as the last release may destroy the object.
Instance::~Instance() {
    if (controller) {
        controller->terminate();
        controller->release();
    }
    if (processor) processor->release();
    if (component) {
        component->terminate();
        component->release();
    }
}

// Needs a valid() instance. The setup precedes activation, and stop() undoes the two switches in
// reverse order. The size is kept for process() to check and pass on.
void Instance::start(double rate, int32 size, int32 maxBlock) {
    ProcessSetup setup{realtime, size, maxBlock, rate};
    sampleSize = size;
    EXPECT_EQ(processor->setupProcessing(setup), ok);
    EXPECT_EQ(component->setActive(1), ok);
    EXPECT_EQ(processor->setProcessing(1), ok);
}

void Instance::stop() {
    EXPECT_EQ(processor->setProcessing(0), ok);
    EXPECT_EQ(component->setActive(0), ok);
}

template <typename Sample>
tresult Instance::processBuffers(Sample* inL, Sample* inR, Sample* outL, Sample* outR, int32 frames,
                                 Changes* changes) {
    Sample* in[2] = {inL, inR};
    Sample* out[2] = {outL, outR};
    AudioBusBuffers inputs{2, 0, reinterpret_cast<void**>(in)};
    // All bits are set beforehand, so a cleared bit in lastSilenceFlags afterwards was written by
    // the plug-in.
    AudioBusBuffers outputs{2, ~0ull, reinterpret_cast<void**>(out)};
    ProcessData data{realtime, sampleSize, frames, 1, 1, &inputs, &outputs,
                     changes, nullptr, nullptr, nullptr, nullptr};
    const tresult result = processor->process(data);
    lastSilenceFlags = outputs.silenceFlags;
    return result;
}

tresult Instance::process(float* inL, float* inR, float* outL, float* outR, int32 frames,
                          Changes* changes) {
    // The casts to void** hide the sample type, so buffers of the wrong width would be misread
    // without notice; the size given to start() must match.
    EXPECT_EQ(sampleSize, sample32);
    return processBuffers(inL, inR, outL, outR, frames, changes);
}

tresult Instance::process(double* inL, double* inR, double* outL, double* outR, int32 frames,
                          Changes* changes) {
    EXPECT_EQ(sampleSize, sample64);
    return processBuffers(inL, inR, outL, outR, frames, changes);
}

std::vector<unsigned char> Instance::state() {
    MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), ok);
    return stream.bytes;
}

// With portion 1 each read hands over at most a single byte, so a plug-in must loop until it has
// its count; 0 sets no limit.
tresult Instance::setState(const std::vector<unsigned char>& bytes, int32 portion) {
    MemoryStream stream(bytes, portion);
    return component->setState(&stream);
}

std::string narrow(const char16_t* text) {
    std::string s;
    for (; *text; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

// Each byte becomes one unit with no UTF-8 decoding, so only ASCII text comes through right.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace vst3host
