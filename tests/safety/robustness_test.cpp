// Awkward values from the host or a stored state: any float as a parameter or in
// a chunk, any sample rate, non-finite and extreme samples. None may crash the
// instance, leave a ring position out of range, or put a non-finite value into
// the reverb state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "safety_support.h"
#include "product/chunk.h"
#include "vst2/plugin.h"

namespace {

using quorvane::Engine;
using safety::awkwardFloats;
using safety::bitsOf;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float defaults[quorvane::parameterCount] = {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};

std::intptr_t QUORVANE_CALL answerVersion(vst::AEffect*, std::int32_t opcode, std::int32_t,
                                          std::intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? vst::interfaceVersion : 0;
}

// One instance reached through its effect record, as a host reaches it, with
// its engine state open for inspection.
class Instance {
public:
    explicit Instance(float sampleRate = 44100.0f)
        : plugin(static_cast<quorvane::Quorvane*>(vst::createEffectInstance(answerVersion))),
          record(plugin->getAeffect()) {
        dispatch(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch(vst::effMainsChanged, 0, 1);
    }
    ~Instance() { dispatch(vst::effClose); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    void set(std::int32_t index, float value) { record->setParameter(record, index, value); }
    float get(std::int32_t index) { return record->getParameter(record, index); }
    void setAll(float value) {
        for (int i = 0; i < quorvane::parameterCount; ++i) set(i, value);
    }
    std::vector<unsigned char> chunk() {
        void* data = nullptr;
        const std::intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }

    // Processes one block of the given input on both paths in turn; true when
    // every frame whose input was finite came out finite.
    bool process(const std::vector<double>& inL, const std::vector<double>& inR) {
        const auto frames = static_cast<std::int32_t>(inL.size());
        std::vector<float> fl(inL.begin(), inL.end()), fr(inR.begin(), inR.end());
        std::vector<float> ofl(frames), ofr(frames);
        float* fin[2] = {fl.data(), fr.data()};
        float* fout[2] = {ofl.data(), ofr.data()};
        record->processReplacing(record, fin, fout, frames);

        std::vector<double> dl = inL, dr = inR, odl(frames), odr(frames);
        double* din[2] = {dl.data(), dr.data()};
        double* dout[2] = {odl.data(), odr.data()};
        record->processDoubleReplacing(record, din, dout, frames);

        bool finite = true;
        for (std::int32_t k = 0; k < frames; ++k) {
            if (std::isfinite(fl[k]) && !std::isfinite(ofl[k])) finite = false;
            if (std::isfinite(fr[k]) && !std::isfinite(ofr[k])) finite = false;
            if (std::isfinite(inL[k]) && !std::isfinite(odl[k])) finite = false;
            if (std::isfinite(inR[k]) && !std::isfinite(odr[k])) finite = false;
        }
        return finite;
    }

    const Engine& engine() { return plugin->engineState(); }

private:
    quorvane::Quorvane* plugin;
    vst::AEffect* record;
};

struct Signal {
    std::vector<double> left, right;
};

// Seeded noise at a moderate level, with a silent stretch that takes the
// denormal guard's path.
Signal noise(safety::Noise& random, int frames) {
    Signal s{std::vector<double>(frames), std::vector<double>(frames)};
    for (int k = 0; k < frames; ++k) {
        const bool silent = k % 97 > 80;
        s.left[k] = silent ? 0.0 : 0.5 * random.signedUnit();
        s.right[k] = silent ? 0.0 : 0.5 * random.signedUnit();
    }
    return s;
}

std::vector<unsigned char> chunkOf(const float (&values)[quorvane::parameterCount]) {
    std::vector<unsigned char> bytes(quorvane::chunkSize);
    for (int i = 0; i < quorvane::parameterCount; ++i) {
        const std::uint32_t bits = bitsOf(values[i]);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return bytes;
}

std::string describe(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// What a restored value becomes: the nearer end of 0-1, a NaN kept as read.
float restored(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

TEST(Parameters, AnyFloatIsStoredAsSentAndTheReverbStaysSound) {
    safety::Noise random(11);
    Instance instance;
    for (int index = 0; index < quorvane::parameterCount; ++index) {
        for (const float value : awkwardFloats) {
            SCOPED_TRACE("parameter " + std::to_string(index) + " = " + describe(value));
            instance.set(index, value);
            EXPECT_EQ(bitsOf(instance.get(index)), bitsOf(value));
            const Signal s = noise(random, 300);
            EXPECT_TRUE(instance.process(s.left, s.right));
            EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
        }
        instance.set(index, defaults[index]);
    }
    // All six awkward at once: each clamp must hold whatever the others are.
    for (const float value : awkwardFloats) {
        SCOPED_TRACE("every parameter = " + describe(value));
        instance.setAll(value);
        const Signal s = noise(random, 300);
        EXPECT_TRUE(instance.process(s.left, s.right));
        EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
    }
}

TEST(Chunk, RestoreBringsValuesIntoRangeKeepsNaNAndTheReverbStaysSound) {
    safety::Noise random(12);
    Instance instance;
    for (int index = 0; index < quorvane::parameterCount; ++index) {
        for (const float value : awkwardFloats) {
            SCOPED_TRACE("chunk field " + std::to_string(index) + " = " + describe(value));
            float fields[quorvane::parameterCount];
            std::copy(std::begin(defaults), std::end(defaults), fields);
            fields[index] = value;
            std::vector<unsigned char> bytes = chunkOf(fields);
            instance.dispatch(vst::effSetChunk, index % 2, quorvane::chunkSize, bytes.data());

            float expected[quorvane::parameterCount];
            for (int i = 0; i < quorvane::parameterCount; ++i) {
                expected[i] = restored(fields[i]);
                EXPECT_EQ(bitsOf(instance.get(i)), bitsOf(expected[i])) << "parameter " << i;
            }
            EXPECT_EQ(instance.chunk(), chunkOf(expected));
            const Signal s = noise(random, 300);
            EXPECT_TRUE(instance.process(s.left, s.right));
            EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
        }
    }
}

// The size reaches the plug-in as a pointer-sized value and is read as 32 bits:
// negative sizes and those whose low 32 bits are short are refused whole.
TEST(Chunk, NegativeAndWideSizesAreRefusedWhole) {
    Instance instance;
    const float before[quorvane::parameterCount] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f};
    for (int i = 0; i < quorvane::parameterCount; ++i) instance.set(i, before[i]);
    const float quarter[quorvane::parameterCount] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<unsigned char> block = chunkOf(quarter);

    std::vector<std::intptr_t> sizes = {-1, -24, INT32_MIN,
                                        std::numeric_limits<std::intptr_t>::min()};
    if (sizeof(std::intptr_t) == 8) {
        sizes.push_back(static_cast<std::intptr_t>(0x100000000ll + 10));  // 10 in 32 bits
        sizes.push_back(static_cast<std::intptr_t>(0xFFFFFFFFll));       // -1 in 32 bits
        sizes.push_back(static_cast<std::intptr_t>(0x80000000ll));       // INT32_MIN in 32 bits
    }
    for (const std::intptr_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        instance.dispatch(vst::effSetChunk, 0, size, block.data());
        for (int i = 0; i < quorvane::parameterCount; ++i) EXPECT_EQ(instance.get(i), before[i]);
    }
}

TEST(SampleRates, AnyRateGivesFiniteOutputAndKeepsRingsInRange) {
    const float rates[] = {0.0f,   -0.0f, -1.0f, -44100.0f, nan, inf, -inf,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), 1.0f, 100.0f, 8000.0f, 22050.0f,
                           192000.0f, 1e6f, 1e9f, std::numeric_limits<float>::max()};
    // The clock's integer and fractional branches, the longest predelay, the
    // filter off, and the least-used rate reduction.
    const float settings[][quorvane::parameterCount] = {
        {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f},
        {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.9999f, 0.0f, 0.0f, 0.3f, 1.0f},
    };
    safety::Noise random(13);
    for (const float rate : rates) {
        SCOPED_TRACE("rate " + describe(rate));
        Instance instance(rate);
        for (const auto& setting : settings) {
            for (int i = 0; i < quorvane::parameterCount; ++i) instance.set(i, setting[i]);
            for (const int frames : {1, 64, 511, 2048}) {
                const Signal s = noise(random, frames);
                EXPECT_TRUE(instance.process(s.left, s.right));
                EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
            }
        }
    }
    // The clock ramps from one call's increment to the next: extremes in turn.
    Instance instance;
    for (int round = 0; round < 3; ++round) {
        for (const float rate : rates) {
            SCOPED_TRACE("switched to rate " + describe(rate));
            instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
            instance.set(1, round == 1 ? 0.5f : 1.0f);
            const Signal s = noise(random, 257);
            EXPECT_TRUE(instance.process(s.left, s.right));
            EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
        }
    }
}

// Samples a faulty source or a broken chain can send. The reverb must come out
// of them sound: later finite input gives finite output.
void expectReverbSurvives(double special, int seed) {
    safety::Noise random(seed);
    Instance instance;
    instance.setAll(1.0f);  // full regeneration and wet: any value that got in stays audible
    instance.set(1, 0.5f);
    for (int block = 0; block < 4; ++block) {
        Signal s = noise(random, 700);
        for (int k = block; k < 700; k += 7) (k % 2 ? s.left : s.right)[k] = special;
        EXPECT_TRUE(instance.process(s.left, s.right));
        EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
    }
    for (int block = 0; block < 40; ++block) {
        const Signal s = noise(random, 1024);
        ASSERT_TRUE(instance.process(s.left, s.right)) << "block " << block << " after";
    }
    EXPECT_EQ(quorvane::EngineProbe(instance.engine()).stateFault(), "");
}

TEST(Input, NonFiniteAndExtremeSamplesLeaveTheReverbSound) {
    const double specials[] = {
        std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL,
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        1e30, std::numeric_limits<float>::denorm_min(), 1.18e-23, -0.0,
        std::numeric_limits<double>::denorm_min(),
    };
    int seed = 20;
    for (const double special : specials) {
        SCOPED_TRACE("sample " + describe(special));
        expectReverbSurvives(special, ++seed);
    }
}

// The 64-bit path takes doubles beyond any float. Near the top of the double
// range the networks' mixes overflow and the state turns to infinities and NaN
// for good: kept disabled until the input stage bounds what it integrates.
TEST(Input, HugeDoubleSamplesLeaveTheReverbSound) {
    int seed = 40;
    for (const double special : {1e300, 1e306, 1e308, std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max()}) {
        SCOPED_TRACE("sample " + describe(special));
        expectReverbSurvives(special, ++seed);
    }
}

}  // namespace
