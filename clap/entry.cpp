// The library's one exported symbol, clap_entry: its init and deinit, the
// plug-in factory, and the descriptor of the one plug-in it makes.
#include <cstring>

#include "clap/plugin.h"
#include "product/identity.h"

#if defined(_WIN32)
#define QUORVANE_EXPORT __declspec(dllexport)
#else
#define QUORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace quorvane::clap_plugin {

constexpr const char* features[] = {"audio-effect", "reverb", "stereo", nullptr};

// Empty texts rather than none: some hosts hand every field to a JSON writer.
const clap::PluginDescriptor descriptor{
    clap::interfaceVersion, clapId, productName, vendorName, "", "", "",
    versionString, "Stereo reverb", features,
};

namespace {

// Hosts pair init and deinit, and may nest the pairs: the factory is served from
// the first init to the deinit that matches it. The library holds nothing else
// to set up, and the calls never run concurrently with any other.
int initCount = 0;

bool init(const char*) {
    ++initCount;
    return true;
}

void deinit() {
    if (initCount > 0) --initCount;
}

std::uint32_t pluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* pluginDescriptor(const clap::PluginFactory*, std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

const clap::Plugin* createPlugin(const clap::PluginFactory*, const clap::Host* host,
                                 const char* pluginId) {
    if (!host || !pluginId || std::strcmp(pluginId, clapId) != 0) return nullptr;
    return createInstance();
}

constexpr clap::PluginFactory factory{pluginCount, pluginDescriptor, createPlugin};

const void* getFactory(const char* factoryId) {
    if (initCount == 0 || !factoryId || std::strcmp(factoryId, clap::pluginFactoryId) != 0)
        return nullptr;
    return &factory;
}

}  // namespace
}  // namespace quorvane::clap_plugin

// A data symbol with C linkage: extern "C" also gives the const object the
// external linkage it would otherwise lack.
extern "C" QUORVANE_EXPORT const clap::PluginEntry clap_entry{
    clap::interfaceVersion,
    quorvane::clap_plugin::init,
    quorvane::clap_plugin::deinit,
    quorvane::clap_plugin::getFactory,
};
