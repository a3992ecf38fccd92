// The saved state handed to and taken from a VST 2.4 host: the product's chunk.
#include <new>

#include "product/chunk.h"
#include "vst2/plugin.h"

namespace quorvane {

// The buffer stays valid for the host until the next request or the instance's end.
std::int32_t Quorvane::getChunk(void** data, bool) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chunkSize]);
    if (!buffer) return 0;  // hosts then keep the parameters one by one
    float values[parameterCount];
    for (int i = 0; i < parameterCount; ++i) values[i] = getParameter(i);
    writeChunk(values, buffer.get());
    chunkBuffer = std::move(buffer);
    *data = chunkBuffer.get();
    return chunkSize;
}

// A block too short to hold six values, or none at all, is refused whole: the
// parameters keep their values rather than take some fields and not others.
// Hosts have always handed back longer blocks than they were given; the six
// values are read from the front.
std::int32_t Quorvane::setChunk(void* data, std::int32_t byteSize, bool) {
    if (!data || byteSize < chunkSize) return 0;
    float values[parameterCount];
    readChunk(static_cast<const unsigned char*>(data), values);
    for (int i = 0; i < parameterCount; ++i) setParameter(i, values[i]);
    return 0;
}

}  // namespace quorvane
