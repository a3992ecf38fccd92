// The plug-in's one factory: the vendor, the two classes, and their instances.
#pragma once

#include "vst3/vst3_abi.h"

namespace quorvane::vst3 {

// The factory object, one for the module's life; each call counts a reference.
::vst3::IPluginFactory* pluginFactory();

}  // namespace quorvane::vst3
