// Whether a stream is a terminal, and how wide it is.
#pragma once

#include <cstdio>

namespace render {

bool isTerminal(std::FILE* stream);

// The columns of the terminal `stream` writes to, or 0 when the system cannot say.
int terminalColumns(std::FILE* stream);

}  // namespace render
