// The host's answers to a plug-in, the plug-in library, and the requests an
// instance is driven with.
#include "plugin_host.h"

namespace vsthost {

// One record for the whole process: setUp writes it and hostCallback reads it, so with several
// instances the latest setUp decides what each is told.
HostState& hostState() {
    static HostState state;
    return state;
}

// The calling effect is ignored, so answers cannot differ by instance; an opcode not listed here
// gets 0.
std::intptr_t VSTHOST_CALL hostCallback(Effect*, std::int32_t opcode, std::int32_t,
                                         std::intptr_t, void*, float) {
    HostState& state = hostState();
    if (opcode == hostop::version) return state.versionAnswer;
    if (opcode == hostop::getSampleRate) return state.sampleRateAnswer;
    if (opcode == hostop::getBlockSize) return state.blockSizeAnswer;
    return 0;
}

bool Library::load(const std::string& path, std::string& error) {
    std::string reason;
    if (!module.load(path, reason)) {
        error = "cannot load " + path + ": " + reason;
        return false;
    }
    entryPoint = reinterpret_cast<Entry>(module.symbol("VSTPluginMain"));
    // Tried second, for libraries that export their entry as main. If neither exists, the library
    // stays loaded until this object is destroyed.
    if (!entryPoint) entryPoint = reinterpret_cast<Entry>(module.symbol("main"));
    if (!entryPoint) {
        error = path + " is not a VST 2.4 plug-in: it exports no VSTPluginMain or main";
        return false;
    }
    return true;
}

std::intptr_t Plugin::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Clearing the pointer makes a second call, such as the destructor's, do nothing. dispatch and
// process use the pointer unchecked, so neither may follow.
void Plugin::close() {
    if (!effect) return;
    dispatch(op::close);
    effect = nullptr;
}

void Plugin::setUp(double sampleRate, std::int32_t blockSize, bool doublePrecision) {
    // Filled in before open, since a plug-in may ask from inside any dispatch below. The cast
    // drops a fraction: 22050.5 is answered as 22050, while setSampleRate passes 22050.5.
    HostState& host = hostState();
    host.sampleRateAnswer = static_cast<std::intptr_t>(sampleRate);
    host.blockSizeAnswer = blockSize;
    dispatch(op::open);
    dispatch(op::setProcessPrecision, 0, doublePrecision ? 1 : 0);
    dispatch(op::setSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(op::setBlockSize, 0, blockSize);
}

// Needs setUp first; suspend undoes these two steps in reverse order.
void Plugin::resume() {
    dispatch(op::mainsChanged, 0, 1);
    dispatch(op::startProcess);
}

void Plugin::suspend() {
    dispatch(op::stopProcess);
    dispatch(op::mainsChanged, 0, 0);
}

void Plugin::start(float sampleRate, std::int32_t blockSize) {
    setUp(sampleRate, blockSize);
    resume();
}

std::string Plugin::text(std::int32_t opcode, std::int32_t index) {
    // Zeroed, so a request the plug-in leaves unanswered gives an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

std::vector<unsigned char> Plugin::chunk(bool preset) {
    // The plug-in puts its block's address here; the bytes are copied below, so the result does
    // not depend on that block's lifetime.
    void* data = nullptr;
    const std::intptr_t size = dispatch(op::getChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

std::intptr_t Plugin::setChunk(const std::vector<unsigned char>& bytes, bool preset) {
    std::vector<unsigned char> copy = bytes;  // the host owns the block it hands over
    return dispatch(op::setChunk, preset ? 1 : 0, static_cast<std::intptr_t>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

void Plugin::process(float* inL, float* inR, float* outL, float* outR, std::int32_t frames) {
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    effect->processReplacing(effect, in, out, frames);
}

// Needs setUp with doublePrecision true; start sets up 32-bit processing.
void Plugin::process(double* inL, double* inR, double* outL, double* outR, std::int32_t frames) {
    double* in[2] = {inL, inR};
    double* out[2] = {outL, outR};
    effect->processDoubleReplacing(effect, in, out, frames);
}

}  // namespace vsthost
