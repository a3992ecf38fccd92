// The host's answers to a plug-in, and the dispatcher requests it makes.
#include "plugin_host.h"

namespace vsthost {

// Drives an effect through the function pointers in its record and logs what the effect asks back.
// Control requests pass through dispatch, while audio and parameter values go straight to the
// record's own pointers. The callback carries no host context, so its answers and its log sit in
// one static HostState that all plug-ins in the process share. After close the record pointer is
// null, and nothing that reaches through it may be called.
HostState& hostState() {
    static HostState state;
    return state;
}

std::intptr_t VSTHOST_CALL hostCallback(Effect*, std::int32_t opcode, std::int32_t,
                                         std::intptr_t, void*, float) {
    HostState& state = hostState();
    state.requests.push_back(opcode);
    // The entry in host/entry.cpp returns null when this answer is 0.
    if (opcode == hostop::version) return state.versionAnswer;
    if (opcode == hostop::getSampleRate) return state.sampleRateAnswer;
    if (opcode == hostop::getBlockSize) return state.blockSizeAnswer;
    return 0;
}

std::intptr_t Plugin::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::close() {
    // The destructor calls close too, so a second call must send nothing.
    if (!effect) return;
    dispatch(op::close);
    effect = nullptr;
}

void Plugin::start(float sampleRate, std::int32_t blockSize) {
    dispatch(op::open);
    // The rate travels in opt and the block size in value; both arrive before the switch-on.
    dispatch(op::setSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(op::setBlockSize, 0, blockSize);
    dispatch(op::mainsChanged, 0, 1);
}

std::string Plugin::text(std::int32_t opcode, std::int32_t index) {
    // Zero-filled, so a request that writes nothing gives an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

std::vector<unsigned char> Plugin::chunk(bool preset) {
    void* data = nullptr;
    const std::intptr_t size = dispatch(op::getChunk, preset ? 1 : 0, 0, &data);
    // The bytes are copied out because the block was not allocated here.
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

std::intptr_t Plugin::setChunk(const std::vector<unsigned char>& bytes, bool preset) {
    std::vector<unsigned char> copy = bytes;  // the host owns the block it hands over
    return dispatch(op::setChunk, preset ? 1 : 0, static_cast<std::intptr_t>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

// Two pointers per side, so the effect may use at most two inputs and two outputs.
void Plugin::process(float* inL, float* inR, float* outL, float* outR, std::int32_t frames) {
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    effect->processReplacing(effect, in, out, frames);
}

void Plugin::process(double* inL, double* inR, double* outL, double* outR, std::int32_t frames) {
    double* in[2] = {inL, inR};
    double* out[2] = {outL, outR};
    effect->processDoubleReplacing(effect, in, out, frames);
}

}  // namespace vsthost
