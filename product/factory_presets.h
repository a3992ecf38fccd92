// The factory presets, small room to long ambient wash: name, sound and the six
// values. Format-free, so that the renderer's --preset, the .fxp files and the
// LV2 bundle's presets read this one table and cannot drift apart.
#pragma once

#include "product/parameters.h"

namespace quorvane {

struct FactoryPreset {
    // At most 27 characters: a program name's room in a preset file. Formats
    // that name a preset by URI derive it from this name, so a rename is a new
    // preset to hosts that stored the old one.
    const char* name;
    const char* sound;  // what it sounds like, in a few words
    float values[parameterCount];  // indexed by parameter, as parameterInfo
    // T60 of the reverb alone (Dry/Wet at 1), as --analyze measures the
    // impulse response at 44.1 kHz; each preset was chosen by it.
    double decaySeconds;
};

// Regen sets the decay time; Filter how bright the tail stays; Derez below 1
// lowers the reverb's internal rate, longer and grainier; Predlay 0.15 holds
// the reverb back about 100 ms, clear of a vocal's consonants.
constexpr FactoryPreset factoryPresets[] = {
    // name, sound
    //  Regen  Derez  Filter EarlyRF Predlay Dry/Wet  T60 s
    {"Small Room", "a tight, warm room for drums and guitars",
     {0.01f, 1.0f,  0.4f,  0.7f,  0.0f,  0.3f}, 0.53},
    {"Medium Room", "a live room that fills out a mix",
     {0.04f, 1.0f,  0.5f,  0.6f,  0.01f, 0.35f}, 0.74},
    {"Long-Predelay Vocal", "a short tail that waits for the voice",
     {0.08f, 1.0f,  0.8f,  0.3f,  0.15f, 0.3f}, 1.05},
    {"Bright Plate", "dense and bright, the highs ringing as long as the lows",
     {0.12f, 1.0f,  1.0f,  0.2f,  0.0f,  0.4f}, 1.43},
    {"Lo-Fi Chamber", "a grainy, dark chamber at half the internal rate",
     {0.05f, 0.5f,  0.6f,  0.6f,  0.0f,  0.4f}, 1.64},
    {"Concert Hall", "a natural hall for strings and piano",
     {0.2f,  1.0f,  0.5f,  0.5f,  0.03f, 0.4f}, 2.20},
    {"Dark Hall", "a large hall whose highs die early",
     {0.25f, 0.75f, 0.3f,  0.5f,  0.05f, 0.4f}, 3.93},
    {"Cathedral", "stone and distance, for choirs and pads",
     {0.35f, 1.0f,  0.45f, 0.4f,  0.05f, 0.45f}, 4.90},
    {"Ambient Wash", "a long, soft wash that turns any note into a pad",
     {0.5f,  1.0f,  0.35f, 0.3f,  0.1f,  0.6f}, 11.58},
};

}  // namespace quorvane
