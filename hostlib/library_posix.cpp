// Loading a plug-in library on POSIX systems.
#include <dlfcn.h>

#include "plugin_host.h"

namespace vsthost {

// Keeps the dlopen handle even when load finds no entry, so the destructor still closes it;
// instances must be closed first, as their code lives in the library.
Library::~Library() {
    if (handle) dlclose(handle);
}

bool Library::load(const std::string& path, std::string& error) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read, so the one result is kept.
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    entryPoint = reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain"));
    if (!entryPoint) entryPoint = reinterpret_cast<Entry>(dlsym(handle, "main"));
    if (!entryPoint) {
        error = path + " is not a VST 2.4 plug-in: it exports no VSTPluginMain or main";
        return false;
    }
    return true;
}

}  // namespace vsthost
