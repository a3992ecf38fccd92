// The factory presets in the renderer: --preset, --list-presets and the .fxp
// files installed beside the plug-in, all from the one format-free table.
#pragma once

#include <filesystem>
#include <string>

#include "render/plugin_session.h"
#include "product/factory_presets.h"

namespace render {

using quorvane::FactoryPreset;

// Compared without regard to case. Throws UsageError naming the presets there are.
const FactoryPreset& factoryPresetNamed(const std::string& name);

void applyFactoryPreset(PluginSession& plugin, const FactoryPreset& preset);
std::string factoryPresetTable();  // what --list-presets prints

// Writes each preset as "<name>.fxp" into `folder`, through the plug-in so the
// files hold its own chunk. Throws Failure.
void exportFactoryPresets(PluginSession& plugin, const std::filesystem::path& folder);

}  // namespace render
