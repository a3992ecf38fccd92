// One plug-in instance driven as a host drives it: loaded through its entry,
// checked, set up with rate and block size, switched on, fed blocks, closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace render {

enum class Precision { float32, float64 };  // processReplacing or processDoubleReplacing

// Where the tool looks for the plug-in when no --plugin is given, in order.
std::vector<std::filesystem::path> defaultPluginPlaces();
// The first of those places that holds a file. Throws Failure when none does.
std::filesystem::path findDefaultPlugin();

class PluginSession {
public:
    // Loads the library and creates the instance. Throws Failure when the file
    // is not a stereo VST 2.4 effect that offers the chosen processing call.
    PluginSession(const std::filesystem::path& library, Precision precision);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Open, processing precision, sample rate and block size: before any setting.
    void setUp(double sampleRate, std::int32_t blockSize);
    // Switches the instance on for processing, and off again.
    void resume();
    void suspend();

    std::int32_t parameterCount() const;
    std::string parameterName(std::int32_t index);
    std::string parameterDisplay(std::int32_t index);  // the value's text and its label
    float parameter(std::int32_t index);
    void setParameter(std::int32_t index, float value);
    // The index of the parameter with this name, compared without regard to
    // case. Throws UsageError when no parameter has it, Failure when more than one does.
    std::int32_t findParameter(const std::string& name);

    // The state chunk, as a host saves it in a session (or, with `program`, in
    // a program file). Throws Failure when the plug-in keeps none.
    std::vector<unsigned char> state(bool program = false);
    // Loads a saved chunk read from `source`. Throws Failure when the plug-in
    // keeps no state, or when the chunk leaves a parameter without a number.
    void setState(const std::vector<unsigned char>& bytes, const std::string& source,
                  bool program = false);

    // What a preset file records of the plug-in it was saved from.
    std::int32_t uniqueId() const;
    std::int32_t version() const;
    bool keepsChunks() const;  // its state travels as a chunk, not as parameter values
    std::int32_t programCount() const;
    std::string programName();
    void setProgram(std::int32_t index);

    // One block through the processing call of the sample type: 32-bit
    // (processReplacing) or 64-bit (processDoubleReplacing).
    template <typename Sample>
    void process(Sample* left, Sample* right, Sample* outLeft, Sample* outRight,
                 std::int32_t frames) {
        plugin->process(left, right, outLeft, outRight, frames);
    }

private:
    std::string libraryName;
    vsthost::Library library;  // declared first: unloaded after the instance is closed
    std::unique_ptr<vsthost::Plugin> plugin;
    Precision precision;
    bool running = false;
};

}  // namespace render
