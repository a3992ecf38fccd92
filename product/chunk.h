// The saved state every format stores: the six parameters as little-endian
// 32-bit floats in index order, nothing else.
#pragma once

#include "product/parameters.h"

namespace quorvane {

constexpr int chunkSize = parameterCount * 4;

void writeChunk(const float (&values)[parameterCount], unsigned char* bytes);

// The six values of a chunk of chunkSize bytes. A value outside 0-1 is brought
// to the nearer end, as a host's saved state may come from anywhere; a NaN stays
// as read (the engine reads it as the parameter's default).
void readChunk(const unsigned char* bytes, float (&values)[parameterCount]);

}  // namespace quorvane
