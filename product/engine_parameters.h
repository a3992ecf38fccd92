// Where each parameter of the table lands in the engine: the one map from an
// index to the field of a processing call's parameters, and the values every
// format stores between calls.
#pragma once

#include <atomic>

#include "engine/engine.h"
#include "product/parameters.h"

namespace quorvane {

// Indexed like parameterInfo.
constexpr float Parameters::*parameterField[parameterCount] = {
    &Parameters::regen,   &Parameters::derez,   &Parameters::filter,
    &Parameters::earlyRF, &Parameters::predlay, &Parameters::dryWet,
};

constexpr bool defaultsAgree() {
    for (int i = 0; i < parameterCount; ++i) {
        if (defaultParameters.*parameterField[i] != parameterInfo[i].defaultValue) return false;
    }
    return true;
}
static_assert(defaultsAgree(), "the table's defaults are the engine's");

// The values of one processing call, from values indexed by parameter.
constexpr Parameters parametersFrom(const float (&values)[parameterCount]) {
    Parameters p{};
    for (int i = 0; i < parameterCount; ++i) p.*parameterField[i] = values[i];
    return p;
}

// The audio thread reads the parameters while the host writes them: no locks.
static_assert(std::atomic<float>::is_always_lock_free, "parameters must be lock-free");

// The six stored values of an instance, written by a host's control thread
// while the audio thread reads them. Values are stored as sent; the engine
// makes them usable.
class ParameterValues {
public:
    ParameterValues() { resetToDefaults(); }

    void resetToDefaults() {
        for (int i = 0; i < parameterCount; ++i) set(i, parameterInfo[i].defaultValue);
    }
    // Outside 0-5, set does nothing and get gives 0.
    void set(long long index, float value) {
        if (isParameter(index)) values[index].store(value, std::memory_order_relaxed);
    }
    float get(long long index) const {
        return isParameter(index) ? values[index].load(std::memory_order_relaxed) : 0.0f;
    }
    // The six values as one processing call reads them, each loaded whole, in
    // index order.
    Parameters read() const {
        Parameters p{};
        for (int i = 0; i < parameterCount; ++i)
            p.*parameterField[i] = values[i].load(std::memory_order_relaxed);
        return p;
    }

private:
    std::atomic<float> values[parameterCount];
};

}  // namespace quorvane
