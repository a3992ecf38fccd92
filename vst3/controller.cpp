// The edit controller: parameter infos, the value texts the VST 2.4 plug-in
// shows, the values a user types, and the sync from the processor's state.
#include "vst3/controller.h"

#include <cmath>

#include "product/texts.h"
#include "vst3/state.h"
#include "vst3/texts.h"

namespace quorvane::vst3 {
namespace {

constexpr int stringUnits = 128;  // String128, the terminator included

}  // namespace

Controller::Controller() {
    for (int i = 0; i < parameterCount; ++i) values[i] = parameterInfo[i].defaultValue;
}

Controller::~Controller() { holdHandler(nullptr); }

tresult Controller::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const bool known = FUnknown::iid == iid || IPluginBase::iid == iid || IEditController::iid == iid;
    return handOut(known ? this : nullptr, obj);
}

uint32 Controller::addRef() { return references.add(); }

uint32 Controller::release() {
    const uint32 left = references.drop();
    if (left == 0) delete this;
    return left;
}

tresult Controller::initialize(FUnknown*) { return kResultOk; }

tresult Controller::terminate() {
    holdHandler(nullptr);
    return kResultOk;
}

// The values the processor's state holds. A NaN, which the processor plays as
// the parameter's default, is shown as that default: hosts cannot place a NaN
// on a slider or an automation lane.
tresult Controller::setComponentState(IBStream* state) {
    if (!state) return kInvalidArgument;
    float read[parameterCount];
    if (!readState(state, read)) return kResultFalse;
    for (int i = 0; i < parameterCount; ++i)
        values[i] = std::isnan(read[i]) ? parameterInfo[i].defaultValue : read[i];
    return kResultOk;
}

// Everything Quorvane keeps is in the processor's state; the controller adds nothing.
tresult Controller::setState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }
tresult Controller::getState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }

int32 Controller::getParameterCount() { return parameterCount; }

// Parameter IDs are the VST 2.4 indices: sessions and automation store them.
tresult Controller::getParameterInfo(int32 index, ::vst3::ParameterInfo& info) {
    if (!isParameter(index)) return kInvalidArgument;
    const auto& p = parameterInfo[index];
    info.id = static_cast<ParamID>(index);
    copyWide(info.title, p.name, stringUnits - 1);
    copyWide(info.shortTitle, p.name, stringUnits - 1);
    copyWide(info.units, p.label, stringUnits - 1);
    info.stepCount = 0;  // continuous
    info.defaultNormalizedValue = p.defaultValue;
    info.unitId = kRootUnitId;
    info.flags = kCanAutomate;
    return kResultOk;
}

tresult Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    if (!isParameter(id) || !string) return kInvalidArgument;
    char text[stringUnits];
    displayText(static_cast<float>(valueNormalized), text, stringUnits - 1);
    copyWide(string, text, stringUnits - 1);
    return kResultOk;
}

tresult Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (!isParameter(id) || !string) return kInvalidArgument;
    char text[stringUnits];
    if (!narrowText(string, stringUnits, text)) return kResultFalse;
    const auto value = valueFromText(text);
    if (!value) return kResultFalse;
    valueNormalized = *value;
    return kResultOk;
}

// Every parameter runs from 0 to 1: the plain value is the normalized one.
ParamValue Controller::normalizedParamToPlain(ParamID, ParamValue valueNormalized) {
    return valueNormalized;
}
ParamValue Controller::plainParamToNormalized(ParamID, ParamValue plainValue) { return plainValue; }

ParamValue Controller::getParamNormalized(ParamID id) { return isParameter(id) ? values[id] : 0.0; }

tresult Controller::setParamNormalized(ParamID id, ParamValue value) {
    if (!isParameter(id) || std::isnan(value)) return kInvalidArgument;
    values[id] = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    return kResultOk;
}

tresult Controller::setComponentHandler(IComponentHandler* next) {
    holdHandler(next);
    return kResultOk;
}

IPlugView* Controller::createView(FIDString) { return nullptr; }  // no editor: hosts show their own

void Controller::holdHandler(IComponentHandler* next) {
    if (next == handler) return;
    if (next) next->addRef();
    if (handler) handler->release();
    handler = next;
}

}  // namespace quorvane::vst3
