// One function per mode of the command line (options.h names them), and the
// dispatch from a parsed command line to its mode.
#pragma once

#include <functional>

#include "cli/options.h"

namespace render {

// Runs the mode the options name; the program's exit status. Throws
// UsageError or Failure, which main() reports.
int runMode(const Options& options);

// Runs `body`, reporting what it throws as the program does: one line on
// standard error, and the exit status (2 for a command line it cannot take,
// 1 for any other failure).
int reportingFailures(const std::function<int()>& body);

}  // namespace render
