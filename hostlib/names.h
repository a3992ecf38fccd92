// How names are compared: a parameter's as the plug-in gives it and as a user
// types it, and the names a user types for presets, types and extensions.
#pragma once

#include <string>

namespace vsthost {

// Without the white space at either end: a plug-in may pad its names, a user
// may type "Regen = 0.5".
std::string trimmed(const std::string& text);
// Every ASCII letter in lower case; other bytes as they are.
std::string lowercase(std::string text);
// The same letters, without regard to case.
bool sameIgnoringCase(const std::string& a, const std::string& b);

}  // namespace vsthost
