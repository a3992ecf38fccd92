// The few things the render tool needs from the operating system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace render {

// The running program's own file, or an empty path when the system cannot say.
std::filesystem::path executablePath();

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
// Writes all the bytes. Throws Failure, naming `name`.
void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name);

// Ctrl-C and termination requests stop the render at the next block, so its
// temporary files are removed rather than left behind.
void watchInterrupts();
bool interruptRequested();

}  // namespace render
