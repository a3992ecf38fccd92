// Who Quorvane is to every host and tool: its names and version, and the
// identifiers each plug-in format stores in sessions and preset files. Stable
// for good: a changed identifier is another plug-in to a host that saved the old.
#pragma once

#include <cstdint>

#include "product/version.h"

namespace quorvane {

constexpr const char* productName = "Quorvane";
constexpr const char* vendorName = "tallowmere";
// The vendor and the product together, as hosts list a plug-in's product.
constexpr const char* productString = "tallowmere Quorvane";
// The version as a number: 1000 for 1.0.0.
constexpr std::int32_t versionNumber = versionMajor * 1000 + versionMinor * 100 + versionPatch * 10;

// 'qvrn': the VST 2.4 unique ID, how a host tells the plug-in from every other.
constexpr std::int32_t uniqueId = ('q' << 24) | ('v' << 16) | ('r' << 8) | 'n';
// The LV2 plug-in's URI; its presets are named below it.
constexpr const char* lv2Uri = "urn:tallowmere:quorvane";
// The CLAP plug-in's id, in reverse-domain form.
constexpr const char* clapId = "com.tallowmere.quorvane";

}  // namespace quorvane
