// A processing call cut where a host's parameter changes fall: the engine runs
// each piece between two change offsets with the values set before it, so a
// call with changes at o1 < o2 sounds exactly like three calls [0, o1),
// [o1, o2) and [o2, n) with the values set between them.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/engine.h"
#include "product/engine_parameters.h"

namespace quorvane {

constexpr std::int32_t noMoreChanges = std::numeric_limits<std::int32_t>::max();

// Changes is what a format makes of its host's events: a callable
// `std::int32_t applyUpTo(std::int32_t frame)` that sets, in the host's order,
// every change not yet applied whose offset is at most frame, and returns the
// offset of the next one after frame (noMoreChanges when there is none).
//
// Offsets only cut the call; the values do not matter, so a change that repeats
// the current value still cuts. No piece is empty: a call of 0 frames changes
// the sound (the first call after a start ramps the clock over its frames), so
// changes at offset 0 apply before the first frame and a call of no frames only
// stores its values. Changes at or past the call's end apply after its last frame.
template <typename Sample, typename Changes>
void processWithChanges(Engine& engine, ParameterValues& values, const Sample* const* inputs,
                        Sample* const* outputs, std::int32_t frames, float sampleRate,
                        Changes&& changes) {
    std::int32_t start = 0;
    std::int32_t next = changes.applyUpTo(0);
    while (start < frames) {
        std::int32_t end = next < frames ? next : frames;
        if (end <= start) end = frames;  // a source out of order cuts no further
        const Sample* in[2] = {inputs[0] + start, inputs[1] + start};
        Sample* out[2] = {outputs[0] + start, outputs[1] + start};
        engine.process(in, out, end - start, values.read(), sampleRate);
        start = end;
        next = changes.applyUpTo(start);
    }
    changes.applyUpTo(noMoreChanges);
}

}  // namespace quorvane
