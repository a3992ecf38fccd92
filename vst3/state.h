// The saved state through a host's stream: the product's 24-byte chunk, read
// and written whole whatever portions the stream hands over per call.
#pragma once

#include "product/parameters.h"
#include "vst3/vst3_abi.h"

namespace quorvane::vst3 {

// The six values of a stream that holds exactly one chunk, or false, the
// values untouched, for a stream of any other length (or none).
bool readState(::vst3::IBStream* stream, float (&values)[parameterCount]);

// False when the stream takes fewer than all of the chunk's bytes.
bool writeState(::vst3::IBStream* stream, const float (&values)[parameterCount]);

}  // namespace quorvane::vst3
