// What a CLAP host reads from the built Quorvane.clap before and between
// processing calls: the entry and factory, the descriptor, the ports, the
// parameters and their texts beside the VST plug-in's, the state, the tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "clap_host.h"
#include "float_bits.h"
#include "plugin_entry.h"

namespace {

using claptest::EventList;
using claptest::Instance;
using claptest::StreamBehaviour;
using claptest::TestHost;

constexpr const char* pluginId = "com.tallowmere.quorvane";

std::unique_ptr<vsthost::Plugin> vstInstance() {
    const vsthost::Entry entry = testhost::pluginEntry();
    if (!entry) return nullptr;
    return std::make_unique<vsthost::Plugin>(entry(vsthost::hostCallback));
}

TEST(ClapEntry, InitAndDeinitPairsNestAndRepeat) {
    const clap::PluginEntry* e = claptest::entry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->version.major, 1u);
    ASSERT_NE(claptest::factory(), nullptr);  // the program's own init, held throughout
    const void* factory = e->getFactory("clap.plugin-factory");
    // Nested and repeated pairs on top of it: the factory stays until the last deinit.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(e->init("any path"));
        EXPECT_TRUE(e->init("any path"));
        e->deinit();
        EXPECT_EQ(e->getFactory("clap.plugin-factory"), factory);
        e->deinit();
        EXPECT_EQ(e->getFactory("clap.plugin-factory"), factory);
    }
    // The program's init undone, and done again: after deinit only init.
    e->deinit();
    EXPECT_EQ(e->getFactory("clap.plugin-factory"), nullptr);
    EXPECT_TRUE(e->init("any path"));
    EXPECT_EQ(e->getFactory("clap.plugin-factory"), factory);
    for (const char* other : {"clap.plugin-factory.draft", "clap.preset-discovery-factory", ""})
        EXPECT_EQ(e->getFactory(other), nullptr) << other;
}

TEST(ClapFactory, DescribesOnePluginAndMakesOnlyIt) {
    const clap::PluginFactory* f = claptest::factory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getPluginCount(f), 1u);
    EXPECT_EQ(f->getPluginDescriptor(f, 1), nullptr);
    const clap::PluginDescriptor* d = f->getPluginDescriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->version.major, 1u);
    EXPECT_STREQ(d->id, pluginId);
    EXPECT_STREQ(d->name, "Quorvane");
    EXPECT_STREQ(d->vendor, "tallowmere");
    EXPECT_STREQ(d->versionString, QUORVANE_VERSION);
    for (const char* optional : {d->url, d->manualUrl, d->supportUrl, d->description}) {
        EXPECT_NE(optional, nullptr);
    }
    std::vector<std::string> features;
    for (const char* const* p = d->features; p && *p; ++p) features.emplace_back(*p);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "reverb", "stereo"}));

    TestHost host;
    EXPECT_EQ(f->createPlugin(f, &host.host, "com.tallowmere.quorvane2"), nullptr);
    EXPECT_EQ(f->createPlugin(f, &host.host, ""), nullptr);
    EXPECT_EQ(f->createPlugin(f, nullptr, pluginId), nullptr);
    const clap::Plugin* p = f->createPlugin(f, &host.host, pluginId);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->desc, d);
    p->destroy(p);  // never initialised: a host may drop an instance straight away
    EXPECT_EQ(host.calls, 0);
}

// A whole life, active and processing: the plug-in has nothing to ask its host.
TEST(ClapInstance, NeverCallsItsHost) {
    TestHost host;
    {
        Instance instance(host);
        instance.activate(48000.0);
        std::vector<float> l(256, 0.5f), r(256, -0.5f);
        EventList events;
        events.value(10, 3, 0.2);
        EXPECT_EQ(instance.process(l.data(), r.data(), l.data(), r.data(), 256, events),
                  clap::processContinue);
        std::vector<unsigned char> state;
        EXPECT_TRUE(instance.save(state));
        EXPECT_TRUE(instance.load(state));
        instance.deactivate();
    }
    EXPECT_EQ(host.calls, 0);
}

TEST(ClapInstance, OffersItsExtensionsAndNoOthers) {
    TestHost host;
    Instance instance(host);
    for (const char* id : {"clap.audio-ports", "clap.params", "clap.state", "clap.tail", "clap.latency"})
        EXPECT_NE(instance.extension(id), nullptr) << id;
    for (const char* id : {"clap.note-ports", "clap.gui", "clap.render", "clap.state-context",
                           "clap.audio-ports-config", "clap.params.draft", ""})
        EXPECT_EQ(instance.extension(id), nullptr) << id;
}

TEST(ClapAudioPorts, OneStereoPairEachWayInPlace) {
    TestHost host;
    Instance instance(host);
    const auto* ports = static_cast<const clap::PluginAudioPorts*>(instance.extension("clap.audio-ports"));
    ASSERT_NE(ports, nullptr);
    for (const bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        ASSERT_EQ(ports->count(instance.plugin(), isInput), 1u);
        clap::AudioPortInfo info;
        std::memset(&info, 0x7e, sizeof info);
        ASSERT_TRUE(ports->get(instance.plugin(), 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_NE(std::memchr(info.name, '\0', sizeof info.name), nullptr);
        EXPECT_GT(std::strlen(info.name), 0u);
        // Main, 64-bit capable, one sample size on both sides; 32-bit preferred.
        EXPECT_EQ(info.flags, 1u | 2u | 8u);
        EXPECT_EQ(info.channelCount, 2u);
        ASSERT_NE(info.portType, nullptr);
        EXPECT_STREQ(info.portType, "stereo");
        EXPECT_EQ(info.inPlacePair, 0u);  // the other direction's port
        EXPECT_FALSE(ports->get(instance.plugin(), 1, isInput, &info));
    }
}

// The parameters as the VST plug-in names, numbers and shows them, asked while
// active as a host's scan may.
TEST(ClapParams, AreTheVstParameters) {
    TestHost host;
    Instance instance(host);
    instance.activate(44100.0);
    const clap::PluginParams& params = instance.params();
    auto vst = vstInstance();
    ASSERT_TRUE(vst);
    ASSERT_EQ(params.count(instance.plugin()), static_cast<std::uint32_t>(vst->record()->numParams));
    for (std::uint32_t i = 0; i < params.count(instance.plugin()); ++i) {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        clap::ParamInfo info;
        std::memset(&info, 0x7e, sizeof info);
        ASSERT_TRUE(params.getInfo(instance.plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, 32u);  // automatable, and nothing else
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(std::string(info.name), vst->text(vsthost::op::getParamName, i));
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, 1.0);
        EXPECT_EQ(info.defaultValue, static_cast<double>(vst->getParameter(i)));
        EXPECT_EQ(instance.value(i), info.defaultValue);
    }
    clap::ParamInfo info;
    EXPECT_FALSE(params.getInfo(instance.plugin(), 6, &info));
    double v = 0.0;
    EXPECT_FALSE(params.getValue(instance.plugin(), 6, &v));
    EXPECT_FALSE(params.getValue(instance.plugin(), clap::invalidId, &v));
}

// value_to_text is the VST display of the same value, then its label.
TEST(ClapParams, TextsAreTheVstDisplays) {
    TestHost host;
    Instance instance(host);
    instance.activate(96000.0);
    auto vst = vstInstance();
    ASSERT_TRUE(vst);
    const double values[] = {0.0, 1.0, 0.5, 0.7, 0.123456789, 1e-7, 0.999999999,
                             -0.25, 2.0, std::numeric_limits<double>::quiet_NaN()};
    for (std::uint32_t id = 0; id < 6; ++id) {
        for (const double value : values) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", value " << value);
            vst->setParameter(static_cast<std::int32_t>(id), static_cast<float>(value));
            std::string expected = vst->text(vsthost::op::getParamDisplay, id);
            const std::string label = vst->text(vsthost::op::getParamLabel, id);
            if (!label.empty()) expected += " " + label;
            EXPECT_EQ(instance.text(id, value), expected);
        }
    }
    // Cut to the host's buffer, always terminated; no room at all is a failure.
    EXPECT_EQ(instance.text(0, 0.7, 5), "0.69");
    EXPECT_EQ(instance.text(0, 0.7, 1), "");
    char untouched = 'x';
    EXPECT_FALSE(instance.params().valueToText(instance.plugin(), 0, 0.5, &untouched, 0));
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(instance.text(6, 0.5), "");
}

TEST(ClapParams, TextToValueReadsANumberWithinTheRange) {
    TestHost host;
    Instance instance(host);
    const clap::PluginParams& params = instance.params();
    const struct {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {"0.5", true, 0.5},     {" 1 ", true, 1.0},        {"0", true, 0.0},
        {"0.699999", true, 0.699999}, {"1e-3", true, 0.001},
        {"1.5", false, 0},      {"-0.1", false, 0},        {"nan", false, 0},
        {"0,5", false, 0},      {"half", false, 0},        {"", false, 0},
        {"0.5 dB", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -7.0;
        EXPECT_EQ(params.textToValue(instance.plugin(), 2, c.text, &value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
    double value = -7.0;
    EXPECT_FALSE(params.textToValue(instance.plugin(), 6, "0.5", &value));
    EXPECT_FALSE(params.textToValue(instance.plugin(), 2, nullptr, &value));
    // What value_to_text writes reads back to a value that shows the same.
    for (const double v : {0.3, 0.9999, 0.5}) {
        ASSERT_TRUE(params.textToValue(instance.plugin(), 4, instance.text(4, v).c_str(), &value));
        EXPECT_EQ(instance.text(4, value), instance.text(4, v));
    }
}

// Flush applies the value changes of its list at once, active or not; every
// other event is passed over.
TEST(ClapParams, FlushAppliesValueChangesAtOnce) {
    TestHost host;
    Instance instance(host);
    EventList events;
    events.value(0, 0, 0.9);
    events.value(300, 5, 0.25);  // an offset means nothing here
    events.value(0, 5, 0.125);   // the last for an id wins
    events.value(0, 1, 0.3, 1);  // another space's
    events.value(0, 6, 0.3);     // no such parameter
    events.other(0, clap::event::paramMod, sizeof(clap::ParamValueEvent));
    events.other(0, clap::event::paramGestureBegin, 20);
    events.other(0, clap::event::paramValue, 40);  // too short to carry a value
    const clap::PluginParams& params = instance.params();
    params.flush(instance.plugin(), events.list(), nullptr);
    EXPECT_EQ(instance.value(0), static_cast<double>(0.9f));
    EXPECT_EQ(instance.value(5), 0.125);
    EXPECT_EQ(instance.value(1), 1.0);
    // And while active, with the engine's float as the stored value.
    instance.activate(48000.0);
    EventList more;
    more.value(0, 1, 0.1);
    params.flush(instance.plugin(), more.list(), nullptr);
    EXPECT_EQ(instance.value(1), static_cast<double>(0.1f));
}

std::vector<unsigned char> vstChunkAfter(const float (&values)[6]) {
    auto vst = vstInstance();
    if (!vst) return {};
    for (int i = 0; i < 6; ++i) vst->setParameter(i, values[i]);
    return vst->chunk();
}

TEST(ClapState, SavesTheVstChunkThroughShortWrites) {
    const float values[6] = {0.9f, 0.25f, 0.0f, 1.0f, 0.3f, 0.75f};
    const std::vector<unsigned char> expected = vstChunkAfter(values);
    ASSERT_EQ(expected.size(), 24u);
    TestHost host;
    Instance instance(host);
    EventList events;
    for (std::uint32_t i = 0; i < 6; ++i) events.value(0, i, values[i]);
    instance.params().flush(instance.plugin(), events.list(), nullptr);
    for (const std::uint64_t step : {std::uint64_t{1} << 20, std::uint64_t{1}, std::uint64_t{5}}) {
        SCOPED_TRACE(testing::Message() << "at most " << step << " bytes a write");
        std::vector<unsigned char> saved;
        EXPECT_TRUE(instance.save(saved, {step}));
        EXPECT_EQ(saved, expected);
    }
    // A stream that fails, or takes nothing, fails the save.
    std::vector<unsigned char> saved;
    EXPECT_FALSE(instance.save(saved, {4, 2, -1}));
    EXPECT_FALSE(instance.save(saved, {4, -1, 3}));
}

TEST(ClapState, LoadsExactlyOneChunkOrNothing) {
    TestHost host;
    Instance source(host);
    EventList events;
    for (std::uint32_t i = 0; i < 6; ++i) events.value(0, i, 0.1 * (i + 1));
    source.params().flush(source.plugin(), events.list(), nullptr);
    std::vector<unsigned char> chunk;
    ASSERT_TRUE(source.save(chunk));

    Instance target(host);
    target.activate(44100.0);  // a host may restore a session while playing
    for (const std::uint64_t step : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{1} << 20}) {
        target.load(std::vector<unsigned char>(24, 0));  // all zero first
        EXPECT_TRUE(target.load(chunk, {step})) << "at most " << step << " bytes a read";
        for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(target.value(i), source.value(i));
    }

    std::vector<unsigned char> longer = chunk, shorter = chunk;
    longer.push_back(0);
    shorter.pop_back();
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        StreamBehaviour behaviour;
    } refused[] = {
        {"empty", {}, {}},
        {"one byte short", shorter, {}},
        {"one byte long", longer, {}},
        {"one byte long, read a byte at a time", longer, {1}},
        {"twice the chunk", std::vector<unsigned char>(48, 0), {}},
        {"a failing read", chunk, {8, 1}},
        {"a failing read after the chunk", chunk, {24, 1}},
    };
    const std::vector<unsigned char> marked(24, 0x11);  // the values a refusal must leave
    ASSERT_TRUE(target.load(marked));
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(target.load(r.bytes, r.behaviour));
        std::vector<unsigned char> now;
        ASSERT_TRUE(target.save(now));
        EXPECT_EQ(now, marked);
    }
}

// Values beyond 0-1 come back clamped and a NaN as it was, as the VST chunk
// restore has them.
TEST(ClapState, LoadTreatsValuesAsTheVstRestoreDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float stored[6] = {-0.5f, 1.5f, nan, inf, -inf, 0.25f};
    std::vector<unsigned char> chunk(24);
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t bits = testhost::bitsOf(stored[i]);
        for (int b = 0; b < 4; ++b) chunk[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    auto vst = vstInstance();
    ASSERT_TRUE(vst);
    vst->setChunk(chunk);
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.load(chunk));
    for (std::uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        const float expected = vst->getParameter(static_cast<std::int32_t>(i));
        EXPECT_EQ(testhost::bitsOf(static_cast<float>(instance.value(i))), testhost::bitsOf(expected));
    }
}

TEST(ClapTailAndLatency, RingsOnWithNoDelay) {
    TestHost host;
    Instance instance(host);
    instance.activate(48000.0);
    const auto* tail = static_cast<const clap::PluginTail*>(instance.extension("clap.tail"));
    const auto* latency = static_cast<const clap::PluginLatency*>(instance.extension("clap.latency"));
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(latency, nullptr);
    // Regen can sustain the reverb: a tail without end.
    EXPECT_GE(tail->get(instance.plugin()), 0x7FFFFFFFu);
    EXPECT_EQ(latency->get(instance.plugin()), 0u);
}

}  // namespace
