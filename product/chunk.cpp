// The saved state's bytes: written and read one byte at a time, the same on
// every machine whatever its byte order.
#include "product/chunk.h"

#include <cstdint>
#include <cstring>

namespace quorvane {
namespace {

void putFloat(unsigned char* bytes, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float getFloat(const unsigned char* bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float clampedToRange(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

}  // namespace

void writeChunk(const float (&values)[parameterCount], unsigned char* bytes) {
    for (int i = 0; i < parameterCount; ++i) putFloat(bytes + 4 * i, values[i]);
}

void readChunk(const unsigned char* bytes, float (&values)[parameterCount]) {
    for (int i = 0; i < parameterCount; ++i) values[i] = clampedToRange(getFloat(bytes + 4 * i));
}

}  // namespace quorvane
