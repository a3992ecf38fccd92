// A small CLAP host for the tests: loads the built Quorvane.clap through
// clap_entry, holds instances as a host does, and hands them event lists and
// state streams whose behaviour a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clap/clap_abi.h"

namespace claptest {

// The loaded file's entry, or null (with a test failure) when it cannot be had.
const clap::PluginEntry* entry();
// The plug-in factory of the entry, initialised once for the whole program.
const clap::PluginFactory* factory();

// The host object instances are made with; counts every call of its functions.
struct TestHost {
    TestHost();
    clap::Host host;
    int calls = 0;
};

// A host's input event list for one call: events in the order added.
class EventList {
public:
    EventList();
    void value(std::uint32_t time, std::uint32_t id, double value, std::uint16_t space = 0);
    // Any other event: the header's fields, the whole size, the bytes zero beyond it.
    void other(std::uint32_t time, std::uint16_t type, std::uint32_t size, std::uint16_t space = 0);
    const clap::InputEvents* list() const { return &events; }

private:
    static std::uint32_t size(const clap::InputEvents* list);
    static const clap::EventHeader* get(const clap::InputEvents* list, std::uint32_t index);

    std::vector<std::vector<std::uint64_t>> storage;  // 8-byte aligned, as events are
    clap::InputEvents events;
};

// A state stream that moves at most `step` bytes a call; the call numbered
// `failAt` (from 0) fails with -1, and with `zeroAt` a write answers 0.
struct StreamBehaviour {
    std::uint64_t step = 1u << 20;
    int failAt = -1;
    int zeroAt = -1;
};

class Instance {
public:
    explicit Instance(TestHost& host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap::Plugin* plugin() const { return object; }
    const void* extension(const char* id) const { return object->getExtension(object, id); }
    const clap::PluginParams& params() const;

    // Activates at the rate and starts processing; stop and deactivate undo it.
    void activate(double rate, std::uint32_t maxFrames = 8192);
    void deactivate();
    bool active() const { return isActive; }

    // One processing call on the main port; outputs may be the inputs.
    std::int32_t process(float* inL, float* inR, float* outL, float* outR, std::uint32_t frames,
                         const EventList& events = EventList());
    std::int32_t process(double* inL, double* inR, double* outL, double* outR,
                         std::uint32_t frames, const EventList& events = EventList());

    double value(std::uint32_t id) const;
    // The text value_to_text writes into a buffer of `capacity` bytes; empty
    // when it answers false.
    std::string text(std::uint32_t id, double value, std::uint32_t capacity = 256) const;

    // Saves into bytes; false when save answers false.
    bool save(std::vector<unsigned char>& bytes, StreamBehaviour behaviour = {}) const;
    bool load(const std::vector<unsigned char>& bytes, StreamBehaviour behaviour = {}) const;

private:
    const clap::Plugin* object = nullptr;
    bool isActive = false;
};

// The C library's rand() as every library this program loads sees it, where
// the program can stand in for it (Linux): the two given values for the next
// instance's dither, left first. Elsewhere the next two draws of the sequence
// from a fixed seed, so that two instances made in turn still agree.
void seedNextInstance(int left, int right);
// Whether seedNextInstance gives an instance exactly the values given.
bool seedsAreScripted();

}  // namespace claptest
