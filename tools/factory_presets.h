// The settings we ship, by name: one table for --preset, --list-presets and
// the .fxp files installed beside the plug-in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_session.h"

namespace render {

struct PresetSetting {
    const char* parameter;  // the plug-in's name for it
    float value;
};

struct FactoryPreset {
    const char* name;   // at most 27 characters: a program name's room in a preset file
    const char* sound;  // what it sounds like, in a few words
    std::vector<PresetSetting> settings;  // every parameter
    // T60 of the reverb alone (Dry/Wet at 1), as --analyze measures the
    // impulse response at 44.1 kHz.
    double decaySeconds;
};

const std::vector<FactoryPreset>& factoryPresets();
// Compared without regard to case. Throws UsageError naming the presets there are.
const FactoryPreset& factoryPresetNamed(const std::string& name);

void applyFactoryPreset(PluginSession& plugin, const FactoryPreset& preset);
std::string factoryPresetTable();  // what --list-presets prints

// Writes each preset as "<name>.fxp" into `folder`, through the plug-in so the
// files hold its own chunk. Throws Failure.
void exportFactoryPresets(PluginSession& plugin, const std::filesystem::path& folder);

}  // namespace render
