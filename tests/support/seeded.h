// Seeded test signals and a checksum of rendered bytes, the same with every
// standard library and on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testhost {

// A small generator of its own, so a seed gives the same signal everywhere.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 32);
    }
    double uniform() { return (next() + 0.5) / 4294967296.0; }  // (0, 1)
    double signedUnit() { return uniform() * 2.0 - 1.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t state;
};

// FNV-1a over raw bytes: a one-bit drift of any sample changes it.
inline std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

constexpr std::uint64_t fnv1aStart = 0xcbf29ce484222325ull;

}  // namespace testhost
