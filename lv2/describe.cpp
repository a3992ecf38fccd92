// Writes the LV2 bundle's description, manifest.ttl, quorvane.ttl and
// presets.ttl, from the port, parameter and factory preset tables the plug-in
// and the renderer are built from, so that what a host reads about the plug-in
// cannot drift from what it runs.
//   quorvane-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME
#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>

#include "lv2/ports.h"
#include "product/factory_presets.h"

namespace {

using namespace quorvane;
using namespace quorvane::lv2;

const char* const prefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";

// A value as the shortest decimal that reads back as the same float; always with
// a point, so that Turtle reads a decimal, not an integer.
std::string decimal(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string s(text, end);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') s += '\\';
        s += *c;
    }
    return s + "\"";
}

// A preset's URI, from its name: lowercase letters and digits, every other run
// of characters one hyphen ("Long-Predelay Vocal" is ...:preset:long-predelay-vocal).
// Hosts store it in their sessions, as they do the plug-in's.
std::string presetUri(const FactoryPreset& preset) {
    std::string slug;
    bool gap = false;
    for (const char* c = preset.name; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (std::isalnum(u)) {
            if (gap && !slug.empty()) slug += '-';
            slug += static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    return std::string(pluginUri) + ":preset:" + slug;
}

// What a host reads first: the plug-in, and each preset by its URI alone, so
// that a host lists the presets without reading presets.ttl until one is chosen.
std::string manifest(const std::string& binary) {
    std::string t = std::string(prefixes) + "<" + pluginUri + ">\n" +
                    "    a lv2:Plugin ;\n"
                    "    lv2:binary <" + binary + "> ;\n"
                    "    rdfs:seeAlso <quorvane.ttl> .\n";
    for (const FactoryPreset& preset : factoryPresets) {
        t += "\n<" + presetUri(preset) + ">\n" +
             "    a pset:Preset ;\n"
             "    lv2:appliesTo <" + pluginUri + "> ;\n"
             "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t;
}

// Each preset sets every control port, by its symbol.
std::string presets() {
    std::string t = prefixes;
    for (const FactoryPreset& preset : factoryPresets) {
        t += "<" + presetUri(preset) + ">\n" +
             "    a pset:Preset ;\n"
             "    lv2:appliesTo <" + pluginUri + "> ;\n"
             "    rdfs:label " + quoted(preset.name) + " ;\n" +
             "    rdfs:comment " + quoted(preset.sound) + " ;\n" +
             "    lv2:port ";
        for (int i = 0; i < parameterCount; ++i) {
            t += std::string(i ? " , " : "") + "[\n" +
                 "        lv2:symbol " + quoted(parameterInfo[i].symbol) + " ;\n" +
                 "        pset:value " + decimal(preset.values[i]) + "\n    ]";
        }
        t += " .\n\n";
    }
    return t;
}

std::string description() {
    std::string t = std::string(prefixes) + "<" + pluginUri + ">\n" +
                    "    a lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
                    "    doap:name " + quoted(productName) + " ;\n"
                    "    doap:license <https://opensource.org/licenses/MIT> ;\n"
                    "    doap:maintainer [ foaf:name " + quoted(vendorName) + " ] ;\n"
                    "    lv2:minorVersion " + std::to_string(minorVersion) + " ;\n"
                    "    lv2:microVersion " + std::to_string(microVersion) + " ;\n"
                    "    lv2:optionalFeature lv2:hardRTCapable ;\n"
                    "    lv2:port ";
    std::uint32_t index = 0;
    for (const AudioPortInfo& port : audioPortInfo) {
        t += std::string(index ? " , " : "") + "[\n" +
             "        a lv2:AudioPort , " + (port.output ? "lv2:OutputPort" : "lv2:InputPort") +
             " ;\n        lv2:index " + std::to_string(index) + " ;\n" +
             "        lv2:symbol " + quoted(port.symbol) + " ;\n" +
             "        lv2:name " + quoted(port.name) + "\n    ]";
        ++index;
    }
    for (const ParameterInfo& parameter : parameterInfo) {
        t += std::string(" , [\n") +
             "        a lv2:ControlPort , lv2:InputPort ;\n"
             "        lv2:index " + std::to_string(index) + " ;\n" +
             "        lv2:symbol " + quoted(parameter.symbol) + " ;\n" +
             "        lv2:name " + quoted(parameter.name) + " ;\n" +
             "        rdfs:comment " + quoted(parameter.description) + " ;\n" +
             "        lv2:default " + decimal(parameter.defaultValue) + " ;\n" +
             "        lv2:minimum 0.0 ;\n"
             "        lv2:maximum 1.0\n    ]";
        ++index;
    }
    return t + " .\n";
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) std::cerr << "quorvane-lv2-describe: cannot write " << path << "\n";
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quorvane-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME\n";
        return 2;
    }
    // Two names that differ only in case or punctuation would make one URI, and
    // a host would take them for one preset.
    for (const FactoryPreset& a : factoryPresets) {
        for (const FactoryPreset& b : factoryPresets) {
            if (&a != &b && presetUri(a) == presetUri(b)) {
                std::cerr << "quorvane-lv2-describe: the presets " << quoted(a.name) << " and "
                          << quoted(b.name) << " have one URI, " << presetUri(a) << "\n";
                return 1;
            }
        }
    }
    const std::string folder = argv[1];
    const bool written = writeFile(folder + "/manifest.ttl", manifest(argv[2])) &&
                         writeFile(folder + "/quorvane.ttl", description()) &&
                         writeFile(folder + "/presets.ttl", presets());
    return written ? 0 : 1;
}
