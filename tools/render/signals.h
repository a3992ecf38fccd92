// The signals that stop a render, and the temporary files they must not leave
// behind: a POSIX system's (Linux), as the tool is.
#pragma once

#include <filesystem>
#include <string>

namespace render {

// Ctrl-C and the requests to terminate, hang up (the terminal closed) or quit
// stop the render at the next block, so its temporary files are removed rather
// than left behind; a second request ends the program at once, for a plug-in
// that never returns. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), most
// likely in a hosted plug-in, removes them too and ends by the same signal.
// A plug-in that calls exit() during the render leaves no temporary either,
// and the program's status is 1.
// With `restartCalls` false, a request also breaks off a wait under way (a
// batch's wait for its children), so that it is acted on at once.
void watchSignals(bool restartCalls = true);
bool interruptRequested();

// The temporary files a signal must remove, by their folder (held open) and
// their name in it, kept where a signal handler can reach them without
// allocating. A slot, or -1 when the name does not fit.
int rememberTemporary(int folder, const std::string& name);
void forgetTemporary(int slot);
// The scratch folder of a response rendered only to be measured, and the file
// in it: a signal removes them too, after the temporaries.
void rememberScratch(const std::filesystem::path& folder, const std::filesystem::path& file);
void forgetScratch();
// A staged file is in place: a stop from now on no longer says nothing was written.
void noteCommitted();

}  // namespace render
