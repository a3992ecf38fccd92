// Writes the LV2 bundle's description, manifest.ttl and quorvane.ttl, from the
// port and parameter tables the plug-in itself is built from, so that what a
// host reads about the plug-in cannot drift from what it runs.
//   quorvane-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME MINOR MICRO
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>

#include "lv2/ports.h"

namespace {

using namespace quorvane;
using namespace quorvane::lv2;

const char* const prefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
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

std::string manifest(const std::string& binary) {
    return std::string(prefixes) + "<" + pluginUri + ">\n" +
           "    a lv2:Plugin ;\n"
           "    lv2:binary <" + binary + "> ;\n"
           "    rdfs:seeAlso <quorvane.ttl> .\n";
}

std::string description(const std::string& minor, const std::string& micro) {
    std::string t = std::string(prefixes) + "<" + pluginUri + ">\n" +
                    "    a lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
                    "    doap:name " + quoted(pluginName) + " ;\n"
                    "    doap:license <https://opensource.org/licenses/MIT> ;\n"
                    "    doap:maintainer [ foaf:name " + quoted(vendorName) + " ] ;\n"
                    "    lv2:minorVersion " + minor + " ;\n"
                    "    lv2:microVersion " + micro + " ;\n"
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
    if (argc != 5) {
        std::cerr << "usage: quorvane-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME MINOR MICRO\n";
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = writeFile(folder + "/manifest.ttl", manifest(argv[2])) &&
                         writeFile(folder + "/quorvane.ttl", description(argv[3], argv[4]));
    return written ? 0 : 1;
}
