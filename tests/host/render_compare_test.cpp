// The built plug-in against the reference reverb: the same seeded signals,
// settings and call patterns through both, sample for sample, bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "loaded_plugin.h"
#include "plugin_host.h"
#include "seeded.h"
#include "reference_reverb.h"

namespace {

using reference::ReferenceReverb;
using testhost::fnv1a;
using testhost::Noise;
using vsthost::Plugin;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::array<float, 6> defaults = {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};

struct Signal {
    std::vector<double> left, right;
};

// Stretches of noise bursts, impulses, sines and silence, different per channel,
// with the odd value near or below the denormal threshold.
Signal makeSignal(std::uint64_t seed, int frames, double rate, bool nonFinite = false) {
    Noise noise(seed);
    Signal s;
    s.left.assign(frames, 0.0);
    s.right.assign(frames, 0.0);
    for (std::vector<double>* channel : {&s.left, &s.right}) {
        std::vector<double>& x = *channel;
        int pos = 0;
        while (pos < frames) {
            const int length = 200 + noise.below(9000);
            const int end = pos + length < frames ? pos + length : frames;
            const int kind = noise.below(5);
            const double amplitude = 0.05 + 0.9 * noise.uniform();
            const double frequency = 40.0 + 6000.0 * noise.uniform();
            for (int k = pos; k < end; ++k) {
                switch (kind) {
                    case 0: x[k] = amplitude * noise.signedUnit(); break;
                    case 1: x[k] = k == pos ? amplitude : 0.0; break;
                    case 2: x[k] = amplitude * std::sin(6.283185307179586 * frequency * (k - pos) / rate); break;
                    case 3: x[k] = 0.0; break;
                    default: x[k] = (noise.below(2) ? 1.0 : -1.0) * 1e-30 * noise.uniform(); break;
                }
            }
            pos = end;
        }
        x[frames / 3] = 1.18e-23;  // the guard's threshold passes unchanged
        x[frames / 3 + 1] = -1.0e-23;
        x[frames / 3 + 2] = 1.0;
    }
    if (nonFinite) {
        const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
        for (int k = 0; k < 40; ++k) {
            s.left[frames / 2 + k] = values[k % 3];
            s.right[frames / 2 + 2 * k] = values[(k + 1) % 3];
        }
    }
    return s;
}

enum class Path { Float, Double, Alternate };

template <typename T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// One plug-in instance and one reference instance, built from the same dither
// seeds, always given the same settings, inputs and calls.
class Pair {
public:
    Pair(unsigned seed, float rate) {
        std::srand(seed);
        vsthost::Effect* effect = hosttest::pluginEntry()(vsthost::hostCallback);
        plugin = std::make_unique<Plugin>(effect);
        std::srand(seed);
        std::uint32_t ditherL = 0, ditherR = 0;
        ReferenceReverb::drawSeeds(ditherL, ditherR);
        model = std::make_unique<ReferenceReverb>(ditherL, ditherR);
        plugin->dispatch(vsthost::op::setSampleRate, 0, 0, nullptr, rate);
        model->sampleRate = rate;
    }

    void setParameter(int index, float value) {
        plugin->setParameter(index, value);
        float* slots[6] = {&model->regen,        &model->derezParam, &model->filter,
                           &model->earlyRFParam, &model->predlay,    &model->dryWet};
        *slots[index] = value;
    }
    void setParameters(const std::array<float, 6>& values) {
        for (int i = 0; i < 6; ++i) setParameter(i, values[i]);
    }

    // Renders frames [start, start + n) of the signal as one call on both; false
    // (with a failure naming the frame) at the first sample whose bits differ.
    bool block(const Signal& s, int start, int n, bool useDouble, bool inPlace) {
        return useDouble ? blockOf<double>(s, start, n, inPlace) : blockOf<float>(s, start, n, inPlace);
    }

    std::uint64_t modelHash = testhost::fnv1aStart;

private:
    template <typename T>
    bool blockOf(const Signal& s, int start, int n, bool inPlace) {
        const int count = n > 0 ? n : 0;
        std::vector<T> inL(count + 1), inR(count + 1);
        for (int k = 0; k < count; ++k) {
            inL[k] = static_cast<T>(s.left[start + k]);
            inR[k] = static_cast<T>(s.right[start + k]);
        }
        const T sentinel = static_cast<T>(-12345.0);
        std::vector<T> modelL(count + 1, sentinel), modelR(count + 1, sentinel);
        std::vector<T> outL(count + 1, sentinel), outR(count + 1, sentinel);
        if constexpr (std::is_same_v<T, float>) {
            model->processFloat(inL.data(), inR.data(), modelL.data(), modelR.data(), n);
        } else {
            model->processDouble(inL.data(), inR.data(), modelL.data(), modelR.data(), n);
        }
        if (inPlace) {
            outL = inL;
            outR = inR;
            plugin->process(outL.data(), outR.data(), outL.data(), outR.data(), n);
        } else {
            plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), n);
        }
        if (count == 0) {
            // A call without frames writes nothing.
            EXPECT_TRUE(sameBits(outL[0], inPlace ? inL[0] : sentinel)) << "frames " << n;
            EXPECT_TRUE(sameBits(outR[0], inPlace ? inR[0] : sentinel)) << "frames " << n;
        }
        modelHash = fnv1a(modelHash, modelL.data(), count * sizeof(T));
        modelHash = fnv1a(modelHash, modelR.data(), count * sizeof(T));
        for (int k = 0; k < count; ++k) {
            if (!sameBits(outL[k], modelL[k]) || !sameBits(outR[k], modelR[k])) {
                ADD_FAILURE() << (sizeof(T) == 4 ? "32-bit" : "64-bit") << " call, frame "
                              << start + k << " (" << k << " of " << n << "): plug-in "
                              << outL[k] << ", " << outR[k] << "; reference " << modelL[k]
                              << ", " << modelR[k];
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<ReferenceReverb> model;
};

// Block sizes of a host that changes its mind: single frames, odd sizes, empty
// and negative calls in between.
const int blockPattern[] = {512, 1, 7, 0, 512, 1, 1, 1, 333, 0, 7, 2048, -3, 64, 1, 4096, 7, 0, 100};

// Renders the whole signal in the block pattern, on one path or alternating
// per call; false at the first difference.
bool renderAll(Pair& pair, const Signal& s, Path path, bool inPlace = false) {
    const int frames = static_cast<int>(s.left.size());
    int start = 0;
    for (std::size_t call = 0; start < frames; ++call) {
        int n = blockPattern[call % std::size(blockPattern)];
        if (n > frames - start) n = frames - start;
        const bool useDouble = path == Path::Double || (path == Path::Alternate && call % 2 == 1);
        if (!pair.block(s, start, n, useDouble, inPlace)) return false;
        if (n > 0) start += n;
    }
    return true;
}

struct Setting {
    const char* name;
    std::array<float, 6> values;
};

std::array<float, 6> with(std::initializer_list<std::pair<int, float>> changes) {
    std::array<float, 6> v = defaults;
    for (const auto& c : changes) v[c.first] = c.second;
    return v;
}

const Setting settings[] = {
    {"defaults", defaults},
    {"Regen 0", with({{0, 0.0f}})},
    {"Regen 1", with({{0, 1.0f}})},
    {"Derez 0", with({{1, 0.0f}})},
    {"Derez 0.5", with({{1, 0.5f}})},
    {"Derez 0.9999", with({{1, 0.9999f}})},
    {"Filter 0", with({{2, 0.0f}})},
    {"Filter 1", with({{2, 1.0f}})},
    {"EarlyRF 0", with({{3, 0.0f}})},
    {"EarlyRF 1", with({{3, 1.0f}})},
    {"Predlay 1", with({{4, 1.0f}})},
    {"Predlay 0.02", with({{4, 0.02f}})},  // 300 steps only when formed in single precision
    {"Predlay 0.02, Derez 0.3", with({{4, 0.02f}, {1, 0.3f}})},
    {"Dry/Wet 0", with({{5, 0.0f}})},
    {"Dry/Wet 1", with({{5, 1.0f}})},
    {"Regen 1, Dry/Wet 1", with({{0, 1.0f}, {5, 1.0f}})},
    {"Regen 1, Filter 1, Dry/Wet 1", with({{0, 1.0f}, {2, 1.0f}, {5, 1.0f}})},
    {"all 0", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"all 1", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    // Out of range, grouped so that every clamped value still shows in the output.
    {"above range", {1.7f, 3.0f, 2.0f, 1e30f, 0.0f, 1.5f}},
    {"below range", {-0.5f, 1.0f, -2.0f, -1.0f, -3.0f, 0.5f}},
    {"Predlay and Dry/Wet above range", with({{4, 4.0f}, {5, inf}})},
    {"Derez and Dry/Wet below range", with({{1, -0.25f}, {5, -inf}})},
    {"NaN", {nan, nan, nan, nan, nan, nan}},
    {"NaN and infinity", {inf, nan, -inf, nan, inf, nan}},
};

const float rates[] = {44100.0f, 48000.0f, 96000.0f};

// Every comparison needs the plug-in: without it a test fails, and goes no further.
class RenderCompare : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(hosttest::pluginEntry(), nullptr); }
};

TEST_F(RenderCompare, MatchesReferenceForEverySettingRateAndPath) {
    unsigned seed = 1;
    for (const Setting& setting : settings) {
        for (const float rate : rates) {
            for (const Path path : {Path::Float, Path::Double}) {
                SCOPED_TRACE(std::string(setting.name) + " at " + std::to_string(int(rate)) +
                             (path == Path::Float ? " Hz, 32-bit" : " Hz, 64-bit"));
                Pair pair(seed, rate);
                pair.setParameters(setting.values);
                const Signal s = makeSignal(seed, static_cast<int>(rate), rate);
                EXPECT_TRUE(renderAll(pair, s, path));
                ++seed;
            }
        }
    }
}

TEST_F(RenderCompare, LongTailsMatchReference) {
    // Full regeneration with a long predelay: the tail keeps coming back for seconds.
    const Setting cases[] = {
        {"Regen 1, Dry/Wet 1", with({{0, 1.0f}, {5, 1.0f}})},
        {"Predlay 1, Regen 1", with({{4, 1.0f}, {0, 1.0f}})},
    };
    unsigned seed = 500;
    for (const Setting& setting : cases) {
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(std::string(setting.name) + " at " + std::to_string(int(rate)));
            Pair pair(seed, rate);
            pair.setParameters(setting.values);
            Signal s = makeSignal(seed, static_cast<int>(rate * 3.0f), rate);
            for (int k = static_cast<int>(rate * 0.5f); k < static_cast<int>(s.left.size()); ++k) {
                s.left[k] = 0.0;
                s.right[k] = 0.0;
            }
            EXPECT_TRUE(renderAll(pair, s, Path::Alternate));
            ++seed;
        }
    }
}

TEST_F(RenderCompare, UnusableAndExtremeSampleRatesMatchReference) {
    // Zero, negative and non-finite rates run as 44100 Hz; absurd finite ones
    // still give an increment within its range.
    unsigned seed = 700;
    for (const float rate : {0.0f, -1.0f, -48000.0f, nan, inf, -inf, 1.0f, 8000.0f, 1e20f, 3.4e38f}) {
        SCOPED_TRACE(rate);
        Pair pair(seed, rate);
        pair.setParameters(with({{1, 0.5f}, {4, 0.01f}}));
        const Signal s = makeSignal(seed, 20000, 44100.0);
        EXPECT_TRUE(renderAll(pair, s, Path::Alternate));
        ++seed;
    }
}

TEST_F(RenderCompare, AlternatingPathsMatchReference) {
    unsigned seed = 800;
    for (const float rate : rates) {
        SCOPED_TRACE(rate);
        Pair pair(seed, rate);
        const Signal s = makeSignal(seed, static_cast<int>(rate * 1.5f), rate);
        // An empty first call already moves the ramp start off zero.
        EXPECT_TRUE(pair.block(s, 0, 0, true, false));
        EXPECT_TRUE(renderAll(pair, s, Path::Alternate));
        ++seed;
    }
}

TEST_F(RenderCompare, InPlaceEqualsSeparateBuffers) {
    unsigned seed = 900;
    for (const float rate : rates) {
        for (const Path path : {Path::Float, Path::Double, Path::Alternate}) {
            SCOPED_TRACE(rate);
            Pair pair(seed, rate);
            pair.setParameters(with({{0, 0.9f}, {4, 0.05f}}));
            const Signal s = makeSignal(seed, static_cast<int>(rate * 0.5f), rate);
            EXPECT_TRUE(renderAll(pair, s, path, true));
            ++seed;
        }
    }
}

TEST_F(RenderCompare, ParameterChangesBetweenBlocksMatchReference) {
    // A host automating every parameter: new values land between calls, with the
    // odd value at, beyond or outside the range.
    unsigned seed = 1000;
    for (const float rate : rates) {
        SCOPED_TRACE(rate);
        Pair pair(seed, rate);
        Noise automation(seed);
        const Signal s = makeSignal(seed, static_cast<int>(rate * 2.0f), rate);
        const int frames = static_cast<int>(s.left.size());
        int start = 0;
        bool same = true;
        for (std::size_t call = 0; same && start < frames; ++call) {
            if (call % 3 == 0) {
                const int index = automation.below(6);
                const float special[] = {0.0f, 1.0f, 0.9999f, 1.5f, -0.1f, nan};
                const float value = automation.below(5) == 0
                                        ? special[automation.below(6)]
                                        : static_cast<float>(automation.uniform());
                pair.setParameter(index, index == 4 ? value * 0.05f : value);
            }
            int n = blockPattern[call % std::size(blockPattern)];
            if (n > frames - start) n = frames - start;
            same = pair.block(s, start, n, call % 5 == 2, call % 7 == 3);
            if (n > 0) start += n;
        }
        EXPECT_TRUE(same);
        ++seed;
    }
}

TEST_F(RenderCompare, NonFiniteInputMatchesReference) {
    unsigned seed = 1100;
    for (const Path path : {Path::Float, Path::Double}) {
        Pair pair(seed, 48000.0f);
        const Signal s = makeSignal(seed, 48000, 48000.0, true);
        EXPECT_TRUE(renderAll(pair, s, path));
        ++seed;
    }
}

#if defined(__linux__) && defined(__GLIBC__)
// One pinned render per sample type: a drift of a single bit shows even if the
// plug-in and the reference were to drift together. Tied to this C library's
// rand, sin and pow: the same values on x86-64 (with FMA, whose builds of sin
// and pow glibc then takes) and on 64-bit ARM.
TEST_F(RenderCompare, PinnedReferenceRender) {
    const struct {
        Path path;
        std::uint64_t hash;
    } cases[] = {
        {Path::Float, 0x8ad959d7e31125a7ull},
        {Path::Double, 0xfc6700e1c9584124ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path == Path::Float ? "32-bit" : "64-bit");
        Pair pair(42, 44100.0f);
        pair.setParameters(with({{0, 0.8f}, {4, 0.1f}}));
        const Signal s = makeSignal(42, 44100, 44100.0);
        EXPECT_TRUE(renderAll(pair, s, c.path));
        EXPECT_EQ(pair.modelHash, c.hash) << std::hex << "0x" << pair.modelHash;
    }
}
#endif

}  // namespace
