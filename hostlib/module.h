// A shared library loaded by its path: the one place the system's loader is
// called (dlopen on POSIX systems, LoadLibrary on Windows), for plug-ins and
// for the render tool's drawing module alike.
#pragma once

#include <string>

namespace vsthost {

class Module {
public:
    Module() = default;
    ~Module();  // unloads the library, unless keep() was called
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // False with the system's one-line reason when the file cannot be loaded.
    bool load(const std::string& path, std::string& reason);
    // The exported symbol's address, or null when the library has none by that name.
    void* symbol(const char* name) const;
    // Leaves the library loaded to the program's end: what ran in it may keep
    // state (fonts, caches) that is released only at exit.
    void keep() { kept = true; }

private:
    void* handle = nullptr;
    bool kept = false;
};

}  // namespace vsthost
