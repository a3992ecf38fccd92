// What the plug-in tells the host about itself: parameter names, labels and
// displays, its names and version, the capability answers and the program name.
#include <cstring>

#include "product/identity.h"
#include "product/texts.h"
#include "vst2/plugin.h"

namespace quorvane {

// Answers the host's text queries by copying product and parameter texts into buffers the host
// supplies, passing the interface's limit for that kind of text with each copy. Only the parameter
// display and the program name draw on the instance's state. An index that is no parameter leaves
// the host's buffer untouched.
void Quorvane::getParameterName(std::int32_t index, char* text) {
    if (!isParameter(index)) return;
    vst::copyText(text, parameterInfo[index].name, vst::paramTextLimit);
}

void Quorvane::getParameterLabel(std::int32_t index, char* text) {
    if (!isParameter(index)) return;
    vst::copyText(text, parameterInfo[index].label, vst::paramTextLimit);
}

void Quorvane::getParameterDisplay(std::int32_t index, char* text) {
    if (!isParameter(index)) return;
    // The text is made from the value alone, without the index, so equal values read the same for
    // every parameter.
    displayText(getParameter(index), text, vst::paramTextLimit);
}

bool Quorvane::getEffectName(char* name) {
    vst::copyText(name, productName, vst::nameTextLimit);
    return true;
}

bool Quorvane::getVendorString(char* text) {
    vst::copyText(text, vendorName, vst::nameTextLimit);
    return true;
}

bool Quorvane::getProductString(char* text) {
    vst::copyText(text, productString, vst::nameTextLimit);
    return true;
}

std::int32_t Quorvane::getVendorVersion() { return versionNumber; }

std::int32_t Quorvane::getPlugCategory() { return vst::categoryEffect; }

// Exact, case-sensitive; no "don't know".
std::int32_t Quorvane::canDo(const char* text) {
    for (const char* answer : canDoAnswers) {
        if (std::strcmp(text, answer) == 0) return 1;
    }
    // "x2in2out" returns 1 above; "X2in2out" matches nothing and ends here.
    return -1;
}

void Quorvane::setProgramName(const char* name) {
    // The limit leaves out the terminator: programName has 25 bytes for 24 characters.
    vst::copyText(programName, name, vst::programNameLimit);
}

void Quorvane::getProgramName(char* name) {
    vst::copyText(name, programName, vst::programNameLimit);
}

}  // namespace quorvane
