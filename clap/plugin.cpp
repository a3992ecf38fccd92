// Making an instance, its lifecycle from activation to destruction, and the
// processing call, cut where the host's parameter changes fall.
#include "clap/plugin.h"

#include <cstring>
#include <new>

#include "product/dither_seed.h"
#include "product/timed_changes.h"

namespace quorvane::clap_plugin {
namespace {

// The host's events of one call as the cuts of that call: each value change of
// the six parameters cuts, whatever its value; no other event does.
struct HostChanges {
    const clap::InputEvents* events;
    std::uint32_t count;
    ParameterValues& parameters;
    std::uint32_t next = 0;

    std::int32_t applyUpTo(std::int32_t frame) {
        for (; next < count; ++next) {
            const clap::EventHeader* event = events->get(events, next);
            if (!parameterChange(event)) continue;
            if (static_cast<std::int64_t>(event->time) > frame) {
                return event->time < static_cast<std::uint32_t>(noMoreChanges)
                           ? static_cast<std::int32_t>(event->time)
                           : noMoreChanges;
            }
            applyChange(parameters, event);
        }
        return noMoreChanges;
    }
};

template <typename Sample>
void run(Instance& instance, Sample* const* in, Sample* const* out, std::int32_t frames,
         HostChanges& changes) {
    const Sample* const inputs[2] = {in[0], in[1]};
    Sample* const outputs[2] = {out[0], out[1]};
    processWithChanges(instance.engine, instance.parameters, inputs, outputs, frames,
                       instance.sampleRate, changes);
}

bool bothChannels(const clap::AudioBuffer& buffer, bool doubles) {
    if (buffer.channelCount < 2) return false;
    if (doubles) return buffer.data64 && buffer.data64[0] && buffer.data64[1];
    return buffer.data32 && buffer.data32[0] && buffer.data32[1];
}

std::int32_t process(const clap::Plugin* plugin, const clap::Process* call) {
    Instance& instance = instanceOf(plugin);
    if (!call) return clap::processError;
    const clap::InputEvents* events = call->inEvents;
    HostChanges changes{events, events ? events->size(events) : 0u, instance.parameters};
    const bool ports = call->audioInputsCount >= 1 && call->audioOutputsCount >= 1 &&
                       call->audioInputs && call->audioOutputs &&
                       call->framesCount <= static_cast<std::uint32_t>(noMoreChanges);
    const auto frames = static_cast<std::int32_t>(call->framesCount);
    if (ports) {
        const clap::AudioBuffer& in = call->audioInputs[0];
        const clap::AudioBuffer& out = call->audioOutputs[0];
        if (bothChannels(in, false) && bothChannels(out, false)) {
            run(instance, in.data32, out.data32, frames, changes);
            return clap::processContinue;
        }
        if (bothChannels(in, true) && bothChannels(out, true)) {
            run(instance, in.data64, out.data64, frames, changes);
            return clap::processContinue;
        }
    }
    // Buffers the ports do not describe: nothing is written, but the host's
    // changes are kept, as they would have been by a call that ran.
    changes.applyUpTo(noMoreChanges);
    return clap::processError;
}

bool init(const clap::Plugin*) { return true; }

void destroy(const clap::Plugin* plugin) { delete &instanceOf(plugin); }

// Every activation after the first follows a stop of the host's audio, or a new
// rate: nothing of the old signal may ring into what plays next. The dither
// states run on, so that the C library's sequence is drawn from only when an
// instance is made, as in every format.
bool activate(const clap::Plugin* plugin, double sampleRate, std::uint32_t, std::uint32_t) {
    Instance& instance = instanceOf(plugin);
    if (instance.activatedBefore) instance.engine.restart();
    instance.activatedBefore = true;
    // The rate as the float a VST host hands over: the same rate, the same bits.
    instance.sampleRate = static_cast<float>(sampleRate);
    return true;
}

void deactivate(const clap::Plugin*) {}

// A host puts an idle plug-in to sleep and wakes it again: the reverb goes on
// from where it was.
bool startProcessing(const clap::Plugin*) { return true; }
void stopProcessing(const clap::Plugin*) {}

void reset(const clap::Plugin* plugin) { instanceOf(plugin).engine.restart(); }

const void* getExtension(const clap::Plugin*, const char* id) { return extension(id); }

void onMainThread(const clap::Plugin*) {}

}  // namespace

// Each instance continues the C library's sequence for its dither, left first,
// as a VST instance does (the braces fix the order of the two draws).
Instance::Instance()
    : engine{drawDitherSeed(), drawDitherSeed()},
      plugin{&descriptor,  this,           init,  destroy,      activate,     deactivate,
             startProcessing, stopProcessing, reset, process, getExtension, onMainThread} {}

static_assert(alignof(Instance) > __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "made with the aligned operator new, released by delete");

const clap::Plugin* createInstance() {
    void* memory = ::operator new(sizeof(Instance), std::align_val_t{alignof(Instance)}, std::nothrow);
    if (!memory) return nullptr;
    // Zero-filled memory, then construction: the engine's starting state is zero
    // wherever it names no other value.
    std::memset(memory, 0, sizeof(Instance));
    return &(new (memory) Instance)->plugin;
}

const clap::ParamValueEvent* parameterChange(const clap::EventHeader* event) {
    if (!event || event->spaceId != clap::coreEventSpace || event->type != clap::event::paramValue ||
        event->size < sizeof(clap::ParamValueEvent))
        return nullptr;
    const auto* change = reinterpret_cast<const clap::ParamValueEvent*>(event);
    return isParameter(change->paramId) ? change : nullptr;
}

void applyChange(ParameterValues& parameters, const clap::EventHeader* event) {
    if (const clap::ParamValueEvent* change = parameterChange(event))
        parameters.set(change->paramId, static_cast<float>(change->value));
}

}  // namespace quorvane::clap_plugin
