// What every object of the plug-in shares as a host holds it: a reference
// count touched from several threads, and the one way an interface is handed out.
#pragma once

#include <atomic>

#include "vst3/vst3_abi.h"

namespace quorvane::vst3 {

using namespace ::vst3;

// A new object comes with one reference, its creator's.
class ReferenceCount {
public:
    uint32 add() { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count left; the last release (0) frees the object.
    uint32 drop() { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<uint32> count{1};
};

// The answer to a queryInterface: the interface found, counted, or null.
inline tresult handOut(FUnknown* found, void** obj) {
    *obj = found;
    if (!found) return kNoInterface;
    found->addRef();
    return kResultOk;
}

}  // namespace quorvane::vst3
