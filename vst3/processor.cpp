// The audio processor: buses, activation, state, and the processing call cut
// at the offsets of the host's parameter changes.
#include "vst3/processor.h"

#include <cstring>
#include <new>

#include "product/dither_seed.h"
#include "product/timed_changes.h"
#include "vst3/classes.h"
#include "vst3/state.h"
#include "vst3/texts.h"

namespace quorvane::vst3 {
namespace {

// The host's parameter changes of one call, as processWithChanges takes them:
// each parameter's queue of points, in offset order, merged as they come.
class QueuedChanges {
public:
    QueuedChanges(IParameterChanges* changes, ParameterValues& values) : values(values) {
        const int32 count = changes ? changes->getParameterCount() : 0;
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* points = changes->getParameterData(i);
            if (!points) continue;
            const ParamID id = points->getParameterId();
            // A host sends one queue per parameter; a second one for the same
            // parameter, or one for no parameter of ours, is passed over.
            if (!isParameter(id) || taken[id]) continue;
            taken[id] = true;
            Queue& q = queues[queueCount++];
            q = {points, points->getPointCount(), 0, static_cast<int>(id), 0, 0.0};
            load(q);
        }
    }

    // Sets every point at or before frame, and returns the next point's offset.
    std::int32_t applyUpTo(std::int32_t frame) {
        std::int32_t next = noMoreChanges;
        for (int i = 0; i < queueCount; ++i) {
            Queue& q = queues[i];
            while (q.next < q.count && q.offset <= frame) {
                values.set(q.index, static_cast<float>(q.value));
                ++q.next;
                load(q);
            }
            if (q.next < q.count && q.offset < next) next = q.offset;
        }
        return next;
    }

private:
    struct Queue {
        IParamValueQueue* points;
        int32 count;
        int32 next;  // the first point not yet set
        int index;
        int32 offset;  // the next point's
        ParamValue value;
    };

    // Reads the next point; a point the queue cannot give is skipped.
    static void load(Queue& q) {
        while (q.next < q.count && q.points->getPoint(q.next, q.offset, q.value) != kResultOk) ++q.next;
    }

    ParameterValues& values;
    Queue queues[parameterCount];
    int queueCount = 0;
    bool taken[parameterCount] = {};
};

bool stereoBus(const AudioBusBuffers* buses, int32 count, int32 sampleSize) {
    if (count < 1 || !buses || buses[0].numChannels < 2) return false;
    if (sampleSize == kSample32) {
        float** c = buses[0].channelBuffers32;
        return c && c[0] && c[1];
    }
    double** c = buses[0].channelBuffers64;
    return c && c[0] && c[1];
}

}  // namespace

Processor::Processor() : engine{drawDitherSeed(), drawDitherSeed()} {}

Processor* Processor::create() {
    static_assert(alignof(Processor) > __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "made with the aligned operator new, released by delete");
    void* memory = ::operator new(sizeof(Processor), std::align_val_t{alignof(Processor)}, std::nothrow);
    if (!memory) return nullptr;
    // Zero-filled memory, then construction: the engine's starting state is
    // zero wherever it names no other value, as in every format.
    std::memset(memory, 0, sizeof(Processor));
    return new (memory) Processor();
}

tresult Processor::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    FUnknown* found = nullptr;
    if (FUnknown::iid == iid || IPluginBase::iid == iid || IComponent::iid == iid) {
        found = static_cast<IComponent*>(this);
    } else if (IAudioProcessor::iid == iid) {
        found = static_cast<IAudioProcessor*>(this);
    }
    return handOut(found, obj);
}

uint32 Processor::addRef() { return references.add(); }

uint32 Processor::release() {
    const uint32 left = references.drop();
    if (left == 0) delete this;
    return left;
}

tresult Processor::initialize(FUnknown*) { return kResultOk; }
tresult Processor::terminate() { return kResultOk; }

tresult Processor::getControllerClassId(TUID classId) {
    if (!classId) return kInvalidArgument;
    controllerUid.copyTo(classId);
    return kResultOk;
}

tresult Processor::setIoMode(IoMode) { return kNotImplemented; }

int32 Processor::getBusCount(MediaType type, BusDirection direction) {
    return type == kAudio && (direction == kInput || direction == kOutput) ? 1 : 0;
}

tresult Processor::getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) {
    if (type != kAudio || (direction != kInput && direction != kOutput) || index != 0)
        return kInvalidArgument;
    bus.mediaType = kAudio;
    bus.direction = direction;
    bus.channelCount = 2;
    copyWide(bus.name, direction == kInput ? "Stereo In" : "Stereo Out", 127);
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultOk;
}

tresult Processor::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Processor::activateBus(MediaType type, BusDirection direction, int32 index, TBool) {
    if (type != kAudio || (direction != kInput && direction != kOutput) || index != 0)
        return kInvalidArgument;
    return kResultOk;
}

// A host activates again when the audio it plays next does not follow what came
// before (a new rate, a new position): nothing of the old signal may ring into
// it. The dither states run on, so that the C library's sequence is drawn from
// only when a processor is made.
tresult Processor::setActive(TBool state) {
    if (state) {
        if (activatedBefore) engine.restart();
        activatedBefore = true;
    }
    return kResultOk;
}

tresult Processor::setState(IBStream* state) {
    float values[parameterCount];
    if (!state) return kInvalidArgument;
    if (!readState(state, values)) return kResultFalse;
    for (int i = 0; i < parameterCount; ++i) parameters.set(i, values[i]);
    return kResultOk;
}

tresult Processor::getState(IBStream* state) {
    if (!state) return kInvalidArgument;
    float values[parameterCount];
    for (int i = 0; i < parameterCount; ++i) values[i] = parameters.get(i);
    return writeState(state, values) ? kResultOk : kResultFalse;
}

tresult Processor::setBusArrangements(SpeakerArrangement* inputs, int32 inputCount,
                                      SpeakerArrangement* outputs, int32 outputCount) {
    const bool stereo = inputCount == 1 && outputCount == 1 && inputs && outputs &&
                        inputs[0] == kStereo && outputs[0] == kStereo;
    return stereo ? kResultTrue : kResultFalse;
}

tresult Processor::getBusArrangement(BusDirection direction, int32 index,
                                     SpeakerArrangement& arrangement) {
    if ((direction != kInput && direction != kOutput) || index != 0) return kInvalidArgument;
    arrangement = kStereo;
    return kResultOk;
}

tresult Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                             : kResultFalse;
}

uint32 Processor::getLatencySamples() { return 0; }

tresult Processor::setupProcessing(ProcessSetup& setup) {
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    sampleRate = setup.sampleRate;
    sampleSize = setup.symbolicSampleSize;
    return kResultOk;
}

tresult Processor::setProcessing(TBool) { return kResultOk; }

tresult Processor::process(ProcessData& data) {
    QueuedChanges changes(data.inputParameterChanges, parameters);
    const int32 frames = data.numSamples;
    const int32 size = data.symbolicSampleSize;
    const bool audio = frames > 0 && canProcessSampleSize(size) == kResultTrue &&
                       stereoBus(data.inputs, data.numInputs, size) &&
                       stereoBus(data.outputs, data.numOutputs, size);
    if (!audio) {
        // A call without audio (a host's flush) still hands over its values.
        changes.applyUpTo(noMoreChanges);
        return frames == 0 ? kResultOk : kInvalidArgument;
    }
    // The engine takes the rate as the float a VST 2.4 host hands over: the
    // same rate gives the same bits in every format.
    const float rate = static_cast<float>(sampleRate);
    data.outputs[0].silenceFlags = 0;  // a reverb's tail is not silence
    if (size == kSample64) {
        processWithChanges(engine, parameters, data.inputs[0].channelBuffers64,
                           data.outputs[0].channelBuffers64, frames, rate, changes);
    } else {
        processWithChanges(engine, parameters, data.inputs[0].channelBuffers32,
                           data.outputs[0].channelBuffers32, frames, rate, changes);
    }
    return kResultOk;
}

// A Regen near 1 sustains the reverb without end, so no count of samples
// covers its tail: hosts are told it never ends (as CLAP hosts are) rather
// than cut a sustained reverb off once the input falls silent.
uint32 Processor::getTailSamples() { return kInfiniteTail; }

}  // namespace quorvane::vst3
