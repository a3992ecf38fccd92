// The two classes the factory makes, as hosts list them: IDs in this
// platform's byte order, categories, names and the texts of the class infos.
#pragma once

#include "product/identity.h"
#include "vst3/vst3_abi.h"

namespace quorvane::vst3 {

constexpr ::vst3::Uid uidOf(const ClassId& id) {
    return ::vst3::makeUid(id.words[0], id.words[1], id.words[2], id.words[3]);
}

constexpr ::vst3::Uid processorUid = uidOf(vst3ProcessorId);
constexpr ::vst3::Uid controllerUid = uidOf(vst3ControllerId);

// The interface version the definitions here follow, as hosts read it.
constexpr const char* sdkVersion = "VST 3.7.13";

struct ClassDescription {
    const ::vst3::Uid& uid;
    const char* category;
    const char* name;
    const char* subCategories;  // '|'-separated
};

// Index 0 the processor, index 1 its controller.
constexpr ClassDescription classes[] = {
    {processorUid, "Audio Module Class", productName, "Fx|Reverb"},
    {controllerUid, "Component Controller Class", "Quorvane Controller", ""},
};
constexpr int classCount = sizeof classes / sizeof classes[0];

}  // namespace quorvane::vst3
