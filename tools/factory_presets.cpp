// The factory presets: small room to long ambient wash, each chosen by the
// decay time --analyze measures for it.
#include "factory_presets.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include "failure.h"
#include "platform.h"
#include "preset_state.h"
#include "staged_file.h"

namespace render {
namespace {

// Takes its argument by value, so the caller's text stays as it was. It works byte by byte, and in
// the default C locale only A to Z change.
std::string lowercase(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a byte above 127 would give where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references into it,
// such as the one factoryPresetNamed returns, stay valid. Its order is the order of the printed
// table, of the error text and of the export.
const std::vector<FactoryPreset>& factoryPresets() {
    // Regen sets the decay time; Filter how bright the tail stays; Derez below
    // 1 lowers the reverb's internal rate, longer and grainier; Predlay 0.15
    // holds the reverb back about 100 ms, clear of a vocal's consonants.
    static const std::vector<FactoryPreset> presets = {
        {"Small Room", "a tight, warm room for drums and guitars",
         {{"Regen", 0.01f}, {"Derez", 1.0f}, {"Filter", 0.4f}, {"EarlyRF", 0.7f},
          {"Predlay", 0.0f}, {"Dry/Wet", 0.3f}},
         0.52},
        {"Medium Room", "a live room that fills out a mix",
         {{"Regen", 0.04f}, {"Derez", 1.0f}, {"Filter", 0.5f}, {"EarlyRF", 0.6f},
          {"Predlay", 0.01f}, {"Dry/Wet", 0.35f}},
         0.74},
        {"Long-Predelay Vocal", "a short tail that waits for the voice",
         {{"Regen", 0.08f}, {"Derez", 1.0f}, {"Filter", 0.8f}, {"EarlyRF", 0.3f},
          {"Predlay", 0.15f}, {"Dry/Wet", 0.3f}},
         1.05},
        {"Bright Plate", "dense and bright, the highs ringing as long as the lows",
         {{"Regen", 0.12f}, {"Derez", 1.0f}, {"Filter", 1.0f}, {"EarlyRF", 0.2f},
          {"Predlay", 0.0f}, {"Dry/Wet", 0.4f}},
         1.43},
        {"Lo-Fi Chamber", "a grainy, dark chamber at half the internal rate",
         {{"Regen", 0.05f}, {"Derez", 0.5f}, {"Filter", 0.6f}, {"EarlyRF", 0.6f},
          {"Predlay", 0.0f}, {"Dry/Wet", 0.4f}},
         1.62},
        {"Concert Hall", "a natural hall for strings and piano",
         {{"Regen", 0.2f}, {"Derez", 1.0f}, {"Filter", 0.5f}, {"EarlyRF", 0.5f},
          {"Predlay", 0.03f}, {"Dry/Wet", 0.4f}},
         2.20},
        {"Dark Hall", "a large hall whose highs die early",
         {{"Regen", 0.25f}, {"Derez", 0.75f}, {"Filter", 0.3f}, {"EarlyRF", 0.5f},
          {"Predlay", 0.05f}, {"Dry/Wet", 0.4f}},
         3.90},
        {"Cathedral", "stone and distance, for choirs and pads",
         {{"Regen", 0.35f}, {"Derez", 1.0f}, {"Filter", 0.45f}, {"EarlyRF", 0.4f},
          {"Predlay", 0.05f}, {"Dry/Wet", 0.45f}},
         4.89},
        {"Ambient Wash", "a long, soft wash that turns any note into a pad",
         {{"Regen", 0.5f}, {"Derez", 1.0f}, {"Filter", 0.35f}, {"EarlyRF", 0.3f},
          {"Predlay", 0.1f}, {"Dry/Wet", 0.6f}},
         11.55},
    };
    return presets;
}

// A linear search that returns the first match, so two names differing only in case would hide the
// second. "small room" finds "Small Room".
const FactoryPreset& factoryPresetNamed(const std::string& name) {
    std::string names;
    for (const FactoryPreset& preset : factoryPresets()) {
        if (lowercase(preset.name) == lowercase(name)) return preset;
        // Names are gathered while searching, so the list is complete only once every preset has
        // failed to match. The separator is left out before the first one.
        names += std::string(names.empty() ? "" : ", ") + preset.name;
    }
    throw UsageError("no factory preset is named " + name + " (there are: " + names + ")");
}

// Parameters are looked up by name, so the table need not follow the plug-in's own order. A
// parameter the preset does not list keeps its value; run() calls this before the --set loop so
// that those settings win.
void applyFactoryPreset(PluginSession& plugin, const FactoryPreset& preset) {
    for (const PresetSetting& setting : preset.settings) {
        plugin.setParameter(plugin.findParameter(setting.parameter), setting.value);
    }
}

std::string factoryPresetTable() {
    std::string out = "preset                  T60 s  settings\n";
    char line[512];
    for (const FactoryPreset& preset : factoryPresets()) {
        std::string settings;
        for (const PresetSetting& setting : preset.settings) {
            char one[48];
            // %g drops trailing zeros and the float's rounding noise: 1.0f prints as 1 and 0.35f
            // as 0.35. The space goes before each setting but the first.
            std::snprintf(one, sizeof one, "%s%s=%g", settings.empty() ? "" : " ",
                          setting.parameter, static_cast<double>(setting.value));
            settings += one;
        }
        // Each preset takes two lines. The empty string padded to 29 indents the second by the
        // width of name, gap and time, 22 + 1 + 6. snprintf cuts anything beyond 511 characters,
        // the closing newline included.
        std::snprintf(line, sizeof line, "%-22s %6.2f  %s\n%29s%s\n", preset.name,
                      preset.decaySeconds, settings.c_str(), "", preset.sound);
        out += line;
    }
    out += "T60: the reverb alone (Dry/Wet=1), measured by --analyze at 44.1 kHz.\n";
    return out;
}

// All presets pass through the one plug-in instance in turn, so each must set every parameter or
// it would inherit values from the one before, and the instance ends up on the last preset. Files
// are committed one at a time: a failure on the fourth leaves the first three in place. The
// preset's name becomes the file name, so it must not hold a path separator.
void exportFactoryPresets(PluginSession& plugin, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is not an error here.
    if (error) throw Failure("cannot create " + folder.string() + ": " + error.message());
    for (const FactoryPreset& preset : factoryPresets()) {
        applyFactoryPreset(plugin, preset);
        const std::filesystem::path path = folder / (std::string(preset.name) + ".fxp");
        const std::vector<unsigned char> bytes = stateFileBytes(plugin, path, preset.name);
        StagedFile file(path, "--export-presets");
        writeAll(file.descriptor(), bytes.data(), bytes.size(), path.string());
        file.commit();
    }
}

}  // namespace render
