// VST 2.4 preset files as hosts save them: a program (.fxp) or a bank (.fxb),
// each holding either the plug-in's opaque chunk or its parameter values.
//
// Map: preset_file.*  the two containers, read and written (this file);
// factory_presets.*  the named settings we ship; preset_state.*  how the
// render tool loads and saves either through a plug-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

// One program: its name and parameter values, as an 'FxCk' record holds them.
struct PresetProgram {
    std::string name;
    std::vector<float> parameters;
};

struct PresetFile {
    bool bank = false;    // .fxb, else .fxp
    bool opaque = false;  // 'FPCh' / 'FBCh': the plug-in's own chunk
    std::int32_t pluginId = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t count = 0;  // parameters of a program file, programs of a bank
    std::string name;        // an opaque program's name
    std::vector<unsigned char> chunk;     // opaque only
    std::vector<PresetProgram> programs;  // parameter files: one for .fxp, `count` for .fxb
    std::optional<std::int32_t> currentProgram;  // a version 2 bank's
};

// The file's first four bytes say whether it is a preset container at all.
bool isPresetFile(const std::vector<unsigned char>& bytes);

// Checks every magic and size against the file's length. Throws Failure,
// naming `source`.
PresetFile readPresetFile(const std::vector<unsigned char>& bytes, const std::string& source);

// Version 1 for a program, version 2 (with the current program) for a bank.
std::vector<unsigned char> writePresetFile(const PresetFile& preset);

// The longest program name the 28-byte field holds, with its terminating NUL.
inline constexpr std::size_t programNameLength = 27;

}  // namespace render
