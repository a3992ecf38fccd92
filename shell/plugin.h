// The Quorvane plug-in: identity, parameters and state, on top of the effect
// base, with the reverb engine as its processing core.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "host/effect_base.h"
#include "shell/identity.h"
#include "shell/parameter_table.h"

namespace quorvane {

// The audio thread reads the parameters while the host writes them: no locks.
static_assert(std::atomic<float>::is_always_lock_free, "parameters must be lock-free");

// The capabilities the plug-in answers yes to; every other text gets no.
constexpr const char* canDoAnswers[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};

constexpr std::int32_t vendorVersion = 1000;

class Quorvane : public vst::AudioEffectX {
public:
    explicit Quorvane(vst::HostCallback host);
    ~Quorvane() override;

    void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, std::int32_t frames) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;

    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(std::int32_t index, char* text) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;
    std::int32_t getChunk(void** data, bool isPreset) override;
    std::int32_t setChunk(void* data, std::int32_t byteSize, bool isPreset) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    std::int32_t getVendorVersion() override;
    std::int32_t canDo(const char* text) override;
    std::int32_t getPlugCategory() override;

    // The engine, for the tests' read-only view of its state.
    const Engine& engineState() const { return engine; }

private:
    // The six values as one processing call reads them, each loaded whole.
    Parameters readParameters() const;
    // The stored parameter of an index, or null outside 0-5.
    std::atomic<float>* parameterSlot(std::int32_t index);

    char programName[vst::programNameLimit + 1];
    // The stored parameters, indexed like parameterInfo; written by the host's
    // control thread while the audio thread reads them.
    std::atomic<float> parameterValues[parameterCount];
    std::unique_ptr<unsigned char[]> chunkBuffer;  // the last state handed out
    Engine engine;  // ends with the two dither states
};

}  // namespace quorvane
