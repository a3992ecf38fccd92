// A host callback that notes every request the plug-in makes of the host, then
// answers as the host library does: for the tests that ask what a plug-in
// requested, kept out of the host library that renders use.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin_host.h"

namespace testhost {

// The host opcodes the plug-in sent through requestRecordingHost, in order.
inline std::vector<std::int32_t>& hostRequests() {
    static std::vector<std::int32_t> requests;
    return requests;
}

inline std::intptr_t VSTHOST_CALL requestRecordingHost(vsthost::Effect* effect,
                                                       std::int32_t opcode, std::int32_t index,
                                                       std::intptr_t value, void* ptr, float opt) {
    hostRequests().push_back(opcode);
    return vsthost::hostCallback(effect, opcode, index, value, ptr, opt);
}

}  // namespace testhost
