// The LV2 plug-in as an LV2 host drives it, through the built binary: its
// descriptor, its ports, and output bit for bit the VST plug-in's 32-bit call.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "engine/frame.h"
#include "float_bits.h"
#include "loaded_plugin.h"
#include "lv2_host.h"
#include "scripted_rand.h"
#include "seeded.h"

namespace {

using lv2test::Instance;
using Values = std::array<float, 6>;

// The defaults hosts are told, in parameter order.
constexpr Values defaults = {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float unwritten = -1234.5f;  // what output buffers hold until written

struct Signal {
    std::vector<float> left, right;
};

// Noise with silent stretches, so that the reverb also rings out and the
// input's quiet guard comes into play.
Signal noise(int frames, std::uint64_t seed) {
    testhost::Noise n(seed);
    Signal s{std::vector<float>(frames), std::vector<float>(frames)};
    for (int k = 0; k < frames; ++k) {
        const bool silent = (k / 2000) % 3 == 2;
        s.left[k] = silent ? 0.0f : static_cast<float>(0.5 * n.signedUnit());
        s.right[k] = silent ? 0.0f : static_cast<float>(0.5 * n.signedUnit());
    }
    return s;
}

Values randomValues(testhost::Noise& n) {
    Values v;
    for (float& x : v) x = static_cast<float>(n.uniform());
    return v;
}

// A VST instance and an LV2 instance made from the same dither seeds, at the same
// rate, always given the same controls and the same blocks.
class Pair {
public:
    Pair(float rate, bool inPlace = false) : inPlace(inPlace) {
        testhost::queueRandValues({271828, 314159});
        vst = std::make_unique<vsthost::Plugin>(hosttest::pluginEntry()(vsthost::hostCallback));
        vst->start(rate, 4096);
        testhost::queueRandValues({271828, 314159});
        lv2 = std::make_unique<Instance>(rate);
        set(defaults);
        lv2->activate();
    }

    void set(const Values& values) {
        for (int i = 0; i < 6; ++i) {
            vst->setParameter(i, values[i]);
            lv2->controls[i] = values[i];
        }
    }

    // Frames [start, start + n) of the signal as one call on each; the index of
    // the first sample whose bits differ, or -1. The LV2 controls whose bits are
    // set in `unconnected` are left unconnected for the call.
    long block(const Signal& s, int start, int n, std::uint32_t unconnected = 0) {
        // One frame more than the call's, so that even a zero-frame call has buffers.
        std::vector<float> inL(s.left.begin() + start, s.left.begin() + start + n + 1);
        std::vector<float> inR(s.right.begin() + start, s.right.begin() + start + n + 1);
        std::vector<float> vstL(n + 1, unwritten), vstR(n + 1, unwritten);
        vst->process(inL.data(), inR.data(), vstL.data(), vstR.data(), n);
        std::vector<float> lv2L(n + 1, unwritten), lv2R(n + 1, unwritten);
        if (inPlace) {
            lv2L = inL;
            lv2R = inR;
            lv2->connectAll(lv2L.data(), lv2R.data(), lv2L.data(), lv2R.data());
        } else {
            lv2->connectAll(inL.data(), inR.data(), lv2L.data(), lv2R.data());
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            if (unconnected & (1u << i)) lv2->connect(lv2test::firstControl + i, nullptr);
        }
        lv2->run(static_cast<std::uint32_t>(n));
        for (int k = 0; k < n; ++k) {
            if (testhost::bitsOf(vstL[k]) != testhost::bitsOf(lv2L[k]) ||
                testhost::bitsOf(vstR[k]) != testhost::bitsOf(lv2R[k])) {
                return start + k;
            }
        }
        return -1;
    }

    std::unique_ptr<vsthost::Plugin> vst;
    std::unique_ptr<Instance> lv2;

private:
    bool inPlace;
};

TEST(Lv2Descriptor, NamesThePluginAtIndexZeroOnly) {
    const LV2_Descriptor* d = lv2test::descriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->URI, "urn:tallowmere:quorvane");
    EXPECT_EQ(d->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
    EXPECT_EQ(lv2test::descriptor(1), nullptr);
    EXPECT_EQ(lv2test::descriptor(0xffffffffu), nullptr);
}

TEST(Lv2Output, EqualsTheVstCallBitForBit) {
    constexpr float weird[] = {-0.5f, 1.5f, nan, std::numeric_limits<float>::infinity(), 1e-30f};
    const struct {
        float rate;
        std::vector<int> blocks;  // frames per call, over and over
        int changeEvery;          // blocks between new control values; 0: defaults throughout
        bool outOfRange;          // controls beyond 0-1, NaN and infinity too
        bool inPlace;             // outputs in the input buffers, as LV2 hosts may give them
    } cases[] = {
        {44100.0f, {1}, 0, false, false},
        {44100.0f, {1}, 997, false, false},
        {48000.0f, {64}, 7, false, false},
        {96000.0f, {1, 7, 512, 0, 3, 4096, 33}, 2, false, false},
        {192000.0f, {4096, 1000}, 1, false, false},
        {22050.0f, {256, 1, 1, 0, 1, 1000}, 3, true, false},
        {44100.0f, {128, 5}, 4, false, true},
    };
    constexpr int frames = 40000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", first block " << c.blocks[0]
                                        << ", change every " << c.changeEvery);
        Pair pair(c.rate, c.inPlace);
        const Signal s = noise(frames + 1, static_cast<std::uint64_t>(c.rate) + c.blocks.size());
        testhost::Noise n(7);
        int block = 0;
        for (int start = 0; start < frames; ++block) {
            if (c.changeEvery && block % c.changeEvery == 0) {
                Values v = randomValues(n);
                if (c.outOfRange) v[n.below(6)] = weird[n.below(5)];
                pair.set(v);
            }
            const int length = std::min(c.blocks[block % c.blocks.size()], frames - start);
            const long differs = pair.block(s, start, length);
            ASSERT_EQ(differs, -1) << "first differing frame, in block " << block;
            start += length;
        }
    }
}

TEST(Lv2Run, ZeroFramesWriteNothing) {
    Pair pair(44100.0f);
    float in[4] = {0.25f, -0.25f, 0.5f, -0.5f};
    float outL[4] = {unwritten, unwritten, unwritten, unwritten};
    float outR[4] = {unwritten, unwritten, unwritten, unwritten};
    pair.lv2->connectAll(in, in, outL, outR);
    pair.lv2->run(0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(outL[k], unwritten);
        EXPECT_EQ(outR[k], unwritten);
    }
}

// run is called on the host's audio thread: whatever the block, it never allocates.
TEST(Lv2Run, AllocatesNothing) {
    Instance instance(96000.0);
    ASSERT_TRUE(instance.valid());
    const Signal s = noise(8192, 9);
    std::vector<float> inL = s.left, inR = s.right, outL(8192), outR(8192);
    instance.connectAll(inL.data(), inR.data(), outL.data(), outR.data());
    instance.activate();
    testhost::Noise n(4);
    testalloc::armAllocationCounter();
    for (const int frames : {1, 0, 4096, 7, 8192, 1, 512}) {
        instance.controls[n.below(6)] = static_cast<float>(n.uniform());
        instance.run(static_cast<std::uint32_t>(frames));
    }
    instance.connect(lv2test::outRight, nullptr);
    instance.run(512);
    const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
    EXPECT_EQ(count.allocations, 0u);
    EXPECT_EQ(count.frees, 0u);
}

TEST(Lv2Ports, UnconnectedControlsReadTheirDefaults) {
    Pair pair(48000.0f);
    const Signal s = noise(12001, 3);
    constexpr float stale = 0.77f;  // left in the host's control buffers: never read
    // All six unconnected: the VST instance at its defaults.
    pair.lv2->controls.fill(stale);
    EXPECT_EQ(pair.block(s, 0, 4000, 0x3f), -1);
    // All set and connected, then Regen and Dry/Wet unconnected again: those two
    // back at their defaults, the others at the values they were set to.
    const Values v = {0.9f, 0.3f, 0.2f, 0.8f, 0.1f, 1.0f};
    pair.set(v);
    EXPECT_EQ(pair.block(s, 4000, 4000), -1);
    pair.vst->setParameter(0, defaults[0]);
    pair.vst->setParameter(5, defaults[5]);
    pair.lv2->controls[0] = stale;
    pair.lv2->controls[5] = stale;
    EXPECT_EQ(pair.block(s, 8000, 4000, 1u | (1u << 5)), -1);
}

// A page no access is allowed to: an input buffer the plug-in must not read.
struct ForbiddenPage {
    ForbiddenPage() { memory = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
    ~ForbiddenPage() { munmap(memory, 4096); }
    float* floats() const { return static_cast<float*>(memory); }
    void* memory;
};

TEST(Lv2Ports, RunWithAnAudioPortUnconnectedTouchesNothing) {
    const Signal s = noise(6001, 11);
    ForbiddenPage forbidden;
    ASSERT_NE(forbidden.memory, MAP_FAILED);
    for (std::uint32_t missing = lv2test::inLeft; missing <= lv2test::outRight; ++missing) {
        SCOPED_TRACE(testing::Message() << "port " << missing << " unconnected");
        Pair pair(44100.0f);
        std::vector<float> outL(512, unwritten), outR(512, unwritten);
        float* buffers[4] = {forbidden.floats(), forbidden.floats(), outL.data(), outR.data()};
        pair.lv2->connectAll(buffers[0], buffers[1], buffers[2], buffers[3]);
        pair.lv2->connect(missing, nullptr);
        pair.lv2->run(512);
        for (int k = 0; k < 512; ++k) {
            ASSERT_EQ(outL[k], unwritten);
            ASSERT_EQ(outR[k], unwritten);
        }
        // Nothing happened to the instance either: it goes on as the VST one does.
        EXPECT_EQ(pair.block(s, 0, 6000), -1);
    }
}

TEST(Lv2Ports, PortsBeyondTheLastAreIgnored) {
    Pair pair(44100.0f);
    float value = 0.0f;
    pair.lv2->connect(lv2test::portCount, &value);
    pair.lv2->connect(0xffffffffu, &value);
    EXPECT_EQ(pair.block(noise(3001, 5), 0, 3000), -1);
}

// After a deactivate and an activate the instance is a new one, except that the
// dither states run on: its output is that of a new instance whose seeds are
// the states reached, and rand() is not called again.
TEST(Lv2Activate, AfterDeactivateAnInstanceStartsAfresh) {
    constexpr int seedL = 271828, seedR = 314159;
    const Signal history = noise(20000, 21);
    const Signal after = noise(20000, 22);
    const Values settings = {0.8f, 0.6f, 0.3f, 0.7f, 0.05f, 0.9f};

    // The states after `frames` outputs of the 32-bit call, one step a channel a frame.
    std::uint32_t stateL = 0u - static_cast<std::uint32_t>(seedL);
    std::uint32_t stateR = 0u - static_cast<std::uint32_t>(seedR);
    int frames = 0;
    // A new instance can start from them only if rand() can give them: 0 - r for r
    // from 1 to 2^31 - 1.
    const auto drawable = [](std::uint32_t s) { return s > 0x80000000u; };
    for (; frames < 15000 || !drawable(stateL) || !drawable(stateR); ++frames) {
        stateL = quorvane::xorshiftStep(stateL);
        stateR = quorvane::xorshiftStep(stateR);
    }

    float scratchL[1], scratchR[1];
    const auto render = [&](Instance& instance, const Signal& s, int n, const Values& v,
                            std::vector<float>& outL, std::vector<float>& outR) {
        std::vector<float> inL(s.left.begin(), s.left.begin() + n);
        std::vector<float> inR(s.right.begin(), s.right.begin() + n);
        outL.assign(n, unwritten);
        outR.assign(n, unwritten);
        instance.connectAll(inL.data(), inR.data(), outL.data(), outR.data());
        for (int i = 0; i < 6; ++i) instance.controls[i] = v[i];
        for (int start = 0; start < n; start += 700) {
            const int length = std::min(700, n - start);
            instance.connectAll(inL.data() + start, inR.data() + start, outL.data() + start,
                                outR.data() + start);
            instance.run(static_cast<std::uint32_t>(length));
        }
        instance.connectAll(scratchL, scratchL, scratchR, scratchR);
    };

    testhost::queueRandValues({seedL, seedR});
    Instance used(44100.0);
    ASSERT_TRUE(used.valid());
    used.activate();
    std::vector<float> ignoredL, ignoredR;
    render(used, history, frames, {0.95f, 0.2f, 0.9f, 0.1f, 0.3f, 0.7f}, ignoredL, ignoredR);
    const std::uint64_t callsBefore = testhost::randCalls();
    used.deactivate();
    used.activate();
    EXPECT_EQ(testhost::randCalls(), callsBefore);
    std::vector<float> usedL, usedR;
    render(used, after, 20000, settings, usedL, usedR);

    testhost::queueRandValues({static_cast<int>(0u - stateL), static_cast<int>(0u - stateR)});
    Instance fresh(44100.0);
    ASSERT_TRUE(fresh.valid());
    fresh.activate();
    std::vector<float> freshL, freshR;
    render(fresh, after, 20000, settings, freshL, freshR);

    for (int k = 0; k < 20000; ++k) {
        ASSERT_EQ(testhost::bitsOf(usedL[k]), testhost::bitsOf(freshL[k])) << "frame " << k;
        ASSERT_EQ(testhost::bitsOf(usedR[k]), testhost::bitsOf(freshR[k])) << "frame " << k;
    }
}

}  // namespace
