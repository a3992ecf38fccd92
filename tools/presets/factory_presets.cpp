// The factory presets found by name, applied, listed and written as .fxp files.
#include "presets/factory_presets.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "names.h"
#include "render/temporary_file.h"
#include "presets/preset_state.h"
#include "render/staged_file.h"

namespace render {
// Looks up, applies, lists and exports the entries of one shared preset table. A lookup returns a
// reference into that table, and applying an entry sets the session's parameters one by one. The
// export repeats that step for each entry before asking the plug-in for its state, so afterwards
// the session holds the values of the table's last preset.
const FactoryPreset& factoryPresetNamed(const std::string& name) {
    std::string names;
    for (const FactoryPreset& preset : quorvane::factoryPresets) {
        if (vsthost::sameIgnoringCase(preset.name, name)) return preset;
        names += std::string(names.empty() ? "" : ", ") + preset.name;
    }
    throw UsageError("no factory preset is named " + name + " (there are: " + names + ")");
}

// By name, as --set finds a parameter: the names are what the plug-in and the table share.
void applyFactoryPreset(PluginSession& plugin, const FactoryPreset& preset) {
    // Value i of a preset belongs to entry i of parameterInfo, but the plug-in's own index is
    // looked up by name, so the two orders need not agree.
    for (int i = 0; i < quorvane::parameterCount; ++i) {
        plugin.setParameter(plugin.findParameter(quorvane::parameterInfo[i].name), preset.values[i]);
    }
}

std::string factoryPresetTable() {
    std::string out = "preset                  T60 s  settings\n";
    char line[512];
    for (const FactoryPreset& preset : quorvane::factoryPresets) {
        std::string settings;
        for (int i = 0; i < quorvane::parameterCount; ++i) {
            char one[48];
            std::snprintf(one, sizeof one, "%s%s=%g", settings.empty() ? "" : " ",
                          quorvane::parameterInfo[i].name, static_cast<double>(preset.values[i]));
            settings += one;
        }
        std::snprintf(line, sizeof line, "%-22s %6.2f  %s\n%29s%s\n", preset.name,
                      preset.decaySeconds, settings.c_str(), "", preset.sound);
        out += line;
    }
    out += "T60: the reverb alone (Dry/Wet=1), measured by --analyze at 44.1 kHz.\n";
    return out;
}

void exportFactoryPresets(PluginSession& plugin, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Failure("cannot create " + folder.string() + ": " + error.message());
    for (const FactoryPreset& preset : quorvane::factoryPresets) {
        applyFactoryPreset(plugin, preset);
        const std::filesystem::path path = folder / (std::string(preset.name) + ".fxp");
        // The bytes are taken from the plug-in's current settings, so the preset has to be applied
        // first. The .fxp extension in the path is what selects a program file over raw state.
        const std::vector<unsigned char> bytes = stateFileBytes(plugin, path, preset.name);
        StagedFile file(path, "--export-presets");
        writeAll(file.descriptor(), bytes.data(), bytes.size(), path.string());
        file.commit();
    }
}

}  // namespace render
