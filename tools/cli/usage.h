// What --help prints: every option, the exit statuses.
#pragma once

#include <string>

namespace render {

std::string usageText();

}  // namespace render
