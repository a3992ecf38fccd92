// Loading, checking and driving a VST 2.4 effect through the host library.
#include "render/plugin_session.h"

#include <cmath>
#include <system_error>

#include "base/failure.h"
#include "base/own_files.h"
#include "names.h"

namespace render {
namespace {

// Where this build put the plug-in, its file name, and the folder `cmake --install` uses.
constexpr const char* builtLibrary = QUORVANE_BUILT_LIBRARY;
constexpr const char* libraryFileName = QUORVANE_LIBRARY_NAME;
constexpr const char* installFolder = QUORVANE_INSTALL_DIR;

}  // namespace

std::vector<std::filesystem::path> defaultPluginPlaces() {
    return placesOfOwnFile(libraryFileName, builtLibrary, installFolder, installFolder);
}

std::filesystem::path findDefaultPlugin() {
    std::string looked;
    // An empty path is the sign that none of the places held the file; looked then goes into the
    // message, so the user sees where the search went.
    const std::filesystem::path found = firstFileAmong(defaultPluginPlaces(), looked);
    if (found.empty()) {
        throw Failure(std::string("cannot find ") + libraryFileName + " (looked at " + looked +
                      "); build it, install it, or give --plugin PATH");
    }
    return found;
}

// Checks run from the cheapest to those that need a live instance: the path, the library, the
// effect record, then what the effect offers. A throw here skips ~PluginSession, but the members
// already built are still destroyed in reverse order of declaration, so the instance goes before
// its library.
PluginSession::PluginSession(const std::filesystem::path& path, Precision precision)
    : libraryName(path.string()), precision(precision) {
    std::error_code error;
    // The error_code overload does not throw filesystem_error; a missing path comes back as a
    // status that exists() rejects, and so ends in the Failure below.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw Failure("plug-in not found: " + libraryName);
    if (std::filesystem::is_directory(status)) {
        throw Failure("plug-in " + libraryName + " is a folder, not a library");
    }
    // A bare file name would make the loader search the system's library folders.
    std::string reason;
    if (!library.load(std::filesystem::absolute(path).string(), reason)) throw Failure(reason);

    const std::string notVst = libraryName + " is not a VST 2.4 plug-in: ";
    // This runs the plug-in's own code for the first time, with hostCallback as its way to call
    // back into the host.
    vsthost::Effect* effect = library.entry()(vsthost::hostCallback);
    if (!effect) throw Failure(notVst + "its entry returned no effect");
    // Nothing in a record without the magic can be trusted, not even its dispatcher.
    if (effect->magic != vsthost::magic) throw Failure(notVst + "its effect has the wrong magic");
    if (!effect->dispatcher) throw Failure(notVst + "its effect has no dispatcher");
    // The record is wrapped only after its magic and dispatcher have been checked; from here on a
    // failed check closes the instance through the unique_ptr.
    plugin = std::make_unique<vsthost::Plugin>(effect);

    // Tested before the channel counts, so that an instrument with 0 inputs is told what it is
    // rather than that it is not stereo.
    if (effect->flags & vsthost::flagIsSynth) {
        throw Failure(libraryName +
                      " is an instrument, not an effect: it plays notes and takes no sound in");
    }
    // The flag is only the plug-in's claim, so the function pointer is tested as well before
    // anything can call through it.
    if (!(effect->flags & vsthost::flagCanReplacing) || !effect->processReplacing) {
        throw Failure(notVst + "it does not offer processReplacing");
    }
    // process() hands over exactly two input and two output buffers, so a plug-in with any other
    // count does not fit it.
    if (effect->numInputs != 2 || effect->numOutputs != 2) {
        throw Failure(libraryName + " is not a stereo effect: it has " +
                      std::to_string(effect->numInputs) + " in, " +
                      std::to_string(effect->numOutputs) + " out; 2 in, 2 out are needed");
    }
    // This comes on top of the 32-bit check above: a float64 session needs both processing calls.
    if (precision == Precision::float64 &&
        (!(effect->flags & vsthost::flagCanDoubleReplacing) || !effect->processDoubleReplacing)) {
        throw Failure(libraryName + " has no 64-bit processing; use --precision 32");
    }
}

PluginSession::~PluginSession() {
    // An instance that was never resumed, or is already suspended, goes straight to being closed.
    if (running) suspend();
    plugin.reset();  // closes the instance while its library is still loaded
}

// The precision announced here is the constructor's, while process() takes its sample type from
// its caller: float must go with float32 and double with float64.
void PluginSession::setUp(double sampleRate, std::int32_t blockSize) {
    plugin->setUp(sampleRate, blockSize, precision == Precision::float64);
}

void PluginSession::resume() {
    plugin->resume();
    running = true;
}

void PluginSession::suspend() {
    plugin->suspend();
    running = false;
}

// Read from the record at each call, with a negative count turned into 0 so that loops over the
// parameters simply do not run.
std::int32_t PluginSession::parameterCount() const {
    const std::int32_t count = plugin->record()->numParams;
    return count > 0 ? count : 0;
}

// The index is passed on unchecked, here and in the other calls by index; callers keep it from 0
// to parameterCount() - 1.
std::string PluginSession::parameterName(std::int32_t index) {
    return vsthost::trimmed(plugin->text(vsthost::op::getParamName, index));
}

std::string PluginSession::parameterDisplay(std::int32_t index) {
    const std::string value = vsthost::trimmed(plugin->text(vsthost::op::getParamDisplay, index));
    const std::string label = vsthost::trimmed(plugin->text(vsthost::op::getParamLabel, index));
    // A value "-6.0" with label "dB" gives "-6.0 dB"; without a label no space is left at the end.
    return label.empty() ? value : value + " " + label;
}

float PluginSession::parameter(std::int32_t index) { return plugin->getParameter(index); }

void PluginSession::setParameter(std::int32_t index, float value) {
    plugin->setParameter(index, value);
}

// The scan goes on after a match, because only a full pass can show that the name is unique. With
// parameters Mix, Size and mix, asking for "MIX" finds index 0 and then throws at index 2.
std::int32_t PluginSession::findParameter(const std::string& name) {
    const std::string wanted = vsthost::trimmed(name);
    std::int32_t found = -1;
    std::string known;
    for (std::int32_t i = 0; i < parameterCount(); ++i) {
        const std::string own = parameterName(i);
        // Names are gathered during the same pass, giving "Mix, Size" for the message when nothing
        // matches.
        known += (known.empty() ? "" : ", ") + own;
        if (!vsthost::sameIgnoringCase(own, wanted)) continue;
        if (found >= 0) throw Failure("more than one parameter is named " + own);
        found = i;
    }
    if (found < 0) {
        throw UsageError("no parameter is named " + wanted +
                      " (the plug-in has: " + (known.empty() ? "none" : known) + ")");
    }
    return found;
}

std::vector<unsigned char> PluginSession::state(bool program) {
    if (!keepsChunks()) throw Failure(libraryName + " keeps no state chunk");
    std::vector<unsigned char> bytes = plugin->chunk(program);
    // An empty chunk counts as a failure, so a caller never gets an empty state to save.
    if (bytes.empty()) throw Failure(libraryName + " gave no state");
    return bytes;
}

void PluginSession::setState(const std::vector<unsigned char>& bytes, const std::string& source,
                             bool program) {
    if (!keepsChunks()) {
        throw Failure(libraryName + " keeps no state chunk to load " + source + " into");
    }
    plugin->setChunk(bytes, program);
    // The parameters can be read back only once the chunk is in, so when this throws the instance
    // already holds the new state.
    for (std::int32_t i = 0; i < parameterCount(); ++i) {
        if (std::isnan(parameter(i))) {
            throw Failure("state " + source + " holds no number for " + parameterName(i));
        }
    }
}

std::int32_t PluginSession::uniqueId() const { return plugin->record()->uniqueID; }
std::int32_t PluginSession::version() const { return plugin->record()->version; }
bool PluginSession::keepsChunks() const {
    return (plugin->record()->flags & vsthost::flagProgramChunks) != 0;
}
std::int32_t PluginSession::programCount() const { return plugin->record()->numPrograms; }
std::string PluginSession::programName() { return plugin->text(vsthost::op::getProgramName); }
void PluginSession::setProgram(std::int32_t index) {
    // In VST 2.4 the program number travels as the value argument, not the index, hence the 0
    // before it.
    plugin->dispatch(vsthost::op::setProgram, 0, index);
}

}  // namespace render
