// The effect base a plug-in derives from: it owns the record handed to the host,
// keeps the sample rate and block size, and turns host requests into virtual calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "product/texts.h"
#include "vst2/vst_abi.h"

namespace vst {

class AudioEffect {
public:
    AudioEffect(HostCallback host, std::int32_t numPrograms, std::int32_t numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &effect; }
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    std::int32_t getBlockSize() const { return blockSize; }

    // Called by the host through the record, in the order of the virtual slots.
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t frames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, std::int32_t frames);
    virtual void setParameter(std::int32_t index, float value);
    virtual float getParameter(std::int32_t index);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(std::int32_t frames) { blockSize = frames; }

    virtual void setProgramName(const char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(std::int32_t index, char* text);
    virtual void getParameterDisplay(std::int32_t index, char* text);
    virtual void getParameterName(std::int32_t index, char* text);
    virtual std::int32_t getChunk(void** data, bool isPreset);
    virtual std::int32_t setChunk(void* data, std::int32_t byteSize, bool isPreset);

    // The host's request handler; also what the record's dispatcher entry calls.
    virtual std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                     void* ptr, float opt);

protected:
    void setNumInputs(std::int32_t count) { effect.numInputs = count; }
    void setNumOutputs(std::int32_t count) { effect.numOutputs = count; }
    void setUniqueID(std::int32_t id) { effect.uniqueID = id; }
    void canProcessReplacing(bool state) { setFlag(flags::canReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(flags::canDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(flags::programChunks, state); }

    HostCallback hostCallback;

private:
    void setFlag(std::int32_t flag, bool state);

    AEffect effect;
    // Set by the host's control thread, read at the start of every processing call.
    std::atomic<float> sampleRate{44100.0f};
    std::int32_t blockSize = 1024;
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    void resume() override;

    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual std::int32_t getVendorVersion() { return 0; }
    virtual std::int32_t canDo(const char*) { return 0; }
    virtual std::int32_t getPlugCategory() { return 0; }
    virtual std::int32_t getVstVersion() { return interfaceVersion; }

    std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                             void* ptr, float opt) override;
};

// Made by the plug-in: a new, constructed instance, or null when none can be had.
AudioEffect* createEffectInstance(HostCallback host);

// The product's bounded copy into a host buffer.
using quorvane::copyText;

}  // namespace vst
