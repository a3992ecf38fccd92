// The edit controller: the six parameters as hosts list, show, automate and
// type them, kept in line with the processor's state.
#pragma once

#include "product/parameters.h"
#include "vst3/unknown.h"

namespace quorvane::vst3 {

class Controller final : public IEditController {
public:
    Controller();

    tresult QUORVANE_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 QUORVANE_VST3_CALL addRef() override;
    uint32 QUORVANE_VST3_CALL release() override;

    tresult QUORVANE_VST3_CALL initialize(FUnknown* context) override;
    tresult QUORVANE_VST3_CALL terminate() override;

    tresult QUORVANE_VST3_CALL setComponentState(IBStream* state) override;
    tresult QUORVANE_VST3_CALL setState(IBStream* state) override;
    tresult QUORVANE_VST3_CALL getState(IBStream* state) override;
    int32 QUORVANE_VST3_CALL getParameterCount() override;
    tresult QUORVANE_VST3_CALL getParameterInfo(int32 index, ::vst3::ParameterInfo& info) override;
    tresult QUORVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) override;
    tresult QUORVANE_VST3_CALL getParamValueByString(ParamID id, TChar* string,
                                                     ParamValue& valueNormalized) override;
    ParamValue QUORVANE_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue QUORVANE_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue QUORVANE_VST3_CALL getParamNormalized(ParamID id) override;
    tresult QUORVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult QUORVANE_VST3_CALL setComponentHandler(IComponentHandler* handler) override;
    IPlugView* QUORVANE_VST3_CALL createView(FIDString name) override;

private:
    ~Controller();
    void holdHandler(IComponentHandler* next);

    ReferenceCount references;
    // The normalized values as the host set them; every call is on the main thread.
    ParamValue values[parameterCount];
    IComponentHandler* handler = nullptr;  // counted while held
};

}  // namespace quorvane::vst3
