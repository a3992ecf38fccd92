// The six parameters as every plug-in format and the renderer present them:
// name, symbol, label and default, in the order hosts number them. One table,
// so that no format can drift from another.
#pragma once

namespace quorvane {

constexpr int parameterCount = 6;

// Everything a host is told about one parameter, indexed by parameter. Every
// parameter runs from 0 to 1.
struct ParameterInfo {
    const char* name;    // what a host shows
    const char* symbol;  // a stable identifier for formats that want one: C-name characters only
    const char* label;   // the unit shown after the value; the values are plain numbers
    float defaultValue;
};

constexpr ParameterInfo parameterInfo[parameterCount] = {
    {"Regen", "regen", "", 0.5f},
    {"Derez", "derez", "", 1.0f},
    {"Filter", "filter", "", 0.5f},
    {"EarlyRF", "early_rf", "", 0.5f},
    {"Predlay", "predelay", "", 0.0f},
    {"Dry/Wet", "dry_wet", "", 0.5f},
};

// True for an index a host may name: 0 to 5.
constexpr bool isParameter(long long index) { return index >= 0 && index < parameterCount; }

}  // namespace quorvane
