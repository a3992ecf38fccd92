// What the plug-in offers a host beyond the processing call: its stereo ports,
// the six parameters with their texts, the saved state, the tail and the
// latency. Each answers while active as well as inactive.
#include <algorithm>
#include <cstring>

#include "clap/plugin.h"
#include "product/chunk.h"
#include "product/texts.h"

namespace quorvane::clap_plugin {
namespace {

// Ports: one stereo pair each way, either sample size, and the output may
// share the input's memory (the engine reads each frame before writing it).
constexpr std::uint32_t mainPortId = 0;

std::uint32_t portCount(const clap::Plugin*, bool) { return 1; }

bool portInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo* info) {
    if (index != 0 || !info) return false;
    info->id = mainPortId;
    copyText(info->name, isInput ? "Stereo In" : "Stereo Out", clap::nameSize - 1);
    info->flags = clap::portFlags::isMain | clap::portFlags::supports64Bits |
                  clap::portFlags::requiresCommonSampleSize;
    info->channelCount = 2;
    info->portType = clap::portStereo;
    info->inPlacePair = mainPortId;
    return true;
}

constexpr clap::PluginAudioPorts audioPorts{portCount, portInfo};

// Parameters: ids are the VST indices, 0 to 5.
std::uint32_t parameterCountOf(const clap::Plugin*) { return parameterCount; }

bool parameterInfoOf(const clap::Plugin*, std::uint32_t index, clap::ParamInfo* info) {
    if (!isParameter(index) || !info) return false;
    const ParameterInfo& p = parameterInfo[index];
    info->id = index;
    // Automation moves the value itself; nothing is offered per voice or as a modulation.
    info->flags = clap::paramFlags::isAutomatable;
    info->cookie = nullptr;
    copyText(info->name, p.name, clap::nameSize - 1);
    copyText(info->module, "", clap::pathSize - 1);
    info->minValue = 0.0;
    info->maxValue = 1.0;
    info->defaultValue = p.defaultValue;
    return true;
}

bool parameterValue(const clap::Plugin* plugin, std::uint32_t id, double* value) {
    if (!isParameter(id) || !value) return false;
    *value = instanceOf(plugin).parameters.get(id);
    return true;
}

bool valueToText(const clap::Plugin*, std::uint32_t id, double value, char* out,
                 std::uint32_t capacity) {
    if (!isParameter(id) || !out || capacity == 0) return false;
    const int limit = static_cast<int>(std::min<std::uint32_t>(capacity - 1, 0x7FFFFFFF));
    // The value as the VST plug-in stores and shows it: as a float.
    displayWithLabel(static_cast<int>(id), static_cast<float>(value), out, limit);
    return true;
}

bool textToValue(const clap::Plugin*, std::uint32_t id, const char* text, double* value) {
    if (!isParameter(id) || !value) return false;
    const std::optional<double> read = valueFromText(text);
    if (!read) return false;
    *value = *read;
    return true;
}

// Outside a processing call the host's changes have no offsets: each is
// applied as it comes.
void flush(const clap::Plugin* plugin, const clap::InputEvents* in, const clap::OutputEvents*) {
    if (!in) return;
    ParameterValues& parameters = instanceOf(plugin).parameters;
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) applyChange(parameters, in->get(in, i));
}

constexpr clap::PluginParams params{parameterCountOf, parameterInfoOf, parameterValue,
                                    valueToText,      textToValue,     flush};

// State: the product's chunk, the same bytes the VST plug-in saves. A stream
// may move fewer bytes than asked at a time.
bool save(const clap::Plugin* plugin, const clap::OutputStream* stream) {
    if (!stream) return false;
    const ParameterValues& parameters = instanceOf(plugin).parameters;
    float values[parameterCount];
    for (int i = 0; i < parameterCount; ++i) values[i] = parameters.get(i);
    unsigned char bytes[chunkSize];
    writeChunk(values, bytes);
    std::uint64_t written = 0;
    while (written < chunkSize) {
        const std::uint64_t left = chunkSize - written;
        const std::int64_t n = stream->write(stream, bytes + written, left);
        // Nothing written would loop for ever; more than asked is a broken stream.
        if (n <= 0 || static_cast<std::uint64_t>(n) > left) return false;
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Reads up to `size` bytes until the stream ends; the count read, or -1 for a
// stream that fails or gives more than asked.
std::int64_t readUpTo(const clap::InputStream* stream, unsigned char* bytes, std::uint64_t size) {
    std::uint64_t read = 0;
    while (read < size) {
        const std::int64_t n = stream->read(stream, bytes + read, size - read);
        if (n == 0) break;
        if (n < 0 || static_cast<std::uint64_t>(n) > size - read) return -1;
        read += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(read);
}

// Exactly one chunk, or nothing changes: a shorter or longer state, or one
// from another plug-in, is refused whole rather than taken in part. One byte
// more is asked for after the chunk, as only the stream's end tells its length.
bool load(const clap::Plugin* plugin, const clap::InputStream* stream) {
    if (!stream) return false;
    unsigned char bytes[chunkSize + 1];
    if (readUpTo(stream, bytes, chunkSize + 1) != chunkSize) return false;
    float values[parameterCount];
    readChunk(bytes, values);
    ParameterValues& parameters = instanceOf(plugin).parameters;
    for (int i = 0; i < parameterCount; ++i) parameters.set(i, values[i]);
    return true;
}

constexpr clap::PluginState state{save, load};

// With Regen high the reverb sustains, and silent input reaches it as a tiny
// signal of its own (the guard against subnormal numbers): no length of
// silence is sure to follow the input's end, so the tail is endless.
std::uint32_t tailLength(const clap::Plugin*) { return clap::endlessTail; }
constexpr clap::PluginTail tail{tailLength};

std::uint32_t latencyLength(const clap::Plugin*) { return 0; }
constexpr clap::PluginLatency latency{latencyLength};

}  // namespace

const void* extension(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, clap::audioPortsId) == 0) return &audioPorts;
    if (std::strcmp(id, clap::paramsId) == 0) return &params;
    if (std::strcmp(id, clap::stateId) == 0) return &state;
    if (std::strcmp(id, clap::tailId) == 0) return &tail;
    if (std::strcmp(id, clap::latencyId) == 0) return &latency;
    return nullptr;
}

}  // namespace quorvane::clap_plugin
