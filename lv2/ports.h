// What an LV2 host sees of Quorvane: its URI and its ports, in index order. The
// plug-in and the generator of its description both read these tables.
#pragma once

#include <cstdint>

#include "product/identity.h"
#include "product/parameters.h"

namespace quorvane::lv2 {

// Stable for good: hosts store it in their sessions.
constexpr const char* pluginUri = lv2Uri;

// The plug-in's LV2 version. LV2 takes a minor version of 0, or an odd one, for
// a development release that hosts need not show, and an incompatible change
// takes a new URI, so the version only ever grows: minor = 100 × major + 2 ×
// minor of the project's version, micro = its patch (1.0.0 is 100.0, 1.1.2 is
// 102.2, 2.0.0 is 200.0). Even, non-zero, and in the project's order as long as
// the project's minor stays below 50.
static_assert(versionMinor < 50 && (versionMajor > 0 || versionMinor > 0),
              "the LV2 minor version would leave the project's order or be 0");
constexpr int minorVersion = 100 * versionMajor + 2 * versionMinor;
constexpr int microVersion = versionPatch;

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
