// Loading a shared library on POSIX systems.
#include <dlfcn.h>

#include "module.h"

namespace vsthost {

Module::~Module() {
    if (handle && !kept) dlclose(handle);
}

bool Module::load(const std::string& path, std::string& reason) {
    // RTLD_NOW makes an unresolved function fail the load here, not at its first call; RTLD_LOCAL
    // keeps this library's exports from resolving symbols in libraries loaded later.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) return true;
    const char* why = dlerror();
    reason = why ? why : "unknown error";
    return false;
}

void* Module::symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

}  // namespace vsthost
