// The library's one exported function, under both names hosts look for.
#include "effect_base.h"

#if defined(_WIN32)
#define QUORVANE_EXPORT __declspec(dllexport)
#else
#define QUORVANE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVANE_EXPORT vst::AEffect* QUORVANE_CALL VSTPluginMain(vst::HostCallback host) {
    // A host that cannot say which interface it speaks gets no instance.
    if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    vst::AudioEffect* instance = vst::createEffectInstance(host);
    return instance ? instance->getAeffect() : nullptr;
}

#if !defined(_WIN32)
// Older hosts look for "main"; it is the same function, not a second body.
extern "C" QUORVANE_EXPORT vst::AEffect* mainEntry(vst::HostCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
