// The terminal test and width, through the system's own calls.
#include "base/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace render {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
    struct winsize size;
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace render
