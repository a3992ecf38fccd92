// The 24-byte state written out by the tests themselves: six little-endian
// floats in parameter order, as the VST 2.4 plug-in's chunk holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<unsigned char> chunkOf(const float (&values)[6]) {
    std::vector<unsigned char> bytes;
    for (const float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    return bytes;
}
