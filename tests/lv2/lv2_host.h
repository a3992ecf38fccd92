// A small LV2 host for the tests: loads the built binary through lv2_descriptor
// and holds one instance as a host does, with a buffer for every port.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

namespace lv2test {

// The port layout hosts read from the plug-in's description, stated here a
// second time: audio in left and right, audio out left and right, six controls.
constexpr std::uint32_t inLeft = 0, inRight = 1, outLeft = 2, outRight = 3;
constexpr std::uint32_t firstControl = 4;
constexpr std::uint32_t portCount = 10;

// The loaded binary's descriptor at an index, or null (with a test failure)
// when the library or its entry cannot be found.
const LV2_Descriptor* descriptor(std::uint32_t index = 0);

// One instance; cleans up on destruction.
class Instance {
public:
    explicit Instance(double sampleRate);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle != nullptr; }
    void connect(std::uint32_t port, void* data) { lv2->connect_port(handle, port, data); }
    // Connects the six controls to `controls` and the audio ports to the given buffers.
    void connectAll(float* inL, float* inR, float* outL, float* outR);
    void activate() { lv2->activate(handle); }
    void deactivate() { lv2->deactivate(handle); }
    void run(std::uint32_t frames) { lv2->run(handle, frames); }

    std::array<float, 6> controls = {};

private:
    const LV2_Descriptor* lv2;
    LV2_Handle handle = nullptr;
};

}  // namespace lv2test
