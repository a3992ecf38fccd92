// The CLAP processing call against the VST plug-in's, bit for bit: the same
// input, rate and values give the same output, with the host's parameter
// changes cutting a call where they fall; and what a call refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if !defined(_WIN32)
#include "allocation_counter.h"
#endif
#include "clap_host.h"
#include "engine/frame.h"
#include "float_bits.h"
#include "plugin_entry.h"
#include "seeded.h"

namespace {

using claptest::EventList;
using claptest::Instance;
using claptest::TestHost;
using Values = std::array<float, 6>;

constexpr Values defaults = {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};
constexpr int seedL = 271828, seedR = 314159;

// Noise with silent stretches, so that the reverb also rings out alone.
template <typename Sample>
struct Signal {
    Signal(int frames, std::uint64_t seed) : left(frames), right(frames) {
        testhost::Noise n(seed);
        for (int k = 0; k < frames; ++k) {
            const bool silent = (k / 3000) % 4 == 3;
            left[k] = silent ? Sample(0) : static_cast<Sample>(0.6 * n.signedUnit());
            right[k] = silent ? Sample(0) : static_cast<Sample>(0.6 * n.signedUnit());
        }
    }
    std::vector<Sample> left, right;
};

template <typename Sample>
bool sameBits(Sample a, Sample b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Change {
    std::uint32_t offset;
    std::uint32_t id;
    double value;
};

// The dither states of an instance made from the seeds, after `frames` frames
// of either call: one step a channel a frame.
struct DitherStates {
    std::uint32_t left = 0u - static_cast<std::uint32_t>(seedL);
    std::uint32_t right = 0u - static_cast<std::uint32_t>(seedR);
    void advance(int frames) {
        for (int k = 0; k < frames; ++k) {
            left = quorvane::xorshiftStep(left);
            right = quorvane::xorshiftStep(right);
        }
    }
    // Whether a new instance can start from them: rand() gives 0 - state.
    bool drawable() const { return left > 0x80000000u && right > 0x80000000u; }
};

// A CLAP instance and a VST one made from the same dither seeds at the same
// rate; each block goes to the CLAP one as one call with its changes, and to
// the VST one as the calls between the changes' offsets, with the values set
// between them.
template <typename Sample>
class Pair {
public:
    Pair(double rate, bool inPlace) : inPlace(inPlace) {
        claptest::seedNextInstance(seedL, seedR);
        clap = std::make_unique<Instance>(host);
        clap->activate(rate);
        makeVst(static_cast<float>(rate), seedL, seedR);
    }

    // Frames [start, start + n) of the signal; the first frame whose bits
    // differ, or -1. `ignored` events of other kinds go to the CLAP call too.
    long block(const Signal<Sample>& s, int start, int n, const std::vector<Change>& changes,
               testhost::Noise* ignored) {
        std::vector<Sample> inL(s.left.begin() + start, s.left.begin() + start + n);
        std::vector<Sample> inR(s.right.begin() + start, s.right.begin() + start + n);
        std::vector<Sample> vstL(n), vstR(n);
        int from = 0;
        for (std::size_t i = 0; i < changes.size();) {
            const int at = static_cast<int>(changes[i].offset);
            if (at > from) runVst(inL, inR, vstL, vstR, from, at);
            from = std::max(from, at);
            for (; i < changes.size() && static_cast<int>(changes[i].offset) == at; ++i)
                setVst(changes[i].id, static_cast<float>(changes[i].value));
        }
        if (from < n) runVst(inL, inR, vstL, vstR, from, n);

        EventList events;
        for (const Change& c : changes) {
            if (ignored) addIgnored(events, *ignored, c.offset);
            events.value(c.offset, c.id, c.value);
        }
        if (ignored) addIgnored(events, *ignored, static_cast<std::uint32_t>(n - 1));
        // In place, the outputs are the inputs' own memory, holding the input.
        std::vector<Sample> outL = inPlace ? inL : std::vector<Sample>(n, Sample(-7));
        std::vector<Sample> outR = inPlace ? inR : std::vector<Sample>(n, Sample(-7));
        Sample* readL = inPlace ? outL.data() : inL.data();
        Sample* readR = inPlace ? outR.data() : inR.data();
        const std::int32_t status = clap->process(readL, readR, outL.data(), outR.data(),
                                                  static_cast<std::uint32_t>(n), events);
        EXPECT_EQ(status, clap::processContinue);
        dither.advance(n);
        for (int k = 0; k < n; ++k) {
            if (!sameBits(vstL[k], outL[k]) || !sameBits(vstR[k], outR[k])) return start + k;
        }
        return -1;
    }

    // The CLAP instance reset, or deactivated and activated again at a rate;
    // the VST side becomes a new instance from the dither states reached, with
    // the values of before.
    void restart(double rate, bool reactivate) {
        if (reactivate) {
            clap->deactivate();
            clap->activate(rate);
        } else {
            clap->plugin()->reset(clap->plugin());
        }
        makeVst(static_cast<float>(rate), static_cast<int>(0u - dither.left),
                static_cast<int>(0u - dither.right));
        for (int i = 0; i < 6; ++i) vst->setParameter(i, values[i]);
    }

    DitherStates dither;

private:
    void makeVst(float rate, int left, int right) {
        vst.reset();
        claptest::seedNextInstance(left, right);
        vst = std::make_unique<vsthost::Plugin>(testhost::pluginEntry()(vsthost::hostCallback));
        vst->start(rate, 8192);
    }

    void setVst(std::uint32_t id, float value) {
        vst->setParameter(static_cast<std::int32_t>(id), value);
        values[id] = value;
    }

    void runVst(std::vector<Sample>& inL, std::vector<Sample>& inR, std::vector<Sample>& outL,
                std::vector<Sample>& outR, int from, int to) {
        vst->process(inL.data() + from, inR.data() + from, outL.data() + from, outR.data() + from,
                     to - from);
    }

    // Events a host may send that change nothing and cut nothing.
    static void addIgnored(EventList& events, testhost::Noise& n, std::uint32_t at) {
        switch (n.below(5)) {
        case 0:
            events.other(at, clap::event::paramGestureBegin, 20);
            break;
        case 1:
            events.other(at, clap::event::paramMod, sizeof(clap::ParamValueEvent));
            break;
        case 2:
            events.value(at, static_cast<std::uint32_t>(n.below(3)), 0.01, 7);  // another space
            break;
        case 3:
            events.value(at, 6 + static_cast<std::uint32_t>(n.below(100)), 0.02);  // no such id
            break;
        default:
            events.other(at, 0, 40);  // a note on, which an effect has no use for
        }
    }

    TestHost host;
    bool inPlace;
    std::unique_ptr<Instance> clap;
    std::unique_ptr<vsthost::Plugin> vst;
    Values values = defaults;
};

// Sorted changes for a block of n frames: none to four, some at offset 0, some
// at one offset together, some repeating a value.
std::vector<Change> randomChanges(testhost::Noise& n, int frames, const Values& now) {
    std::vector<Change> changes;
    const int count = n.below(5);
    for (int i = 0; i < count; ++i) {
        Change c{0, static_cast<std::uint32_t>(n.below(6)), n.uniform()};
        const int where = n.below(4);
        c.offset = where == 0 ? 0u : static_cast<std::uint32_t>(n.below(frames));
        if (where == 1 && !changes.empty()) c.offset = changes.back().offset;
        if (n.below(4) == 0) c.value = now[c.id];
        changes.push_back(c);
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.offset < b.offset; });
    return changes;
}

struct Scenario {
    const char* name;
    double rate;
    bool doubles;
    int block;          // frames per call; 0: random from 1 to 2048
    bool events;        // changes at random offsets, with ignored events among them
    bool inPlace;
    int restartAfter;   // frames after which the instance restarts; 0: never
    bool reactivate;    // the restart is a deactivation and activation, not a reset
    double newRate;     // the rate of that activation
};

template <typename Sample>
void play(const Scenario& c) {
    constexpr int frames = 30000;
    const Signal<Sample> s(frames, static_cast<std::uint64_t>(c.rate) + c.block);
    Pair<Sample> pair(c.rate, c.inPlace);
    testhost::Noise n(static_cast<std::uint64_t>(c.block) * 31 + (c.events ? 1 : 0));
    Values now = defaults;
    bool restarted = false;
    int block = 0;
    for (int start = 0; start < frames; ++block) {
        if (c.restartAfter && !restarted && start >= c.restartAfter && pair.dither.drawable()) {
            pair.restart(c.reactivate ? c.newRate : c.rate, c.reactivate);
            restarted = true;
        }
        const int wanted = c.block ? c.block : 1 + n.below(2048);
        const int length = std::min(wanted, frames - start);
        std::vector<Change> changes;
        if (c.events) changes = randomChanges(n, length, now);
        for (const Change& ch : changes) now[ch.id] = static_cast<float>(ch.value);
        const long differs = pair.block(s, start, length, changes, c.events ? &n : nullptr);
        ASSERT_EQ(differs, -1) << "first differing frame, in block " << block;
        start += length;
    }
    if (c.restartAfter) {
        EXPECT_TRUE(restarted) << "no drawable dither state was reached";
    }
}

TEST(ClapProcess, EqualsTheVstCallsBitForBit) {
    const Scenario scenarios[] = {
        {"block 512, no events", 44100.0, false, 512, false, false, 0, false, 0},
        {"random blocks and events", 48000.0, false, 0, true, false, 0, false, 0},
        {"64-bit, random blocks and events", 96000.0, true, 0, true, false, 0, false, 0},
        {"in place, events", 44100.0, false, 256, true, true, 0, false, 0},
        {"64-bit in place, events", 48000.0, true, 0, true, true, 0, false, 0},
        {"one frame a call, events", 96000.0, false, 1, true, false, 0, false, 0},
        {"reset mid-stream", 48000.0, false, 0, true, false, 12000, false, 0},
        {"reactivated at another rate", 44100.0, true, 700, true, false, 9000, true, 96000.0},
    };
    for (const Scenario& c : scenarios) {
        SCOPED_TRACE(c.name);
        if (c.restartAfter && !claptest::seedsAreScripted()) {
            // The VST side must start from the dither states reached, which
            // only a program that stands in for rand() can give it.
            continue;
        }
        if (c.doubles) {
            play<double>(c);
        } else {
            play<float>(c);
        }
        if (HasFatalFailure()) return;
    }
}

// Buffers the ports do not describe are refused, with nothing written; the
// call's value changes still count.
TEST(ClapProcess, RefusesBuffersThePortsDoNotDescribe) {
    TestHost host;
    Instance instance(host);
    instance.activate(44100.0);
    std::vector<float> in32(64, 0.5f), out32(64, -7.0f);
    std::vector<double> in64(64, 0.5), out64(64, -7.0);
    float* in32s[2] = {in32.data(), in32.data()};
    float* out32s[2] = {out32.data(), out32.data()};
    double* in64s[2] = {in64.data(), in64.data()};
    float* missing[2] = {out32.data(), nullptr};
    const clap::AudioBuffer stereo32{in32s, nullptr, 2, 0, 0};
    const clap::AudioBuffer stereo64in{nullptr, in64s, 2, 0, 0};
    const clap::AudioBuffer mono32{in32s, nullptr, 1, 0, 0};
    const clap::AudioBuffer halfMissing{missing, nullptr, 2, 0, 0};
    struct {
        const char* name;
        const clap::AudioBuffer* in;
        clap::AudioBuffer out;
        std::uint32_t inCount, outCount;
    } cases[] = {
        {"64-bit in, 32-bit out", &stereo64in, {out32s, nullptr, 2, 0, 0}, 1, 1},
        {"one output channel", &stereo32, {out32s, nullptr, 1, 0, 0}, 1, 1},
        {"one input channel", &mono32, {out32s, nullptr, 2, 0, 0}, 1, 1},
        {"an output channel missing", &stereo32, halfMissing, 1, 1},
        {"no output port", &stereo32, {out32s, nullptr, 2, 0, 0}, 1, 0},
        {"no input port", &stereo32, {out32s, nullptr, 2, 0, 0}, 0, 1},
    };
    double value = 0.1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventList events;
        value += 0.1;
        events.value(3, 2, value);
        const clap::Process call{-1, 64, nullptr, c.in, &c.out, c.inCount, c.outCount, events.list(), nullptr};
        EXPECT_EQ(instance.plugin()->process(instance.plugin(), &call), clap::processError);
        EXPECT_EQ(std::count(out32.begin(), out32.end(), -7.0f), 64);
        EXPECT_EQ(instance.value(2), static_cast<double>(static_cast<float>(value)));
    }
    // And the instance runs on afterwards.
    EXPECT_EQ(instance.process(in64.data(), in64.data(), out64.data(), out64.data(), 64),
              clap::processContinue);
    EXPECT_EQ(std::count(out64.begin(), out64.end(), -7.0), 0);
}

#if !defined(_WIN32)
// process and flush run on the host's audio thread: whatever the block and
// the events, neither allocates.
TEST(ClapProcess, AllocatesNothing) {
    TestHost host;
    Instance instance(host);
    instance.activate(96000.0);
    const Signal<float> s(8192, 9);
    std::vector<float> inL = s.left, inR = s.right, outL(8192), outR(8192);
    std::vector<double> in64(8192, 0.25), out64(8192);
    testhost::Noise n(4);
    std::vector<EventList> lists(8);  // made before counting, as a host's are
    for (EventList& events : lists) {
        for (const Change& c : randomChanges(n, 4096, defaults)) events.value(c.offset, c.id, c.value);
        events.other(100, clap::event::paramGestureEnd, 20);
    }
    testalloc::armAllocationCounter();
    int i = 0;
    for (const std::uint32_t frames : {4096u, 1u, 4096u, 7u, 512u}) {
        instance.process(inL.data(), inR.data(), outL.data(), outR.data(), frames, lists[i++]);
    }
    instance.process(in64.data(), in64.data(), out64.data(), out64.data(), 4096, lists[i++]);
    instance.params().flush(instance.plugin(), lists[i++].list(), nullptr);
    instance.plugin()->reset(instance.plugin());
    const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
    EXPECT_EQ(count.allocations, 0u);
    EXPECT_EQ(count.frees, 0u);
}
#endif

}  // namespace
