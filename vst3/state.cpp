// Reading and writing the chunk through IBStream: a stream may move fewer
// bytes per call than asked, so both loop until the stream has no more.
#include "vst3/state.h"

#include "product/chunk.h"

namespace quorvane::vst3 {
namespace {

using namespace ::vst3;

// Bytes read into buffer, up to `bytes`, until the stream ends or fails.
int32 readUpTo(IBStream* stream, unsigned char* buffer, int32 bytes) {
    int32 total = 0;
    while (total < bytes) {
        int32 done = 0;
        const tresult result = stream->read(buffer + total, bytes - total, &done);
        if (done <= 0 || done > bytes - total) break;
        total += done;
        if (result != kResultOk) break;
    }
    return total;
}

}  // namespace

bool readState(IBStream* stream, float (&values)[parameterCount]) {
    if (!stream) return false;
    // One byte more than a chunk: a longer state is not this plug-in's.
    unsigned char bytes[chunkSize + 1];
    if (readUpTo(stream, bytes, sizeof bytes) != chunkSize) return false;
    readChunk(bytes, values);
    return true;
}

bool writeState(IBStream* stream, const float (&values)[parameterCount]) {
    if (!stream) return false;
    unsigned char bytes[chunkSize];
    writeChunk(values, bytes);
    int32 total = 0;
    while (total < chunkSize) {
        int32 done = 0;
        const tresult result = stream->write(bytes + total, chunkSize - total, &done);
        if (done <= 0 || done > chunkSize - total) return false;
        total += done;
        if (result != kResultOk && total < chunkSize) return false;
    }
    return true;
}

}  // namespace quorvane::vst3
