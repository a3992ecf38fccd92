// Quorvane's identity as VST 2.4 hosts keep it: the unique ID that sessions and
// preset files name the plug-in by, and its chunk's size. Format-free, for the
// shell and for the renderer, which treats Quorvane's own state specially.
#pragma once

#include <cstdint>

#include "shell/parameter_table.h"

namespace quorvane {

// 'qvrn': how a host tells the plug-in from every other.
constexpr std::int32_t uniqueId = ('q' << 24) | ('v' << 16) | ('r' << 8) | 'n';
// The state is always the six parameters as 32-bit floats.
constexpr int chunkSize = parameterCount * 4;

}  // namespace quorvane
