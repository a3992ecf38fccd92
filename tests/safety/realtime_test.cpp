// The processing calls run on the host's audio thread: they must never allocate
// or free memory, whatever the block size and whatever changed between blocks.
// Counted in the loaded plug-in, as a host runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "allocation_counter.h"
#include "safety_support.h"

namespace {

constexpr std::int32_t largestBlock = 2048;

// Proves the counter sees what the loaded library does: handing out its state
// allocates a buffer, and the next hand-out frees the old one.
TEST(Allocations, CounterSeesTheLoadedLibrary) {
    auto plugin = safety::newPlugin();
    void* data = nullptr;
    testalloc::armAllocationCounter();
    plugin->dispatch(vsthost::op::getChunk, 0, 0, &data);
    plugin->dispatch(vsthost::op::getChunk, 0, 0, &data);
    const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
    EXPECT_GE(count.allocations, 2u);
    EXPECT_GE(count.frees, 1u);
}

TEST(Allocations, NoneInEitherProcessingCallAtAnyBlockSize) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 22050.0f, 0.0f};

    // A signal with noise, silence (the denormal guard) and a few non-finite and
    // subnormal samples, so every input path runs.
    safety::Noise random(5);
    constexpr int signalFrames = 3 * largestBlock;
    std::vector<float> signalL(signalFrames), signalR(signalFrames);
    for (int k = 0; k < signalFrames; ++k) {
        const bool silent = (k / 300) % 4 == 3;
        signalL[k] = silent ? 0.0f : static_cast<float>(0.5 * random.signedUnit());
        signalR[k] = silent ? 0.0f : static_cast<float>(0.5 * random.signedUnit());
    }
    signalL[1234] = nan;
    signalR[2345] = inf;
    signalL[3456] = std::numeric_limits<float>::denorm_min();
    std::vector<double> signalDL(signalL.begin(), signalL.end());
    std::vector<double> signalDR(signalR.begin(), signalR.end());
    std::vector<float> outL(largestBlock), outR(largestBlock);
    std::vector<double> outDL(largestBlock), outDR(largestBlock);

    auto plugin = safety::newPlugin(44100.0f, largestBlock);
    const std::vector<unsigned char> state = plugin->chunk();
    int failures = 0;
    std::int32_t firstFailure = -1;
    testalloc::AllocationCount firstCount{};
    for (std::int32_t frames = 0; frames <= largestBlock; ++frames) {
        // Automation between blocks: a new value for one or two parameters,
        // now and then one outside 0-1, a new rate or a restored state.
        for (int n = frames % 5 == 0 ? 2 : 1; n > 0; --n) {
            plugin->setParameter(random.below(6), static_cast<float>(random.uniform()));
        }
        if (frames % 61 == 0) plugin->setParameter(random.below(6), frames % 2 ? nan : 1.5f);
        if (frames % 97 == 0) {
            plugin->dispatch(vsthost::op::setSampleRate, 0, 0, nullptr, rates[random.below(6)]);
        }
        if (frames % 211 == 0) plugin->setChunk(state);

        const int offset = random.below(signalFrames - largestBlock);
        testalloc::armAllocationCounter();
        plugin->process(signalL.data() + offset, signalR.data() + offset, outL.data(), outR.data(),
                        frames);
        plugin->process(signalDL.data() + offset, signalDR.data() + offset, outDL.data(),
                        outDR.data(), frames);
        const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
        if (count.allocations != 0 || count.frees != 0) {
            if (failures++ == 0) {
                firstFailure = frames;
                firstCount = count;
            }
        }
    }
    EXPECT_EQ(failures, 0) << "first at a block of " << firstFailure << " frames: "
                           << firstCount.allocations << " allocations, " << firstCount.frees
                           << " frees";
}

}  // namespace
