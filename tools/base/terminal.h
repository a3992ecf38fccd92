// Whether a stream is a terminal, how wide it is, and the one status line
// the tool redraws in place on it (the progress bar, a batch's count).
#pragma once

#include <cstdio>

namespace render {

bool isTerminal(std::FILE* stream);

// The columns of the terminal `stream` writes to, or 0 when the system cannot say.
int terminalColumns(std::FILE* stream);

// A line on standard error, redrawn in place: short of the last column so
// that it never wraps, and padded over what the last one left.
class StatusLine {
public:
    void draw(const char* text);
    void clear();  // leaves the cursor at the start of an empty line, if one was drawn
    bool drawn() const { return drawnWidth > 0; }

private:
    int drawnWidth = 0;  // characters on the line; 0 when none are drawn
};

}  // namespace render
