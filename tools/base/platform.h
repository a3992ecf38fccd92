// The few things the render tool needs from the operating system, a POSIX one
// (Linux): the tool is not built for Windows, where only the plug-in ships.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace render {

// The running program's own file, or an empty path when the system cannot say.
std::filesystem::path executablePath();

// Where the tool looks for a file that comes with it (the plug-in, the drawing
// module), in order: beside the running program, where this build made it,
// in the folder `cmake --install` puts it in (absolute, or from the running
// program's folder, for a folder that moves with the install prefix), and in
// that folder under the prefix the build was configured for, which is found
// even where the program cannot learn its own folder (no /proc, as in a bare
// chroot). Each place once.
std::vector<std::filesystem::path> placesOfOwnFile(const std::string& fileName,
                                                   const std::filesystem::path& built,
                                                   const std::filesystem::path& installFolder,
                                                   const std::filesystem::path& configuredFolder);
// The first of `places` that holds a file, or an empty path when none does;
// `looked` then lists them all, for the message.
std::filesystem::path firstFileAmong(const std::vector<std::filesystem::path>& places,
                                     std::string& looked);

bool isTerminal(std::FILE* stream);

// A new, empty file in the folder of `target`, opened for writing and named
// after it, that no other file shares a name with. Throws Failure.
struct TemporaryFile {
    int descriptor = -1;
    std::filesystem::path path;
};
TemporaryFile createTemporaryBeside(const std::filesystem::path& target);

// Before the rename: gives the finished file the permissions the target has, or
// those a newly created file would get, and puts its bytes on disk. Throws Failure.
void finishTemporary(const TemporaryFile& file, const std::filesystem::path& target);
void closeDescriptor(int descriptor);
// Starts putting what has been written so far on disk, without waiting for it:
// the sync before the rename then has little left to wait for.
void startWriteback(int descriptor);
// Writes all the bytes. Throws Failure, naming `name`.
void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name);

// The columns of the terminal `stream` writes to, or 0 when the system cannot say.
int terminalColumns(std::FILE* stream);

// Ctrl-C and the requests to terminate, hang up (the terminal closed) or quit
// stop the render at the next block, so its temporary files are removed rather
// than left behind; a second request ends the program at once, for a plug-in
// that never returns. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), most
// likely in a hosted plug-in, removes them too and ends by the same signal.
void watchSignals();
bool interruptRequested();

// The temporary files a signal must remove, by name, kept where a signal handler
// can reach them without allocating. A slot, or -1 when the name does not fit.
int rememberTemporary(const std::filesystem::path& path);
void forgetTemporary(int slot);

}  // namespace render
