// Loading and saving presets through a plug-in instance, as a host's preset
// menu does: the ID checked, the chunk or the parameters handed over.
#include "presets/preset_state.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/failure.h"
#include "presets/preset_file.h"

namespace render {
namespace {

// More than any plug-in's preset needs; a larger file is not one.
constexpr std::uintmax_t largestPreset = 64u << 20;

std::string extensionOf(const std::filesystem::path& path) {
    std::string text = path.extension().string();
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<unsigned char> readWhole(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw Failure("cannot read " + path.string() + ": " + error.message());
    if (size > largestPreset) throw Failure(path.string() + " is too large to be a preset");
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw Failure("cannot read " + path.string());
    }
    return bytes;
}

std::string idText(std::int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
    return text;
}

void applyParameters(PluginSession& plugin, const PresetProgram& program,
                     const std::string& source) {
    const std::int32_t count = plugin.parameterCount();
    if (static_cast<std::int32_t>(program.parameters.size()) != count) {
        throw Failure(source + " holds " + std::to_string(program.parameters.size()) +
                      " parameters; the plug-in has " + std::to_string(count));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(program.parameters[i])) {
            throw Failure(source + " holds no number for " + plugin.parameterName(i));
        }
    }
    for (std::int32_t i = 0; i < count; ++i) plugin.setParameter(i, program.parameters[i]);
}

}  // namespace

bool holdsPreset(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> start(4);
    if (!in.read(reinterpret_cast<char*>(start.data()), 4)) return false;
    return isPresetFile(start);
}

void loadPreset(PluginSession& plugin, const std::filesystem::path& path,
                std::optional<std::int32_t> program) {
    const std::string source = path.string();
    const PresetFile preset = readPresetFile(readWhole(path), source);
    if (preset.pluginId != plugin.uniqueId()) {
        throw Failure(source + " is a preset of the plug-in with ID " + idText(preset.pluginId) +
                      "; the plug-in loaded has ID " + idText(plugin.uniqueId()));
    }
    if (program && !preset.bank) {
        throw UsageError("--program chooses from a bank (.fxb); " + source + " is one program");
    }
    if (program && (*program < 1 || *program > preset.count)) {
        throw UsageError("--program " + std::to_string(*program) + ": " + source + " holds " +
                         std::to_string(preset.count) + " programs");
    }
    if (preset.opaque) {
        if (!plugin.keepsChunks()) {
            throw Failure(source + " holds a chunk, but the plug-in loaded keeps its state in "
                          "parameters");
        }
        plugin.setState(preset.chunk, source, !preset.bank);
        // A bank's chunk is the plug-in's own: it chooses its program from it
        // unless told otherwise, as a host's program list would.
        if (program) plugin.setProgram(*program - 1);
        return;
    }
    const std::int32_t chosen = program ? *program - 1 : preset.currentProgram.value_or(0);
    applyParameters(plugin, preset.programs[static_cast<std::size_t>(chosen)], source);
}

std::vector<unsigned char> stateFileBytes(PluginSession& plugin, const std::filesystem::path& path,
                                          const std::optional<std::string>& programName) {
    const std::string extension = extensionOf(path);
    if (extension != ".fxp" && extension != ".fxb") return plugin.state();
    PresetFile preset;
    preset.bank = extension == ".fxb";
    preset.opaque = plugin.keepsChunks();
    preset.pluginId = plugin.uniqueId();
    preset.pluginVersion = plugin.version();
    const std::string name = programName ? *programName : plugin.programName();
    if (preset.opaque) {
        preset.chunk = plugin.state(!preset.bank);
        preset.name = name;
        preset.count = preset.bank ? plugin.programCount() : plugin.parameterCount();
        if (preset.bank) preset.currentProgram = 0;
    } else {
        // The settings as they are now, as the bank's one program.
        PresetProgram settings{name, {}};
        for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
            settings.parameters.push_back(plugin.parameter(i));
        }
        preset.programs.push_back(std::move(settings));
        preset.count = static_cast<std::int32_t>(preset.bank ? 1 : plugin.parameterCount());
        if (preset.bank) preset.currentProgram = 0;
    }
    return writePresetFile(preset);
}

}  // namespace render
