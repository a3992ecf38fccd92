// The processor as hosts drive it, through the built bundle's binary: buses,
// sample sizes and tail; the state and its refusals; and output bit for bit the
// VST 2.4 plug-in's for the same input, rate, call boundaries and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "chunk_bytes.h"
#include "engine/frame.h"
#include "float_bits.h"
#include "plugin_entry.h"
#include "scripted_rand.h"
#include "seeded.h"
#include "vst3_host.h"

#if QUORVANE_ALLOCATION_CHECK
#include "allocation_counter.h"
#endif

namespace {

using namespace vst3host;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float unwritten = -1234.5f;

TEST(Vst3Buses, OneStereoInputAndOutputAndNoEvents) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    Component* c = instance.component;
    EXPECT_EQ(c->getBusCount(audio, input), 1);
    EXPECT_EQ(c->getBusCount(audio, output), 1);
    EXPECT_EQ(c->getBusCount(event, input), 0);
    EXPECT_EQ(c->getBusCount(event, output), 0);
    for (const int32 direction : {input, output}) {
        SCOPED_TRACE(direction == input ? "input" : "output");
        BusInfo bus;
        std::memset(&bus, 0x7e, sizeof bus);
        ASSERT_EQ(c->getBusInfo(audio, direction, 0, bus), ok);
        EXPECT_EQ(bus.mediaType, audio);
        EXPECT_EQ(bus.direction, direction);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_FALSE(narrow(bus.name).empty());
        EXPECT_EQ(bus.busType, mainBus);
        EXPECT_EQ(bus.flags, 1u);  // active by default
        EXPECT_EQ(c->getBusInfo(audio, direction, 1, bus), invalidArgument);
        EXPECT_EQ(c->getBusInfo(event, direction, 0, bus), invalidArgument);
        Speakers arrangement = 0;
        EXPECT_EQ(instance.processor->getBusArrangement(direction, 0, arrangement), ok);
        EXPECT_EQ(arrangement, stereo);
        EXPECT_EQ(c->activateBus(audio, direction, 0, 1), ok);
        EXPECT_EQ(c->activateBus(audio, direction, 1, 1), invalidArgument);
    }
}

TEST(Vst3Buses, OnlyStereoToStereoIsAccepted) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    const struct {
        std::vector<Speakers> in, out;
        tresult result;
    } cases[] = {
        {{stereo}, {stereo}, ok},
        {{mono}, {mono}, resultFalse},
        {{mono}, {stereo}, resultFalse},
        {{stereo}, {mono}, resultFalse},
        {{stereo, stereo}, {stereo}, resultFalse},  // a side chain
        {{}, {stereo}, resultFalse},
        {{stereo}, {0x3F}, resultFalse},  // 5.1
    };
    for (const auto& c : cases) {
        std::vector<Speakers> in = c.in, out = c.out;
        EXPECT_EQ(instance.processor->setBusArrangements(in.data(), static_cast<int32>(in.size()),
                                                         out.data(), static_cast<int32>(out.size())),
                  c.result)
            << in.size() << " inputs, " << out.size() << " outputs";
    }
}

TEST(Vst3Processing, BothSampleSizesNoLatencyAndAnEndlessTail) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    AudioProcessor* p = instance.processor;
    EXPECT_EQ(p->canProcessSampleSize(sample32), ok);
    EXPECT_EQ(p->canProcessSampleSize(sample64), ok);
    EXPECT_EQ(p->canProcessSampleSize(2), resultFalse);
    ProcessSetup unknownSize{realtime, 2, 512, 48000.0};
    EXPECT_EQ(p->setupProcessing(unknownSize), resultFalse);
    EXPECT_EQ(p->getLatencySamples(), 0u);
    // A high Regen sustains the reverb: no finite tail would cover it.
    EXPECT_EQ(p->getTailSamples(), infiniteTail);
    EXPECT_EQ(instance.component->setIoMode(0), notImplemented);
}

// Each parameter's queue in the host's order of offsets, and the VST calls the
// same changes mean: the call cut at each offset, the values set between.
struct TimedChange {
    int32 offset;
    int index;
    double value;
};

std::unique_ptr<vsthost::Plugin> vstInstance(double rate, bool doublePrecision) {
    const vsthost::Entry entry = testhost::pluginEntry();
    if (!entry) return nullptr;
    auto plugin = std::make_unique<vsthost::Plugin>(entry(vsthost::hostCallback));
    plugin->setUp(rate, 4096, doublePrecision);
    plugin->resume();
    return plugin;
}

template <typename Sample>
struct Buffers {
    explicit Buffers(int n) : inL(n + 1), inR(n + 1), outL(n + 1, unwritten), outR(n + 1, unwritten) {}
    std::vector<Sample> inL, inR, outL, outR;
};

// A VST instance and a VST3 processor made from the same dither seeds, at the
// same rate, always given the same blocks and the same changes.
class Pair {
public:
    Pair(double rate, int32 sampleSize, bool inPlace) : sampleSize(sampleSize), inPlace(inPlace) {
        drawSeeds();
        vst = vstInstance(rate, sampleSize == sample64);
        drawSeeds();
        vst3 = std::make_unique<Instance>();
        vst3->start(rate, sampleSize);
    }

    bool valid() const { return vst && vst3->valid(); }

    // Whether the VST3 processor's dither states are ones a new VST instance
    // can draw (0 - r for r from 1 to 2^31 - 1), so that restart can be
    // compared with one.
    bool restartable() const {
        return testhost::canQueueRandValues && ditherL > 0x80000000u && ditherR > 0x80000000u;
    }

    // A rate change as hosts make it: stopped, set up, started again. The VST3
    // processor starts afresh but for its dither states, which run on: from
    // then on it is compared with a new VST instance whose seeds are those states.
    void restart(double rate) {
        vst3->stop();
        vst3->start(rate, sampleSize);
        float values[6];
        for (int i = 0; i < 6; ++i) values[i] = vst->getParameter(i);
#if !defined(_WIN32)
        testhost::queueRandValues({static_cast<int>(0u - ditherL), static_cast<int>(0u - ditherR)});
#endif
        vst = vstInstance(rate, sampleSize == sample64);
        for (int i = 0; i < 6; ++i) vst->setParameter(i, values[i]);
    }

    void loadState(const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(vst3->setState(bytes, 3), ok);  // a stream that hands over 3 bytes at a time
        vst->setChunk(bytes);
    }

    // Frames [start, start + n) as one call on each, the VST3 one with the
    // changes; the first frame whose bits differ, or -1.
    template <typename Sample>
    long block(const std::vector<double>& left, const std::vector<double>& right, int start, int n,
               const std::vector<TimedChange>& changes) {
        Changes queues;
        for (const TimedChange& c : changes) queues.add(c.index, c.offset, c.value);
        if (n == 0) {
            // A host's flush: no buses, only the values.
            AudioBusBuffers none{0, 0, nullptr};
            ProcessData data{realtime, sampleSize, 0, 0, 0, &none, &none, &queues,
                             nullptr, nullptr, nullptr, nullptr};
            EXPECT_EQ(vst3->process(data), ok);
            for (const TimedChange& c : changes) vst->setParameter(c.index, static_cast<float>(c.value));
            return -1;
        }
        Buffers<Sample> a(n), b(n);
        for (int k = 0; k < n; ++k) {
            a.inL[k] = b.inL[k] = static_cast<Sample>(left[start + k]);
            a.inR[k] = b.inR[k] = static_cast<Sample>(right[start + k]);
        }
        // The VST side: cut at each offset, in offset order.
        std::vector<TimedChange> sorted = changes;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TimedChange& x, const TimedChange& y) { return x.offset < y.offset; });
        int done = 0;
        for (const TimedChange& c : sorted) {
            if (c.offset > done) {
                vst->process(&a.inL[done], &a.inR[done], &a.outL[done], &a.outR[done], c.offset - done);
                done = c.offset;
            }
            vst->setParameter(c.index, static_cast<float>(c.value));
        }
        vst->process(&a.inL[done], &a.inR[done], &a.outL[done], &a.outR[done], n - done);

        Sample* outL = inPlace ? b.inL.data() : b.outL.data();
        Sample* outR = inPlace ? b.inR.data() : b.outR.data();
        EXPECT_EQ(vst3->process(b.inL.data(), b.inR.data(), outL, outR, n, &queues), ok);
        stepDither(n);
        EXPECT_EQ(vst3->lastSilenceFlags, 0u);
        for (int k = 0; k < n; ++k) {
            if (std::memcmp(&a.outL[k], &outL[k], sizeof(Sample)) != 0 ||
                std::memcmp(&a.outR[k], &outR[k], sizeof(Sample)) != 0)
                return start + k;
        }
        if (!inPlace && (b.outL[n] != unwritten || b.outR[n] != unwritten)) return start + n;
        return -1;
    }

    std::unique_ptr<vsthost::Plugin> vst;
    std::unique_ptr<Instance> vst3;
    int32 sampleSize;
    bool inPlace;

private:
    // Both instances start from these seeds, drawn left first.
    static constexpr int seedL = 271828, seedR = 314159;

    void drawSeeds() {
#if !defined(_WIN32)
        testhost::queueRandValues({seedL, seedR});
#else
        std::srand(seedL);  // the same two draws for both
#endif
    }

    // Every frame of either call moves both dither states one step.
    void stepDither(int frames) {
        for (int k = 0; k < frames; ++k) {
            ditherL = quorvane::xorshiftStep(ditherL);
            ditherR = quorvane::xorshiftStep(ditherR);
        }
    }

    // The VST3 processor's dither states, where the seeds were chosen.
    std::uint32_t ditherL = 0u - static_cast<std::uint32_t>(seedL);
    std::uint32_t ditherR = 0u - static_cast<std::uint32_t>(seedR);
};

// Noise with silent stretches, so that the reverb also rings out.
void noise(int frames, std::uint64_t seed, std::vector<double>& left, std::vector<double>& right) {
    testhost::Noise n(seed);
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    for (int k = 0; k < frames; ++k) {
        if ((k / 3000) % 3 == 2) continue;
        left[k] = 0.5 * n.signedUnit();
        right[k] = 0.5 * n.signedUnit();
    }
}

// Up to four parameters changed, each at one to three rising offsets, a third
// of them starting at offset 0; now and then a value outside 0-1.
std::vector<TimedChange> randomChanges(testhost::Noise& n, int frames) {
    std::vector<TimedChange> changes;
    if (frames == 0) {
        changes.push_back({0, n.below(6), n.uniform()});
        return changes;
    }
    const int parameters = n.below(5);
    for (int p = 0; p < parameters; ++p) {
        const int index = n.below(6);
        bool taken = false;
        for (const TimedChange& c : changes) taken = taken || c.index == index;
        if (taken) continue;
        std::vector<int32> offsets;
        for (int k = 1 + n.below(3); k > 0; --k) offsets.push_back(n.below(3) == 0 ? 0 : n.below(frames));
        std::sort(offsets.begin(), offsets.end());
        for (const int32 offset : offsets) {
            double value = n.uniform();
            if (n.below(10) == 0) value = n.below(2) ? 1.5 : -0.25;
            changes.push_back({offset, index, value});
        }
    }
    return changes;
}

TEST(Vst3Output, EqualsTheVstCallsBitForBit) {
    const struct {
        const char* name;
        std::vector<double> rates;  // the first, then one per restart
        int32 sampleSize;
        std::vector<int> blocks;  // frames per call, over and over; 0 a flush
        bool changes;
        bool inPlace;
        // Blocks apart; 0 never. A restart waits for dither states a new VST
        // instance can be made with.
        int stateEvery, toggleEvery, restartEvery;
    } scenarios[] = {
        {"block 512, no changes", {44100}, sample32, {512}, false, false, 0, 0, 0},
        {"random blocks, changes at random offsets", {48000}, sample32, {1, 7, 512, 0, 33, 4096, 100, 3}, true, false, 0, 0, 0},
        {"96 kHz, random blocks", {96000}, sample32, {2048, 1, 300, 0, 0, 999}, true, false, 0, 0, 0},
        {"64-bit", {96000}, sample64, {256, 1000, 0, 17}, true, false, 0, 0, 0},
        {"in place", {44100}, sample32, {128, 5}, true, true, 0, 0, 0},
        {"in place, 64-bit", {48000}, sample64, {300}, true, true, 0, 0, 0},
        {"state loads", {44100}, sample32, {512, 64}, true, false, 3, 0, 0},
        {"processing toggled", {48000}, sample32, {64, 700}, true, false, 0, 2, 0},
        {"restarts and rate changes", {44100, 48000, 96000, 44100}, sample32, {512, 61}, true, false, 0, 0, 12},
        {"restarts and rate changes, 64-bit", {48000, 96000, 44100}, sample64, {700, 1}, true, false, 0, 0, 9},
    };
    constexpr int frames = 30000;
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        Pair pair(s.rates[0], s.sampleSize, s.inPlace);
        ASSERT_TRUE(pair.valid());
        if (s.restartEvery && !testhost::canQueueRandValues) {
            std::cout << "[ SKIPPED  ] " << s.name << ": the dither seeds cannot be chosen here\n";
            continue;
        }
        std::vector<double> left, right;
        noise(frames, s.blocks.size() * 31 + s.sampleSize, left, right);
        testhost::Noise n(s.blocks[0] + 5);
        std::size_t rate = 0, restarts = 0;
        int block = 0, nextRestart = s.restartEvery;
        for (int start = 0; start < frames; ++block) {
            if (s.restartEvery && block >= nextRestart && pair.restartable()) {
                pair.restart(s.rates[++rate % s.rates.size()]);
                ++restarts;
                nextRestart = block + s.restartEvery;
            }
            if (s.toggleEvery && block % s.toggleEvery == 1) {
                EXPECT_EQ(pair.vst3->processor->setProcessing(0), ok);
                EXPECT_EQ(pair.vst3->processor->setProcessing(1), ok);
            }
            if (s.stateEvery && block % s.stateEvery == 0) {
                float values[6];
                for (float& v : values) v = static_cast<float>(n.uniform());
                values[n.below(6)] = n.below(2) ? nan : 1.25f;
                pair.loadState(chunkOf(values));
            }
            const int length = std::min(s.blocks[block % s.blocks.size()], frames - start);
            const std::vector<TimedChange> changes = s.changes ? randomChanges(n, length) : std::vector<TimedChange>{};
            const long differs = s.sampleSize == sample64
                                     ? pair.block<double>(left, right, start, length, changes)
                                     : pair.block<float>(left, right, start, length, changes);
            ASSERT_EQ(differs, -1) << "first differing frame, in block " << block;
            start += length;
        }
        if (s.restartEvery) {
            EXPECT_GE(restarts, 2u);
        }
        // What the processor would save is what the VST plug-in saves.
        EXPECT_EQ(pair.vst3->state(), pair.vst->chunk());
    }
}

// The two seeds are drawn as the processor is made, and never again: not by
// the controller, a restart, the state or the processing.
TEST(Vst3Lifecycle, OnlyMakingTheProcessorDrawsFromRand) {
    std::srand(4242);
    std::rand();
    std::rand();
    const int third = std::rand();
    std::srand(4242);
    {
        Instance instance;
        ASSERT_TRUE(instance.valid());
        instance.start(44100.0, sample32);
        Buffers<float> b(512);
        Changes changes;
        changes.add(0, 10, 0.8);
        instance.process(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), 512, &changes);
        const std::vector<unsigned char> saved = instance.state();
        instance.stop();
        instance.start(96000.0, sample32);
        instance.setState(saved);
        MemoryStream stream(saved);
        instance.controller->setComponentState(&stream);
        instance.process(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), 512);
        instance.stop();
    }
    EXPECT_EQ(std::rand(), third);
}

TEST(Vst3State, IsTheVstChunkAndRoundTripsThroughShortStreams) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    auto vst = vstInstance(44100.0, false);
    ASSERT_TRUE(vst);
    EXPECT_EQ(instance.state(), vst->chunk());  // the defaults

    const float values[6] = {0.9f, 1.5f, -0.5f, nan, 0.123456789f, 1.0f};
    const std::vector<unsigned char> written = chunkOf(values);
    vst->setChunk(written);
    for (const int32 portion : {0, 1, 3, 7}) {
        SCOPED_TRACE(testing::Message() << portion << " bytes a call");
        ASSERT_EQ(instance.setState(written, portion), ok);
        // Clamped, a NaN kept as read: the VST plug-in's restore.
        EXPECT_EQ(instance.state(), vst->chunk());
        MemoryStream out({}, portion);
        ASSERT_EQ(instance.component->getState(&out), ok);
        EXPECT_EQ(out.bytes, vst->chunk());
    }
    // Values set through a processing call are what the state then holds.
    instance.start(48000.0, sample32);
    Changes changes;
    changes.add(4, 0, 0.25);
    changes.add(4, 100, 0.75);
    Buffers<float> b(256);
    ASSERT_EQ(instance.process(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), 256, &changes), ok);
    vst->setParameter(4, 0.75f);
    EXPECT_EQ(instance.state(), vst->chunk());
}

// A state of any other length is refused whole, and the values stay.
TEST(Vst3State, OfAnotherSizeIsRefused) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    const float values[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    ASSERT_EQ(instance.setState(chunkOf(values)), ok);
    const std::vector<unsigned char> before = instance.state();
    for (const std::size_t size : {0, 1, 23, 25, 48, 4096}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        EXPECT_EQ(instance.setState(std::vector<unsigned char>(size, 0x3f), 5), resultFalse);
        EXPECT_EQ(instance.state(), before);
    }
    EXPECT_EQ(instance.component->setState(nullptr), invalidArgument);
    EXPECT_EQ(instance.component->getState(nullptr), invalidArgument);

    // A stream that takes no more bytes: the save fails, and says so.
    struct FullStream : MemoryStream {
        tresult VST3HOST_CALL write(void*, int32, int32* done) override {
            *done = 0;
            return resultFalse;
        }
    } full;
    EXPECT_EQ(instance.component->getState(&full), resultFalse);
}

// A call without audio only takes its changes; a call whose buses cannot be
// used writes nothing, says so, and still takes them.
TEST(Vst3Processing, CallsWithoutUsableBuffersOnlyTakeTheValues) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    instance.start(44100.0, sample32);
    auto vst = vstInstance(44100.0, false);
    ASSERT_TRUE(vst);
    Buffers<float> b(64);
    float* in[2] = {b.inL.data(), b.inR.data()};
    float* out[2] = {b.outL.data(), b.outR.data()};
    float* missing[2] = {b.outL.data(), nullptr};
    const struct {
        const char* name;
        int32 frames, sampleSize, inputs, outputs, inChannels, outChannels;
        float** outBuffers;
        tresult result;
    } cases[] = {
        {"a flush without buses", 0, sample32, 0, 0, 0, 0, nullptr, ok},
        {"a flush with buses of no channels", 0, sample32, 1, 1, 0, 0, nullptr, ok},
        {"no output bus", 64, sample32, 1, 0, 2, 2, out, invalidArgument},
        {"a mono output", 64, sample32, 1, 1, 2, 1, out, invalidArgument},
        {"a missing channel", 64, sample32, 1, 1, 2, 2, missing, invalidArgument},
        {"an unknown sample size", 64, 2, 1, 1, 2, 2, out, invalidArgument},
        {"negative frames", -1, sample32, 1, 1, 2, 2, out, invalidArgument},
    };
    double value = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        value += 0.1;
        Changes changes;
        changes.add(0, 0, value);
        AudioBusBuffers inputs{c.inChannels, 0, reinterpret_cast<void**>(in)};
        AudioBusBuffers outputs{c.outChannels, 0, reinterpret_cast<void**>(c.outBuffers)};
        ProcessData data{realtime, c.sampleSize, c.frames, c.inputs, c.outputs, &inputs, &outputs,
                         &changes, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(instance.process(data), c.result);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(b.outL[k], unwritten);
        vst->setParameter(0, static_cast<float>(value));
        EXPECT_EQ(instance.state(), vst->chunk());
    }
}

#if QUORVANE_ALLOCATION_CHECK
// process runs on the host's audio thread: whatever the block and the
// changes, it never allocates, the flush included.
TEST(Vst3Processing, AllocatesNothing) {
    for (const int32 size : {sample32, sample64}) {
        SCOPED_TRACE(size == sample32 ? "32-bit" : "64-bit");
        Instance instance;
        ASSERT_TRUE(instance.valid());
        instance.start(96000.0, size);
        Buffers<float> f(8192);
        Buffers<double> d(8192);
        testhost::Noise n(4);
        std::vector<Changes> changes(8);
        for (Changes& c : changes) {
            for (const TimedChange& t : randomChanges(n, 512)) c.add(t.index, t.offset, t.value);
        }
        AudioBusBuffers none{0, 0, nullptr};
        ProcessData flush{realtime, size, 0, 0, 0, &none, &none, &changes[7], nullptr, nullptr, nullptr, nullptr};
        testalloc::armAllocationCounter();
        int i = 0;
        for (const int frames : {1, 4096, 7, 8192, 512, 1, 512}) {
            if (size == sample32) {
                instance.process(f.inL.data(), f.inR.data(), f.outL.data(), f.outR.data(), frames, &changes[i++]);
            } else {
                instance.process(d.inL.data(), d.inR.data(), d.outL.data(), d.outR.data(), frames, &changes[i++]);
            }
        }
        instance.process(flush);
        const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
        EXPECT_EQ(count.allocations, 0u);
        EXPECT_EQ(count.frees, 0u);
    }
}
#endif

}  // namespace
