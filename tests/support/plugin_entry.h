// The entry of the built plug-in, from the library loaded once per test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "loaded_library.h"
#include "plugin_host.h"

namespace testhost {

// The library's entry, or null (with a test failure) when it cannot be loaded.
inline vsthost::Entry pluginEntry(const std::string& path = QUORVANE_LIBRARY) {
    std::string error;
    const vsthost::Library* library = loadedLibrary(path, error);
    if (!library) ADD_FAILURE() << error;
    return library ? library->entry() : nullptr;
}

}  // namespace testhost
