// The terminal test and width, through the system's own calls, and the status line.
#include "base/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace render {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
    struct winsize size;
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void StatusLine::draw(const char* text) {
    int width = static_cast<int>(std::strlen(text));
    const int columns = terminalColumns(stderr);
    // At 80 columns at most 79 characters stay; an unknown width, 0, leaves the text uncut.
    if (columns > 1) width = std::min(width, columns - 1);
    // The precision cuts the text to width, the field pads it over the previous draw: 10
    // characters after 14 get 4 spaces.
    std::fprintf(stderr, "\r%-*.*s", std::max(width, drawnWidth), width, text);
    std::fflush(stderr);
    // At least 1, so that even an empty text counts as drawn and clear() acts on it.
    drawnWidth = std::max(width, 1);
}

void StatusLine::clear() {
    if (drawnWidth == 0) return;
    std::fprintf(stderr, "\r%*s\r", drawnWidth, "");
    std::fflush(stderr);
    drawnWidth = 0;
}

}  // namespace render
