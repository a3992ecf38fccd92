// The plug-in's settings to and from files: the raw state a host keeps in a
// session, or a .fxp/.fxb preset as DAWs save them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/plugin_session.h"

namespace render {

// True when the file starts as a .fxp or .fxb does: it is read by content,
// whatever its name.
bool holdsPreset(const std::filesystem::path& path);

// Loads a .fxp or .fxb into the plug-in; `program` (from 1) chooses a bank's
// program, by default its current one or else its first. Throws Failure for a
// preset of another plug-in or one whose sizes do not add up.
void loadPreset(PluginSession& plugin, const std::filesystem::path& path,
                std::optional<std::int32_t> program);

// Loads the file --state-in names: a .fxp or .fxb, told by its content (see
// loadPreset), or else the plug-in's raw state, whole. Throws Failure.
void loadStateFile(PluginSession& plugin, const std::filesystem::path& path,
                   std::optional<std::int32_t> program);

// What --state-out writes: a .fxp or .fxb by the file's extension, opaque when
// the plug-in keeps a chunk and of parameter values otherwise; the raw state
// for any other name. A preset is named `programName`, or else as the plug-in
// names its program.
std::vector<unsigned char> stateFileBytes(PluginSession& plugin, const std::filesystem::path& path,
                                          const std::optional<std::string>& programName);

}  // namespace render
