// A small VST 2.4 host: loads a plug-in library through its exported entry and
// drives an instance through the effect record and its dispatcher.
//
// Map of hostlib/: module.h and module_*.cpp load a shared library (the one
// place the system's loader is called); plugin_host.* the host's answers, the
// plug-in library and an instance with the one set-up and switch-on sequence
// every host program here uses; names.* how a parameter's name is compared;
// vst_host_abi.h the binary interface as a host sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module.h"
#include "vst_host_abi.h"

namespace vsthost {

// What the host answers the plug-in.
struct HostState {
    std::intptr_t versionAnswer = 2400;
    // The answers to the plug-in's own questions about rate and block size; 0 while unset.
    std::intptr_t sampleRateAnswer = 0;
    std::intptr_t blockSizeAnswer = 0;
};
HostState& hostState();
std::intptr_t VSTHOST_CALL hostCallback(Effect*, std::int32_t opcode, std::int32_t index,
                                         std::intptr_t value, void* ptr, float opt);

// A loaded library; unloads on destruction.
class Library {
public:
    Library() = default;
    ~Library() = default;  // unloads the library
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // False with a one-line reason when the file cannot be loaded or has no entry.
    bool load(const std::string& path, std::string& error);
    Entry entry() const { return entryPoint; }

private:
    Module module;
    Entry entryPoint = nullptr;
};

// One instance, as a host holds it. Closes the instance on destruction.
class Plugin {
public:
    explicit Plugin(Effect* effect) : effect(effect) {}
    ~Plugin() { close(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Effect* record() const { return effect; }
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    void close();

    // Set up as a host does before any setting: open, the processing precision
    // (64-bit or 32-bit), sample rate and block size, which the host also
    // answers when the plug-in asks.
    void setUp(double sampleRate, std::int32_t blockSize, bool doublePrecision = false);
    // Switches the instance on for processing, and off again.
    void resume();
    void suspend();
    // The usual start: set up for 32-bit processing and switched on.
    void start(float sampleRate, std::int32_t blockSize);
    std::string text(std::int32_t opcode, std::int32_t index = 0);  // a text request, 256-byte buffer
    void setParameter(std::int32_t index, float value) { effect->setParameter(effect, index, value); }
    float getParameter(std::int32_t index) { return effect->getParameter(effect, index); }
    std::vector<unsigned char> chunk(bool preset = false);
    std::intptr_t setChunk(const std::vector<unsigned char>& bytes, bool preset = false);

    // Processes one block; left and right channel buffers.
    void process(float* inL, float* inR, float* outL, float* outR, std::int32_t frames);
    void process(double* inL, double* inR, double* outL, double* outR, std::int32_t frames);

private:
    Effect* effect;
};

}  // namespace vsthost
