// A host's control thread works on an instance while its audio thread processes:
// parameter changes, state restores and hand-outs, displays, names and rate
// changes, all during processing calls. Run under the thread sanitizer, any
// unsynchronised access fails the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "safety_support.h"

namespace {

namespace op = vsthost::op;

// The control thread loops until the audio thread has finished its 1500 blocks, and the audio
// thread waits for controlRunning before it starts, so that the calls of the two overlap. The
// flags and the counter are atomic, so the test's own signalling adds no race.
TEST(Concurrency, ControlCallsDuringProcessingAreSafe) {
    auto plugin = safety::newPlugin(48000.0f, 256);
    std::atomic<bool> controlRunning{false};
    std::atomic<bool> audioDone{false};
    std::atomic<long> controlRounds{0};

    std::thread control([&] {
        safety::Noise random(31);
        const float awkward[] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, 2.0f,
                                 std::numeric_limits<float>::infinity()};
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 0.0f};
        controlRunning = true;
        while (!audioDone) {
            const int index = random.below(6);
            plugin->setParameter(index, static_cast<float>(random.uniform()));
            if (random.below(8) == 0) plugin->setParameter(index, awkward[random.below(4)]);
            // Index 6 is one past the six that are set above, so a read beyond them is tried too.
            plugin->getParameter(random.below(7));

            std::vector<unsigned char> state = plugin->chunk(random.below(2) == 1);
            // The 24 bytes are treated as six groups of four, and one byte of one group is
            // changed, so a restore can carry bit patterns that no parameter call sent. The size
            // check keeps the index inside the vector.
            if (state.size() == 24) {
                const int at = 4 * random.below(6) + random.below(4);
                state[at] ^= static_cast<unsigned char>(random.next());
                plugin->setChunk(state, random.below(2) == 1);
            }
            if (random.below(4) == 0) {
                // Cuts the state to fewer than 24 bytes, possibly none, so that a restore of the
                // wrong size also meets the audio thread.
                state.resize(random.below(24));
                plugin->setChunk(state);
            }
            plugin->text(op::getParamDisplay, random.below(6));
            plugin->text(op::getParamName, random.below(6));
            plugin->text(op::getProgramName);
            if (random.below(16) == 0) {
                plugin->dispatch(op::setSampleRate, 0, 0, nullptr, rates[random.below(4)]);
            }
            char capability[] = "plugAsSend";
            plugin->dispatch(op::canDo, 0, 0, capability);
            ++controlRounds;
        }
    });

    std::thread audio([&] {
        while (!controlRunning) std::this_thread::yield();
        safety::Noise random(32);
        constexpr std::int32_t frames = 256;
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        std::vector<double> inDL(frames), inDR(frames), outDL(frames), outDR(frames);
        bool finite = true;
        for (int block = 0; block < 1500; ++block) {
            for (std::int32_t k = 0; k < frames; ++k) {
                // Both sample types get the same value, already rounded to float.
                inDL[k] = inL[k] = static_cast<float>(0.5 * random.signedUnit());
                inDR[k] = inR[k] = static_cast<float>(0.5 * random.signedUnit());
            }
            if (block % 2 == 0) {
                plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
                finite = finite && safety::allFinite(outL.data(), frames) &&
                         safety::allFinite(outR.data(), frames);
            } else {
                plugin->process(inDL.data(), inDR.data(), outDL.data(), outDR.data(), frames);
                finite = finite && safety::allFinite(outDL.data(), frames) &&
                         safety::allFinite(outDR.data(), frames);
            }
        }
        // EXPECT lets the thread go on after a failure. ASSERT would return here with audioDone
        // unset, and the control loop would never end.
        EXPECT_TRUE(finite);
        audioDone = true;
    });

    audio.join();
    control.join();
    // Fails a run in which the control thread never completed a round and so put no full set of
    // calls against the audio thread.
    EXPECT_GT(controlRounds.load(), 0);
}

}  // namespace
