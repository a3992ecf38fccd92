// The saved state: the six parameters as little-endian 32-bit floats, nothing else.
#include <cstring>
#include <new>

#include "plugin.h"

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

// A restored value outside 0-1 is brought to the nearer end; a NaN stays as read.
float clampedToRange(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

}  // namespace

// The buffer stays valid for the host until the next request or the instance's end.
std::int32_t Quorvane::getChunk(void** data, bool) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chunkSize]);
    if (!buffer) return 0;  // hosts then keep the parameters one by one
    for (int i = 0; i < parameterCount; ++i) putFloat(buffer.get() + 4 * i, getParameter(i));
    chunkBuffer = std::move(buffer);
    *data = chunkBuffer.get();
    return chunkSize;
}

// A block too short to hold six values, or none at all, is refused whole: the
// parameters keep their values rather than take some fields and not others.
std::int32_t Quorvane::setChunk(void* data, std::int32_t byteSize, bool) {
    if (!data || byteSize < chunkSize) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < parameterCount; ++i) setParameter(i, clampedToRange(getFloat(bytes + 4 * i)));
    return 0;
}

}  // namespace quorvane
