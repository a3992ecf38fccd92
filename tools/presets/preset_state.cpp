// Loading and saving presets through a plug-in instance, as a host's preset
// menu does: the ID checked, the chunk or the parameters handed over.
#include "presets/preset_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>

#include "base/failure.h"
#include "names.h"
#include "presets/preset_file.h"
#include "product/chunk.h"
#include "product/identity.h"

namespace render {
namespace {

// The largest state or preset taken from a file: far beyond any plug-in's
// settings, short of a sound file named by mistake.
constexpr std::uintmax_t largestStateBytes = 64u << 20;

std::string extensionOf(const std::filesystem::path& path) {
    return vsthost::lowercase(path.extension().string());
}

// The file's `size` bytes, as its size was just found to be; the system's
// reason when they cannot be read.
std::vector<unsigned char> readBytes(const std::filesystem::path& path, std::uintmax_t size) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw Failure("cannot read " + path.string() + ": " + std::strerror(errno));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(descriptor, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "it became shorter while it was read";
            close(descriptor);
            throw Failure("cannot read " + path.string() + ": " + reason);
        }
        got += static_cast<std::size_t>(n);
    }
    close(descriptor);
    return bytes;
}

std::uintmax_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw Failure("cannot read " + path.string() + ": " + error.message());
    return size;
}

std::vector<unsigned char> readPreset(const std::filesystem::path& path) {
    const std::uintmax_t size = sizeOf(path);
    if (size > largestStateBytes) throw Failure(path.string() + " is too large to be a preset");
    return readBytes(path, size);
}

// The one size a saved state can have: Quorvane's, whose chunk is always its
// six parameters; 0 for any other plug-in, whose state may be of any length.
std::size_t fixedStateSize(const PluginSession& plugin) {
    return plugin.uniqueId() == quorvane::uniqueId ? quorvane::chunkSize : 0;
}

// The plug-in's raw state: `fixedSize` bytes exactly when it has one size, else
// the whole file, up to largestStateBytes.
std::vector<unsigned char> readStateFile(const std::filesystem::path& path,
                                         std::size_t fixedSize) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw Failure("state file not found: " + path.string());
    if (!std::filesystem::is_regular_file(status)) {
        throw Failure("state file " + path.string() + " is not a file");
    }
    const std::uintmax_t size = sizeOf(path);
    if (fixedSize > 0 && size != fixedSize) {
        throw Failure("state file " + path.string() + " is " + std::to_string(size) +
                      " bytes; the plug-in's state is " + std::to_string(fixedSize) + " bytes");
    }
    if (size == 0) throw Failure("state file " + path.string() + " is empty");
    if (size > largestStateBytes) {
        throw Failure("state file " + path.string() + " is " + std::to_string(size) +
                      " bytes, more than the " + std::to_string(largestStateBytes >> 20) +
                      " MiB a state is taken to be at most");
    }
    return readBytes(path, size);
}

// A value as the file holds it, to the digits that tell it apart.
std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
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
    // Quorvane's parameters are 0 to 1, as --set takes them; another plug-in's
    // values are its own to judge.
    const bool unitRange = fixedStateSize(plugin) > 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const float value = program.parameters[i];
        if (!std::isfinite(value)) {
            throw Failure(source + " holds no number for " + plugin.parameterName(i));
        }
        if (unitRange && (value < 0.0f || value > 1.0f)) {
            throw Failure(source + " gives " + plugin.parameterName(i) + " " + numberText(value) +
                          ", outside 0 to 1");
        }
    }
    for (std::int32_t i = 0; i < count; ++i) plugin.setParameter(i, program.parameters[i]);
}

}  // namespace

bool holdsPreset(const std::filesystem::path& path) {
    std::error_code error;
    // A file that is missing or is not a file is told so by the raw state's checks.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const std::uintmax_t size = sizeOf(path);
    return size >= 4 && isPresetFile(readBytes(path, 4));
}

void loadPreset(PluginSession& plugin, const std::filesystem::path& path,
                std::optional<std::int32_t> program) {
    const std::string source = path.string();
    const PresetFile preset = readPresetFile(readPreset(path), source);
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
        const std::size_t fixedSize = fixedStateSize(plugin);
        if (fixedSize > 0 && preset.chunk.size() != fixedSize) {
            throw Failure(source + " holds a chunk of " + std::to_string(preset.chunk.size()) +
                          " bytes; the plug-in's state is " + std::to_string(fixedSize) + " bytes");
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

void loadStateFile(PluginSession& plugin, const std::filesystem::path& path,
                   std::optional<std::int32_t> program) {
    if (holdsPreset(path)) {
        loadPreset(plugin, path, program);
    } else {
        plugin.setState(readStateFile(path, fixedStateSize(plugin)), path.string());
    }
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
