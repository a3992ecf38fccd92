// What --help prints: every option, the exit statuses; and what --version prints.
#pragma once

#include <string>

namespace render {

std::string usageText();
// The tool, the product and its version, the licence, as GNU tools answer.
std::string versionText();

}  // namespace render
