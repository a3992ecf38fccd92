// A constructed instance: its dither seeds, its sample rate, its value displays,
// and the memory it takes and gives back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine_probe.h"
#include "allocation_counter.h"
#include "vst2/plugin.h"

namespace {

using quorvane::Quorvane;
using Instance = std::unique_ptr<Quorvane>;

Instance makeInstance() {
    return Instance(static_cast<Quorvane*>(vst::createEffectInstance(nullptr)));
}

// The seed a draw r from the C library gives: its negation in 32 bits. Only r = 0
// would give a state too small to use, and is drawn again.
std::uint32_t nextSeed() {
    int r;
    do {
        r = std::rand();
    } while (r == 0);
    return static_cast<std::uint32_t>((std::uint64_t{1} << 32) - static_cast<std::uint64_t>(r));
}

TEST(ShellDitherSeeds, EachInstanceContinuesTheLibrarySequence) {
    for (unsigned seed : {1u, 7u, 20240611u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        std::uint32_t expected[4];
        for (auto& e : expected) e = nextSeed();

        std::srand(seed);
        Instance first = makeInstance();
        Instance second = makeInstance();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(quorvane::EngineProbe(first->engineState()).ditherL(), expected[0]);
        EXPECT_EQ(quorvane::EngineProbe(first->engineState()).ditherR(), expected[1]);
        EXPECT_EQ(quorvane::EngineProbe(second->engineState()).ditherL(), expected[2]);
        EXPECT_EQ(quorvane::EngineProbe(second->engineState()).ditherR(), expected[3]);
    }
}

TEST(ShellDitherSeeds, LieAtTheTopOfTheUnsignedRange) {
    std::srand(99);
    const std::uint64_t lowest = (std::uint64_t{1} << 32) - RAND_MAX;
    for (int i = 0; i < 20; ++i) {
        Instance instance = makeInstance();
        ASSERT_TRUE(instance);
        for (std::uint32_t state : {quorvane::EngineProbe(instance->engineState()).ditherL(),
                                    quorvane::EngineProbe(instance->engineState()).ditherR()}) {
            EXPECT_GE(state, lowest);
            EXPECT_NE(state, 0u);
        }
    }
}

TEST(ShellSampleRate, StartsAt44100AndFollowsTheHost) {
    Instance instance = makeInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->getSampleRate(), 44100.0f);
    instance->dispatcher(vst::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(instance->getSampleRate(), 96000.0f);
}

// The first six decimals of a float's exact value, cut: worked out in integers,
// since a float is a 24-bit whole number times a power of two.
std::string sixDecimalsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xff);
    std::uint64_t mantissa = bits & 0x7fffff;
    int shift = 149;  // value = mantissa / 2^shift
    if (exponent != 0) {
        mantissa |= 0x800000;
        shift = 150 - exponent;
    }
    const std::uint64_t millionths = shift >= 64 ? 0 : (mantissa * 1000000u) >> shift;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%06u", static_cast<unsigned>(millionths / 1000000u),
                  static_cast<unsigned>(millionths % 1000000u));
    return text;
}

std::string displayOf(Quorvane& instance, std::int32_t index, float value) {
    instance.setParameter(index, value);
    char text[64];
    std::memset(text, '~', sizeof text);
    instance.getParameterDisplay(index, text);
    return text;
}

TEST(ShellParameterDisplay, ValuesFromZeroToOneShowSixDecimalsCutNotRounded) {
    Instance instance = makeInstance();
    ASSERT_TRUE(instance);
    std::mt19937 random(20240611);
    // Half by bit pattern, reaching every size down to the smallest, half spread evenly.
    std::uniform_int_distribution<std::uint32_t> pattern(0, 0x3f800000);  // up to 1.0f
    std::uniform_real_distribution<float> even(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        float value;
        if (i % 2 == 0) {
            const std::uint32_t bits = pattern(random);
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = even(random);
        }
        const std::string text = displayOf(*instance, i % 6, value);
        ASSERT_EQ(text, sixDecimalsOf(value)) << "value " << value;
        ASSERT_EQ(text.size(), 8u);
    }
    for (float edge : {0.0f, 1.0f, 0.5f, 0.999999f, 0.9999999f}) {
        EXPECT_EQ(displayOf(*instance, 0, edge), sixDecimalsOf(edge)) << edge;
    }
}

// What an instance allocates, it returns: at its end, and for the chunk buffer at
// the next request too, so a host asking often holds only the newest.
TEST(ShellMemory, ChunkBufferIsKeptUntilTheNextRequestAndReleasedAtTheEnd) {
    const std::int64_t before = testalloc::liveAllocations();
    {
        Instance instance = makeInstance();
        ASSERT_TRUE(instance);
        const std::int64_t constructed = testalloc::liveAllocations();

        void* data = nullptr;
        ASSERT_EQ(instance->getChunk(&data, false), 24);
        const std::int64_t holding = testalloc::liveAllocations();
        EXPECT_EQ(holding, constructed + 1);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(instance->getChunk(&data, i % 2 == 0), 24);
            EXPECT_EQ(testalloc::liveAllocations(), holding);
        }
    }
    EXPECT_EQ(testalloc::liveAllocations(), before);
}

TEST(ShellMemory, CloseRequestDeletesTheInstance) {
    const std::int64_t before = testalloc::liveAllocations();
    vst::AudioEffect* effect = vst::createEffectInstance(nullptr);
    ASSERT_NE(effect, nullptr);
    void* data = nullptr;
    effect->dispatcher(vst::effGetChunk, 0, 0, &data, 0.0f);
    EXPECT_GT(testalloc::liveAllocations(), before);
    EXPECT_EQ(effect->dispatcher(vst::effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(testalloc::liveAllocations(), before);
}

// Without memory at any point of its construction, the host gets no instance,
// no exception and no leak.
TEST(ShellMemory, NoInstanceWithoutMemory) {
    const std::int64_t before = testalloc::liveAllocations();
    std::int64_t needed;
    {
        Instance instance = makeInstance();
        ASSERT_TRUE(instance);
        needed = testalloc::liveAllocations() - before;
    }
    // The instance is the one allocation construction makes.
    ASSERT_EQ(needed, 1);
    // No trace scope here: it would allocate, and be counted.
    for (int allowed = 0; allowed < needed; ++allowed) {
        vst::AudioEffect* effect;
        {
            testalloc::FailAfter failing(allowed);
            effect = vst::createEffectInstance(nullptr);
        }
        const std::int64_t after = testalloc::liveAllocations();
        EXPECT_EQ(effect, nullptr) << "after " << allowed << " allocations";
        delete effect;
        EXPECT_EQ(after, before) << "after " << allowed << " allocations";
    }
}

TEST(ShellMemory, ChunkWithoutMemoryHandsOutNothing) {
    Instance instance = makeInstance();
    ASSERT_TRUE(instance);
    void* data = nullptr;
    std::int32_t size;
    {
        testalloc::FailAfter failing(0);
        size = instance->getChunk(&data, false);
    }
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, nullptr);
    // Memory back, the next request works as ever.
    EXPECT_EQ(instance->getChunk(&data, false), 24);
    EXPECT_NE(data, nullptr);
}

}  // namespace
