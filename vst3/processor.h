// The audio processor: one stereo input and one stereo output bus, the six
// parameters as the host's timed changes set them, the state, and the engine.
#pragma once

#include <atomic>

#include "engine/engine.h"
#include "product/engine_parameters.h"
#include "vst3/unknown.h"

namespace quorvane::vst3 {

class Processor final : public IComponent, public IAudioProcessor {
public:
    // Made in zero-filled memory, as the engine's restart needs; null when
    // there is no memory. The caller owns the one reference it comes with.
    static Processor* create();

    tresult QUORVANE_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 QUORVANE_VST3_CALL addRef() override;
    uint32 QUORVANE_VST3_CALL release() override;

    tresult QUORVANE_VST3_CALL initialize(FUnknown* context) override;
    tresult QUORVANE_VST3_CALL terminate() override;

    tresult QUORVANE_VST3_CALL getControllerClassId(TUID classId) override;
    tresult QUORVANE_VST3_CALL setIoMode(IoMode mode) override;
    int32 QUORVANE_VST3_CALL getBusCount(MediaType type, BusDirection direction) override;
    tresult QUORVANE_VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32 index,
                                          BusInfo& bus) override;
    tresult QUORVANE_VST3_CALL getRoutingInfo(RoutingInfo& in, RoutingInfo& out) override;
    tresult QUORVANE_VST3_CALL activateBus(MediaType type, BusDirection direction, int32 index,
                                           TBool state) override;
    tresult QUORVANE_VST3_CALL setActive(TBool state) override;
    tresult QUORVANE_VST3_CALL setState(IBStream* state) override;
    tresult QUORVANE_VST3_CALL getState(IBStream* state) override;

    tresult QUORVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 inputCount,
                                                  SpeakerArrangement* outputs,
                                                  int32 outputCount) override;
    tresult QUORVANE_VST3_CALL getBusArrangement(BusDirection direction, int32 index,
                                                 SpeakerArrangement& arrangement) override;
    tresult QUORVANE_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 QUORVANE_VST3_CALL getLatencySamples() override;
    tresult QUORVANE_VST3_CALL setupProcessing(ProcessSetup& setup) override;
    tresult QUORVANE_VST3_CALL setProcessing(TBool state) override;
    tresult QUORVANE_VST3_CALL process(ProcessData& data) override;
    uint32 QUORVANE_VST3_CALL getTailSamples() override;

private:
    Processor();

    Engine engine;  // first: the most aligned member
    ReferenceCount references;
    // Written by process and by setState, which hosts may call while process
    // runs on another thread; read by both and by getState.
    ParameterValues parameters;
    // Set while inactive, read by process: hosts never call both at once.
    double sampleRate = 44100.0;
    int32 sampleSize = kSample32;
    bool activatedBefore = false;
};

}  // namespace quorvane::vst3
