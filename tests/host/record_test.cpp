// The entry and the effect record as a host first meets them, the answers to
// requests the plug-in leaves to its base, and closing an instance.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "loaded_plugin.h"
#include "recording_host.h"

namespace {

using hosttest::HostBuffer;
using hosttest::LoadedPlugin;
using hosttest::pluginEntry;
namespace op = vsthost::op;

// One call of the host callback, as the plug-in made it.
struct HostCall {
    // Null is a valid value here: the version query is made with no record, so compare this
    // pointer but do not follow it. Entries can also outlast the instance they name, because the
    // list is not emptied when a test ends.
    vsthost::Effect* effect;
    std::int32_t opcode, index;
    std::intptr_t value;
    void* ptr;
    float opt;
};
// The callback receives no context pointer of the test's own, so what it records has to sit at
// namespace scope. The tests share it, and each one clears it just before calling the entry;
// otherwise front() and size() would count calls from an earlier test.
std::vector<HostCall> calls;
// Read at the moment of the call, so a test must set it before it calls the entry.
std::intptr_t versionAnswer = 2400;

// Adds nothing to the fixture but a suite name. Each test still gets its own instance from SetUp,
// and its body does not run if an assertion there fails.
class HostRecord : public LoadedPlugin {};

// Records the call before answering it, so a query answered with 0 is still counted. Every opcode
// other than the version query gets 0.
std::intptr_t VSTHOST_CALL recordingHost(vsthost::Effect* effect, std::int32_t opcode,
                                          std::int32_t index, std::intptr_t value, void* ptr,
                                          float opt) {
    calls.push_back({effect, opcode, index, value, ptr, opt});
    return opcode == vsthost::hostop::version ? versionAnswer : 0;
}

TEST(HostEntry, AsksTheHostVersionBeforeAnythingElse) {
    const vsthost::Entry entry = pluginEntry();
    ASSERT_NE(entry, nullptr);
    calls.clear();
    versionAnswer = 2400;
    // The entry runs to its end before the Plugin is built around its result, so the first
    // recorded call is one the entry made.
    vsthost::Plugin plugin(entry(recordingHost));
    ASSERT_NE(plugin.record(), nullptr);
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(calls.empty());
    const HostCall& first = calls.front();
    EXPECT_EQ(first.effect, nullptr);  // there is no record yet to name
    EXPECT_EQ(first.opcode, vsthost::hostop::version);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(first.ptr, nullptr);
    EXPECT_EQ(first.opt, 0.0f);
}

TEST(HostEntry, GivesNoInstanceToAHostWithoutAVersion) {
    const vsthost::Entry entry = pluginEntry();
    ASSERT_NE(entry, nullptr);
    calls.clear();
    versionAnswer = 0;
    vsthost::Effect* effect = entry(recordingHost);
    // Put back before the expectations, so that no outcome below leaves later tests with a host
    // that has no version.
    versionAnswer = 2400;
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(calls.size(), 1u);  // the version query, nothing after it
}

#if !defined(_WIN32)
TEST(HostEntry, MainIsTheSameFunction) {
    vsthost::Module module;
    std::string reason;
    ASSERT_TRUE(module.load(QUORVANE_LIBRARY, reason)) << reason;
    void* pluginMain = module.symbol("VSTPluginMain");
    void* oldMain = module.symbol("main");
    // Without this, two failed lookups would both be null and would pass the equality check below.
    EXPECT_NE(pluginMain, nullptr);
    EXPECT_EQ(oldMain, pluginMain);
}
#endif

TEST_F(HostRecord, DescribesAStereoEffectWithSixParameters) {
    const vsthost::Effect& e = *record();
    // The bytes, high to low, are the ASCII letters 'VstP'.
    EXPECT_EQ(e.magic, 0x56737450);
    // Replacing and double-replacing processing, state as chunks, and nothing else:
    // no editor, not a synth, none of the old per-host bits.
    EXPECT_EQ(e.flags, 0x10 | 0x20 | 0x1000);
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(e.numParams, 6);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.uniqueID, 0x7176726E);  // 'qvrn'
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.initialDelay, 0);
    // The host's own fields are left for the host.
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.user, nullptr);
    EXPECT_NE(e.object, nullptr);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
}

TEST_F(HostRecord, EveryInstanceHasItsOwnRecord) {
    // The fixture's instance stays alive beside this one, so the pointers compared below belong to
    // two live objects and cannot match through reuse of a freed address.
    vsthost::Plugin second(pluginEntry()(vsthost::hostCallback));
    ASSERT_NE(second.record(), nullptr);
    EXPECT_NE(second.record(), record());
    EXPECT_NE(second.record()->object, record()->object);
    // 0.25 differs from the starting value 0.5, so parameter storage shared between instances
    // would show in the next line.
    second.setParameter(0, 0.25f);
    EXPECT_EQ(plugin->getParameter(0), 0.5f);
}

TEST_F(HostRecord, RequestsItDoesNotHandleGetTheBaseAnswers) {
    const struct {
        const char* what;
        std::int32_t opcode, index;
        std::intptr_t value;
        std::intptr_t answer;
    } cases[] = {
        {"set program", op::setProgram, 0, 3, 0},
        {"get program", op::getProgram, 0, 0, 0},
        {"editor rect", op::editGetRect, 0, 0, 0},
        {"editor open", op::editOpen, 0, 0, 0},
        {"events", op::processEvents, 0, 0, 0},
        {"text to parameter", op::string2Parameter, 0, 0, 0},
        {"indexed program name", op::getProgramNameIndexed, 0, 0, 0},
        {"bypass", op::setBypass, 0, 1, 0},
        {"tail", op::getTailSize, 0, 0, 0},
        {"parameter properties", op::getParameterProperties, 0, 0, 0},
        {"midi inputs", op::getNumMidiInputChannels, 0, 0, 0},
        {"midi outputs", op::getNumMidiOutputChannels, 0, 0, 0},
        {"interface version", op::getVstVersion, 0, 0, 2400},
        {"unknown request", 4000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new buffer for each case, so a write made by one request is not blamed on the next.
        HostBuffer buffer;
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, c.value, buffer.data()), c.answer);
        EXPECT_TRUE(buffer.untouched());
    }
    // The table's first row asked for program 3, so an answer of 0 shows that the request changed
    // nothing.
    EXPECT_EQ(plugin->dispatch(op::getProgram), 0);  // still the one program
    EXPECT_EQ(plugin->getParameter(0), 0.5f);      // the text was not taken as a value
}

TEST_F(HostRecord, EverySixParametersCanBeAutomated) {
    for (std::int32_t index = 0; index < 6; ++index) {
        EXPECT_EQ(plugin->dispatch(op::canBeAutomated, index), 1) << index;
    }
    // 6 is the first index past the end and -1 the last before the start; the two extremes catch a
    // range check that overflows or looks at one side only.
    for (std::int32_t index : {6, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(plugin->dispatch(op::canBeAutomated, index), 0) << index;
    }
}

TEST(HostRequests, SwitchingOnAsksForNoMidi) {
    const vsthost::Entry entry = pluginEntry();
    ASSERT_NE(entry, nullptr);
    vsthost::Plugin plugin(entry(testhost::requestRecordingHost));
    ASSERT_NE(plugin.record(), nullptr);
    // Emptied after the instance is built, so that only requests made while switching on are
    // examined.
    testhost::hostRequests().clear();
    plugin.start(48000.0f, 512);
    plugin.dispatch(op::startProcess);
    for (std::int32_t request : testhost::hostRequests()) {
        EXPECT_NE(request, vsthost::hostop::wantMidi);
    }
}

TEST_F(HostRecord, ProcessingEntriesWriteBothOutputs) {
    plugin->start(44100.0f, 64);
    constexpr int frames = 64;
    {
        std::vector<float> inL(frames, 0.0f), inR(frames, 0.0f);
        // NaN marks each output sample as unwritten: any the call leaves alone fails the isfinite
        // check, while silence written as 0.0 passes.
        std::vector<float> outL(frames, NAN), outR(frames, NAN);
        plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        for (int k = 0; k < frames; ++k) {
            EXPECT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k])) << k;
        }
    }
    {
        // The element type selects the 64-bit entry. The same instance goes on from the 32-bit
        // call, so both are exercised without a restart between them.
        std::vector<double> inL(frames, 0.0), inR(frames, 0.0);
        std::vector<double> outL(frames, NAN), outR(frames, NAN);
        plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        for (int k = 0; k < frames; ++k) {
            EXPECT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k])) << k;
        }
    }
}

TEST(HostClose, AnswersOne) {
    const vsthost::Entry entry = pluginEntry();
    ASSERT_NE(entry, nullptr);
    // Kept as a bare pointer because the test sends the close request itself and needs its answer.
    vsthost::Effect* effect = entry(vsthost::hostCallback);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, op::open, 0, 0, nullptr, 0.0f);
    // The instance and its record are gone after this; the record is not touched again.
    EXPECT_EQ(effect->dispatcher(effect, op::close, 0, 0, nullptr, 0.0f), 1);
}

}  // namespace
