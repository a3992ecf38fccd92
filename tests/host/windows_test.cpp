// What only the Windows build shows: the entry under both of its names, and
// renders pinned for this platform. Its C runtime's rand() is another generator
// (15 bits, RAND_MAX 32767), which gives every instance other dither seeds, and
// MinGW's sin (on the x87 unit) may round differently from other math libraries
// in the last place, so Windows keeps checksums of its own.
#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "loaded_plugin.h"
#include "seeded.h"

namespace {

using testhost::fnv1a;

TEST(WindowsEntry, MainIsTheSameFunction) {
    vsthost::Module module;
    std::string reason;
    ASSERT_TRUE(module.load(QUORVANE_LIBRARY, reason))
        << "cannot load " << QUORVANE_LIBRARY << ": " << reason;
    void* pluginMain = module.symbol("VSTPluginMain");
    void* oldMain = module.symbol("main");
    EXPECT_NE(pluginMain, nullptr);
    EXPECT_EQ(oldMain, pluginMain);
}

// Half a second of seeded noise bursts, impulses and near-silence below the
// denormal guard's threshold, then silence for the tail. Its own generator, so
// the input does not depend on the C runtime.
std::vector<double> makeInput(std::uint64_t seed, int frames) {
    std::uint64_t state = seed;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    std::vector<double> x(frames, 0.0);
    for (int k = 0; k < frames / 4; ++k) {
        const int stretch = (k / 2205) % 4;
        if (stretch == 0) x[k] = 0.8 * (next() * 2.0 - 1.0);
        if (stretch == 1) x[k] = k % 2205 == 0 ? 1.0 : 0.0;
        if (stretch == 2) x[k] = 1e-30 * (next() - 0.5);
        if (stretch == 3) x[k] = 0.3 * std::sin(0.05 * k);
    }
    return x;
}

// Two seconds through a new instance in 441-frame blocks; the hash of both outputs.
template <typename T>
std::uint64_t renderHash() {
    const vsthost::Entry entry = hosttest::pluginEntry();
    if (!entry) return 0;
    // The instance draws its dither seeds from the process's one rand() sequence.
    std::srand(2024);
    vsthost::Plugin plugin(entry(vsthost::hostCallback));
    if (!plugin.record()) return 0;
    // 44100 Hz and Regen 1 keep pow exact (pow(1, y) and pow(0, 3)), so of the math
    // library's rounding only sin's, through the lowpass kernel, enters the pins.
    plugin.start(44100.0f, 441);
    const float values[6] = {1.0f, 0.6f, 0.3f, 0.7f, 0.1f, 0.8f};
    for (int i = 0; i < 6; ++i) plugin.setParameter(i, values[i]);

    const int frames = 88200, block = 441;
    const std::vector<double> left = makeInput(1, frames), right = makeInput(2, frames);
    std::uint64_t hash = testhost::fnv1aStart;
    std::vector<T> inL(block), inR(block), outL(block), outR(block);
    for (int start = 0; start < frames; start += block) {
        for (int k = 0; k < block; ++k) {
            inL[k] = static_cast<T>(left[start + k]);
            inR[k] = static_cast<T>(right[start + k]);
        }
        plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), block);
        hash = fnv1a(hash, outL.data(), block * sizeof(T));
        hash = fnv1a(hash, outR.data(), block * sizeof(T));
    }
    return hash;
}

TEST(WindowsRender, PinnedChecksums) {
    const std::uint64_t floatHash = renderHash<float>();
    const std::uint64_t doubleHash = renderHash<double>();
    EXPECT_EQ(floatHash, 0x9336db9bd6e46682ull) << std::hex << "32-bit render: 0x" << floatHash;
    EXPECT_EQ(doubleHash, 0x9ca0eeff6747a83bull) << std::hex << "64-bit render: 0x" << doubleHash;
}

}  // namespace

#endif  // _WIN32
