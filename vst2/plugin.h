// The Quorvane plug-in as a VST 2.4 effect: the product's parameters, texts and
// state on top of the effect base, with the reverb engine as its processing core.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "product/engine_parameters.h"
#include "vst2/effect_base.h"

namespace quorvane {

// The capabilities the plug-in answers yes to; every other text gets no.
constexpr const char* canDoAnswers[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};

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
    char programName[vst::programNameLimit + 1];
    ParameterValues parameters;
    std::unique_ptr<unsigned char[]> chunkBuffer;  // the last state handed out
    Engine engine;  // ends with the two dither states
};

}  // namespace quorvane
