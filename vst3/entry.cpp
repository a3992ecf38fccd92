// The module's exported entries: the factory, and the load and unload calls
// each platform's hosts make around it.
#include <atomic>

#include "vst3/factory.h"

#if defined(_WIN32)
#define QUORVANE_VST3_EXPORT __declspec(dllexport)
#else
#define QUORVANE_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Hosts may enter the module more than once; each entry is matched by an exit.
std::atomic<int> entries{0};

bool enter() {
    entries.fetch_add(1);
    return true;
}

bool leave() {
    int now = entries.load();
    while (now > 0 && !entries.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0;  // an exit without an entry is refused
}

}  // namespace

extern "C" QUORVANE_VST3_EXPORT vst3::IPluginFactory* QUORVANE_VST3_CALL GetPluginFactory() {
    return quorvane::vst3::pluginFactory();
}

#if defined(_WIN32)
extern "C" QUORVANE_VST3_EXPORT bool InitDll() { return enter(); }
extern "C" QUORVANE_VST3_EXPORT bool ExitDll() { return leave(); }
#else
extern "C" QUORVANE_VST3_EXPORT bool ModuleEntry(void*) { return enter(); }
extern "C" QUORVANE_VST3_EXPORT bool ModuleExit() { return leave(); }
#endif
