// A call cut at its parameter changes sounds exactly like the calls between
// them: the one cutting rule the CLAP and VST3 plug-ins share.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "product/timed_changes.h"
#include "seeded.h"

namespace {

using quorvane::Engine;
using quorvane::ParameterValues;

struct Change {
    std::int32_t offset;
    int index;
    float value;
};

// A host's events in its order, as a format hands them over.
struct ChangeList {
    const std::vector<Change>& changes;
    ParameterValues& values;
    std::size_t next = 0;
    std::int32_t applyUpTo(std::int32_t frame) {
        while (next < changes.size() && changes[next].offset <= frame) {
            values.set(changes[next].index, changes[next].value);
            ++next;
        }
        return next < changes.size() ? changes[next].offset : quorvane::noMoreChanges;
    }
};

struct Signal {
    explicit Signal(std::int32_t frames, std::uint64_t seed) : left(frames), right(frames) {
        testhost::Noise noise(seed);
        for (std::int32_t i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(noise.signedUnit() * 0.5);
            right[i] = static_cast<float>(noise.signedUnit() * 0.5);
        }
    }
    std::vector<float> left, right;
};

std::unique_ptr<Engine> makeEngine() {
    // Zero-filled first, as every instance of every format is made.
    void* memory = ::operator new(sizeof(Engine), std::align_val_t{alignof(Engine)});
    std::memset(memory, 0, sizeof(Engine));
    return std::unique_ptr<Engine>(new (memory) Engine(4294950000u, 4294960000u));
}

// The pieces a call of `frames` with `changes` must be cut into.
struct Case {
    const char* name;
    std::int32_t frames;
    std::vector<Change> changes;
    std::vector<std::int32_t> cuts;  // where the expected calls begin, after the first
};

TEST(TimedChanges, ACallCutAtItsChangesEqualsTheCallsBetweenThem) {
    const Case cases[] = {
        {"no change", 512, {}, {}},
        {"one inside", 512, {{100, 0, 0.9f}}, {100}},
        {"at offset 0: no empty call", 512, {{0, 5, 1.0f}, {200, 2, 0.1f}}, {200}},
        {"several at one offset: one cut, the last wins", 512,
         {{64, 1, 0.2f}, {64, 1, 0.7f}, {64, 3, 0.0f}}, {64}},
        {"a repeated value still cuts", 300, {{10, 0, 0.5f}, {11, 0, 0.5f}}, {10, 11}},
        {"at and past the end: after the last frame", 256, {{256, 0, 0.1f}, {999, 4, 1.0f}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signal in(c.frames, 7);
        std::vector<float> cutL(c.frames), cutR(c.frames), wholeL(c.frames), wholeR(c.frames);

        auto cut = makeEngine();
        ParameterValues cutValues;
        ChangeList list{c.changes, cutValues};
        const float* ins[2] = {in.left.data(), in.right.data()};
        float* outs[2] = {cutL.data(), cutR.data()};
        quorvane::processWithChanges(*cut, cutValues, ins, outs, c.frames, 44100.0f, list);

        // The same by hand: the values before each piece, then the piece.
        auto pieces = makeEngine();
        ParameterValues values;
        std::vector<std::int32_t> starts = {0};
        starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
        starts.push_back(c.frames);
        std::size_t applied = 0;
        for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
            while (applied < c.changes.size() && c.changes[applied].offset <= starts[p]) {
                values.set(c.changes[applied].index, c.changes[applied].value);
                ++applied;
            }
            const float* pin[2] = {in.left.data() + starts[p], in.right.data() + starts[p]};
            float* pout[2] = {wholeL.data() + starts[p], wholeR.data() + starts[p]};
            pieces->process(pin, pout, starts[p + 1] - starts[p], values.read(), 44100.0f);
        }
        for (; applied < c.changes.size(); ++applied)
            values.set(c.changes[applied].index, c.changes[applied].value);

        EXPECT_EQ(0, std::memcmp(cutL.data(), wholeL.data(), c.frames * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(cutR.data(), wholeR.data(), c.frames * sizeof(float)));
        for (int i = 0; i < quorvane::parameterCount; ++i) EXPECT_EQ(cutValues.get(i), values.get(i));
    }
}

TEST(TimedChanges, ACallOfNoFramesOnlyStoresItsValues) {
    auto engine = makeEngine();
    ParameterValues values;
    const std::vector<Change> changes = {{0, 0, 0.25f}, {3, 1, 0.75f}};
    ChangeList list{changes, values};
    float* none[2] = {nullptr, nullptr};
    quorvane::processWithChanges(*engine, values, none, none, 0, 44100.0f, list);
    EXPECT_EQ(values.get(0), 0.25f);
    EXPECT_EQ(values.get(1), 0.75f);
}

}  // namespace
