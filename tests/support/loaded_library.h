// A plug-in library loaded once per test program, on first use, and kept
// loaded to its end: instances come and go, the library stays.
#pragma once

#include <string>

#include "plugin_host.h"

namespace testhost {

// The library at path, or null with the loader's one-line reason. Only the
// first call loads; later ones return what it gave, whatever their path.
inline const vsthost::Library* loadedLibrary(const std::string& path, std::string& error) {
    static vsthost::Library library;
    static std::string failure;
    static const bool loaded = library.load(path, failure);
    error = failure;
    return loaded ? &library : nullptr;
}

}  // namespace testhost
