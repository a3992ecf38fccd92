// What an LV2 host sees of Quorvane: its URI and its ports, in index order. The
// plug-in and the generator of its description both read these tables.
#pragma once

#include <cstdint>

#include "product/identity.h"
#include "product/parameters.h"

namespace quorvane::lv2 {

// Stable for good: hosts store it in their sessions.
constexpr const char* pluginUri = lv2Uri;

// Audio first, left before right, inputs before outputs; then one control input
// per parameter, in the parameter order hosts of the VST plug-in number them.
enum AudioPort : std::uint32_t { inputLeft, inputRight, outputLeft, outputRight, audioPortCount };

struct AudioPortInfo {
    const char* symbol;
    const char* name;
    bool output;
};

constexpr AudioPortInfo audioPortInfo[audioPortCount] = {
    {"in_left", "Left In", false},
    {"in_right", "Right In", false},
    {"out_left", "Left Out", true},
    {"out_right", "Right Out", true},
};

constexpr std::uint32_t firstControlPort = audioPortCount;
constexpr std::uint32_t portCount = firstControlPort + parameterCount;

}  // namespace quorvane::lv2
