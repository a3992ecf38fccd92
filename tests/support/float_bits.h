// A float's bit pattern and back: tests that compare floats bit for bit, so that
// a sign of zero or a NaN's payload counts too.
#pragma once

#include <cstdint>
#include <cstring>

namespace testhost {

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace testhost
