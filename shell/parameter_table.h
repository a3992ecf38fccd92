// The six parameters as every plug-in format presents them: name, symbol and
// default, in the order hosts number them. Format-free, so that the VST 2.4
// shell and the LV2 plug-in read one table and cannot drift apart.
#pragma once

#include "engine/engine.h"

namespace quorvane {

constexpr int parameterCount = 6;

// Everything a host is told about one parameter, indexed by parameter. Every
// parameter runs from 0 to 1.
struct ParameterInfo {
    const char* name;    // what a host shows
    const char* symbol;  // a stable identifier for formats that want one: C-name characters only
    float defaultValue;
};

constexpr ParameterInfo parameterInfo[parameterCount] = {
    {"Regen", "regen", defaultParameters.regen},
    {"Derez", "derez", defaultParameters.derez},
    {"Filter", "filter", defaultParameters.filter},
    {"EarlyRF", "early_rf", defaultParameters.earlyRF},
    {"Predlay", "predelay", defaultParameters.predlay},
    {"Dry/Wet", "dry_wet", defaultParameters.dryWet},
};

// The values of one processing call, from values indexed by parameter.
constexpr Parameters parametersFrom(const float (&values)[parameterCount]) {
    return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

}  // namespace quorvane
