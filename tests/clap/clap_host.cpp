// The tests' CLAP host: the file loaded once per run, instances made through
// its factory, event lists and state streams, and the scripted rand() that the
// loaded libraries call where the program can stand in for it.
#include "clap_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "module.h"
#include "scripted_rand.h"

namespace claptest {
namespace {

// Loaded for the program's whole run: instances come and go, the file stays.
const clap::PluginEntry* loadEntry(std::string& error) {
    static vsthost::Module module;
    if (!module.load(QUORVANE_CLAP_LIBRARY, error)) return nullptr;
    module.keep();
    // A data symbol: its address is the entry itself.
    const void* symbol = module.symbol("clap_entry");
    if (!symbol) error = "it exports no clap_entry";
    return static_cast<const clap::PluginEntry*>(symbol);
}

// One save or load in progress: the stream struct the plug-in is handed, the scripted behaviour
// and the bytes behind it. The callbacks get back here through the stream's ctx, which save and
// load set once the object exists and has an address.
template <typename Stream>
struct StreamState {
    Stream stream;
    StreamBehaviour behaviour;
    std::vector<unsigned char>* bytes;
    std::size_t position = 0;
    int calls = 0;

    // How many bytes this call may move, or -1 / 0 as the behaviour says.
    std::int64_t allowance(std::uint64_t size) {
        // Calls count from 0, and a call that fails or answers zero uses up its number too. When
        // failAt and zeroAt name the same call, the failure wins.
        const int call = calls++;
        if (call == behaviour.failAt) return -1;
        if (call == behaviour.zeroAt) return 0;
        // With a step of 10, a caller that keeps offering the rest of 24 bytes moves 10, 10 and
        // then 4.
        return static_cast<std::int64_t>(std::min(size, behaviour.step));
    }
};

using Writer = StreamState<clap::OutputStream>;
using Reader = StreamState<clap::InputStream>;

// Only the accepted front of the buffer is appended, and its length is the answer, so the caller
// must offer the remainder again.
std::int64_t write(const clap::OutputStream* stream, const void* buffer, std::uint64_t size) {
    auto& s = *static_cast<Writer*>(stream->ctx);
    const std::int64_t n = s.allowance(size);
    if (n > 0) {
        const auto* p = static_cast<const unsigned char*>(buffer);
        s.bytes->insert(s.bytes->end(), p, p + n);
    }
    return n;
}

std::int64_t read(const clap::InputStream* stream, void* buffer, std::uint64_t size) {
    auto& s = *static_cast<Reader*>(stream->ctx);
    std::int64_t n = s.allowance(size);
    if (n <= 0) return n;
    // position never passes the size, so the unsigned subtraction cannot wrap. With 24 bytes,
    // position 20 and an allowance of 10, 4 bytes are copied and the next call that gets this far
    // answers 0.
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(s.bytes->size() - s.position));
    if (n == 0) return 0;  // the end
    std::memcpy(buffer, s.bytes->data() + s.position, static_cast<std::size_t>(n));
    s.position += static_cast<std::size_t>(n);
    return n;
}

// Each query is counted and answered with null, so the plug-in has to work without host
// extensions.
const void* hostExtension(const clap::Host* host, const char*) {
    ++static_cast<TestHost*>(host->hostData)->calls;
    return nullptr;
}
void hostRequest(const clap::Host* host) { ++static_cast<TestHost*>(host->hostData)->calls; }

// Declared without a body: the two specialisations put the channels in the float or the double
// pointer and leave the other null, which tells the plug-in the sample format.
template <typename Sample>
clap::AudioBuffer buffer(Sample** channels);
template <>
clap::AudioBuffer buffer(float** channels) {
    return {channels, nullptr, 2, 0, 0};
}
template <>
clap::AudioBuffer buffer(double** channels) {
    return {nullptr, channels, 2, 0, 0};
}

template <typename Sample>
std::int32_t processBlock(const clap::Plugin* plugin, Sample* inL, Sample* inR, Sample* outL,
                          Sample* outR, std::uint32_t frames, const EventList& events) {
    Sample* in[2] = {inL, inR};
    Sample* out[2] = {outL, outR};
    const clap::AudioBuffer input = buffer(in);
    clap::AudioBuffer output = buffer(out);
    // This sink refuses every event the plug-in tries to send out.
    const clap::OutputEvents none{nullptr, [](const clap::OutputEvents*, const clap::EventHeader*) {
                                      return false;
                                  }};
    // In CLAP a steady time of -1 means none is available, and a null transport means a
    // free-running host. The call points at locals of this function, so it is good only until
    // process returns.
    const clap::Process call{-1, frames, nullptr, &input, &output, 1, 1, events.list(), &none};
    return plugin->process(plugin, &call);
}

}  // namespace

const clap::PluginEntry* entry() {
    // Declared before the entry because loading fills it in. Both are static, so the file is tried
    // once and a failure is reported with the same text at every call.
    static std::string error;
    static const clap::PluginEntry* loaded = loadEntry(error);
    if (!loaded) ADD_FAILURE() << "cannot load clap_entry from " << QUORVANE_CLAP_LIBRARY << ": " << error;
    return loaded;
}

const clap::PluginFactory* factory() {
    const clap::PluginEntry* e = entry();
    if (!e) return nullptr;
    // The entry is initialised at the first call only; later calls reuse the answer and just ask
    // for the factory again.
    static const bool initialised = e->init(QUORVANE_CLAP_LIBRARY);
    if (!initialised) ADD_FAILURE() << "init answered false";
    return static_cast<const clap::PluginFactory*>(e->getFactory(clap::pluginFactoryId));
}

// The host struct carries this object's address for the callbacks, so the object must stay in
// place while an instance uses it.
TestHost::TestHost()
    : host{clap::interfaceVersion, this, "quorvane tests", "", "", "1",
           hostExtension, hostRequest, hostRequest, hostRequest} {}

EventList::EventList() : events{this, size, get} {}

// Events are handed out in the order they were added, not sorted by time, so a test controls the
// order itself.
void EventList::value(std::uint32_t time, std::uint32_t id, double value, std::uint16_t space) {
    clap::ParamValueEvent e{};
    e.header = {sizeof e, time, space, clap::event::paramValue, 0};
    e.paramId = id;
    e.noteId = -1;
    // In CLAP, -1 for note, port, channel and key is a wildcard: the change applies to the whole
    // parameter.
    e.portIndex = e.channel = e.key = -1;
    e.value = value;
    // The size is rounded up to units of eight: 20 bytes would give (20 + 7) / 8 = 3.
    storage.emplace_back((sizeof e + 7) / 8);
    std::memcpy(storage.back().data(), &e, sizeof e);
}

// The header states the size as given, but the storage has room for at least a whole header, so
// even a size of 4 leaves the copy within bounds.
void EventList::other(std::uint32_t time, std::uint16_t type, std::uint32_t size,
                      std::uint16_t space) {
    const clap::EventHeader h{size, time, space, type, 0};
    storage.emplace_back((std::max<std::size_t>(size, sizeof h) + 7) / 8);
    std::memcpy(storage.back().data(), &h, sizeof h);
}

std::uint32_t EventList::size(const clap::InputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->storage.size());
}

const clap::EventHeader* EventList::get(const clap::InputEvents* list, std::uint32_t index) {
    const auto& storage = static_cast<const EventList*>(list->ctx)->storage;
    if (index >= storage.size()) return nullptr;
    return reinterpret_cast<const clap::EventHeader*>(storage[index].data());
}

Instance::Instance(TestHost& host) {
    const clap::PluginFactory* f = factory();
    if (f) object = f->createPlugin(f, &host.host, "com.tallowmere.quorvane");
    if (!object || !object->init(object)) {
        ADD_FAILURE() << "no instance";
        std::abort();  // every test needs one; nothing useful follows
    }
}

Instance::~Instance() {
    // CLAP wants a plug-in deactivated before it is destroyed, so a test may end while still
    // active.
    if (isActive) deactivate();
    object->destroy(object);
}

const clap::PluginParams& Instance::params() const {
    return *static_cast<const clap::PluginParams*>(extension(clap::paramsId));
}

void Instance::activate(double rate, std::uint32_t maxFrames) {
    // ASSERT_TRUE returns from this function on failure, so processing is not started after a
    // refused activation.
    ASSERT_TRUE(object->activate(object, rate, 1, maxFrames));
    ASSERT_TRUE(object->startProcessing(object));
    isActive = true;
}

void Instance::deactivate() {
    // The reverse of activate's order: processing stops before deactivation.
    object->stopProcessing(object);
    object->deactivate(object);
    isActive = false;
}

std::int32_t Instance::process(float* inL, float* inR, float* outL, float* outR,
                               std::uint32_t frames, const EventList& events) {
    return processBlock(object, inL, inR, outL, outR, frames, events);
}

std::int32_t Instance::process(double* inL, double* inR, double* outL, double* outR,
                               std::uint32_t frames, const EventList& events) {
    return processBlock(object, inL, inR, outL, outR, frames, events);
}

double Instance::value(std::uint32_t id) const {
    // Outside the 0-1 range of the parameters, so a value that was never filled in stands out.
    double v = -1.0;
    EXPECT_TRUE(params().getValue(object, id, &v)) << "id " << id;
    return v;
}

std::string Instance::text(std::uint32_t id, double value, std::uint32_t capacity) const {
    // One byte beyond the capacity acts as a guard: for a capacity of 8, out[8] must still hold
    // the fill. The fill is not zero, so a terminator found later was written by the plug-in.
    std::vector<char> out(capacity + 1, '\x7e');
    if (!params().valueToText(object, id, value, out.data(), capacity)) return "";
    EXPECT_EQ(out[capacity], '\x7e') << "written past the capacity";
    EXPECT_NE(std::memchr(out.data(), '\0', capacity), nullptr) << "not terminated";
    return std::string(out.data());
}

bool Instance::save(std::vector<unsigned char>& bytes, StreamBehaviour behaviour) const {
    bytes.clear();
    Writer w{{nullptr, write}, behaviour, &bytes};
    w.stream.ctx = &w;
    const auto* state = static_cast<const clap::PluginState*>(extension(clap::stateId));
    return state->save(object, &w.stream);
}

bool Instance::load(const std::vector<unsigned char>& bytes, StreamBehaviour behaviour) const {
    // The reader holds a pointer to non-const bytes, so it works on a copy of the caller's.
    std::vector<unsigned char> copy = bytes;
    Reader r{{nullptr, read}, behaviour, &copy};
    r.stream.ctx = &r;
    const auto* state = static_cast<const clap::PluginState*>(extension(clap::stateId));
    return state->load(object, &r.stream);
}

void seedNextInstance(int left, int right) {
#if defined(_WIN32)
    (void)right;
    // Here left seeds the generator instead of being the number rand() returns, which is why
    // seedsAreScripted answers false.
    std::srand(static_cast<unsigned>(left));
#else
    // Consumed in order, left first. drawDitherSeed turns a 0 into state 0, rejects it and draws
    // again, so a queued 0 would use up the next value early.
    testhost::queueRandValues({left, right});
#endif
}

bool seedsAreScripted() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

}  // namespace claptest
