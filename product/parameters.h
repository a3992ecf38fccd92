// The six parameters as every plug-in format and the renderer present them:
// name, symbol, label, default and what each does, in the order hosts number them. One table,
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
    // One sentence on what the control does to the sound, for a host's tooltip
    // (the LV2 port's rdfs:comment); the README's parameter table says the same.
    const char* description;
};

constexpr ParameterInfo parameterInfo[parameterCount] = {
    {"Regen", "regen", "", 0.5f,
     "How much of the reverb is fed back into itself: higher values ring longer."},
    {"Derez", "derez", "", 1.0f,
     "The rate the reverb runs at: 1 is its full rate, lower values are darker and grainier."},
    {"Filter", "filter", "", 0.5f,
     "The brightness of the late reverb: lower values take more of its highs away."},
    {"EarlyRF", "early_rf", "", 0.5f,
     "How much of the early reflections is heard with the late reverb."},
    {"Predlay", "predelay", "", 0.0f,
     "The time before the reverb begins, up to 15000 samples (0.34 s at 44.1 kHz)."},
    {"Dry/Wet", "dry_wet", "", 0.5f,
     "The share of reverb in the output: 0 is the dry input alone, 1 the reverb alone."},
};

// True for an index a host may name: 0 to 5.
constexpr bool isParameter(long long index) { return index >= 0 && index < parameterCount; }

}  // namespace quorvane
