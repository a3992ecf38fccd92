// The plug-in's texts in the host's buffers: 8-bit texts as the product writes
// them, widened to the UTF-16 units VST3 passes, and read back from them.
#pragma once

#include "vst3/vst3_abi.h"

namespace quorvane::vst3 {

// At most limit units of source, always terminated (limit + 1 units written at most).
void copyWide(::vst3::char16* destination, const char* source, int limit);

// The text of a host's UTF-16 buffer of `capacity` units, if it is ASCII and
// terminated within it: at most capacity - 1 characters and the terminator
// into destination.
bool narrowText(const ::vst3::char16* source, int capacity, char* destination);

}  // namespace quorvane::vst3
