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

// A 128-bit class identifier as its four 32-bit words, most significant first;
// a format writes the words in its own platform's byte order.
struct ClassId {
    std::uint32_t words[4];
};
// The VST3 audio processor's class ID and its edit controller's.
constexpr ClassId vst3ProcessorId{{0x19261807u, 0x608C4B30u, 0x8DFB28D9u, 0x66156A3Cu}};
constexpr ClassId vst3ControllerId{{0x9CE01402u, 0xC3FF4A3Du, 0x91D403ECu, 0xD3AD401Cu}};

}  // namespace quorvane
