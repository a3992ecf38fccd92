// The Quorvane plug-in as a CLAP host holds it: one instance with the engine,
// its stored parameter values and its lifecycle, and the extensions it offers.
//
// Map of the folder:
//   clap_abi.h      the binary interface, as our own tables
//   entry.cpp       clap_entry, the factory and the descriptor
//   plugin.cpp      making an instance, its lifecycle and the processing call
//   extensions.cpp  audio ports, parameters and texts, state, tail, latency
#pragma once

#include <cstdint>

#include "clap/clap_abi.h"
#include "engine/engine.h"
#include "product/engine_parameters.h"

namespace quorvane::clap_plugin {

extern const clap::PluginDescriptor descriptor;

struct Instance {
    Instance();

    Engine engine;  // first: the most aligned member
    clap::Plugin plugin;
    ParameterValues parameters;
    float sampleRate = 44100.0f;  // set by each activation
    bool activatedBefore = false;
};

// A new instance, or null when no memory can be had. It asks nothing of its
// host, now or later: a reverb without an editor has nothing to tell it.
const clap::Plugin* createInstance();

inline Instance& instanceOf(const clap::Plugin* plugin) {
    return *static_cast<Instance*>(plugin->pluginData);
}

// The extension of that id, or null for every one the plug-in does not offer.
const void* extension(const char* id);

// The event as a new value for one of the six parameters, or null for any other
// event: another space or type, another id, or one too short to be a value.
const clap::ParamValueEvent* parameterChange(const clap::EventHeader* event);

// Stores the event's value, as the float the engine reads, when it is a change.
void applyChange(ParameterValues& parameters, const clap::EventHeader* event);

}  // namespace quorvane::clap_plugin
