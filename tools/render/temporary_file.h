// Files written under a temporary name beside their target, and the writes
// that fill them: what becomes the output by a rename; and the scratch file
// a response is rendered into only to be measured.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace render {

// A new, empty file in the folder of `target`, opened for writing and named
// after it, that no other file shares a name with. Throws Failure.
struct TemporaryFile {
    int descriptor = -1;
    std::filesystem::path path;
};
TemporaryFile createTemporaryBeside(const std::filesystem::path& target);

// Before the rename: gives the finished file the permissions the target has, or
// those a newly created file would get, and puts its bytes on disk. Throws Failure.
// Throws Failure, naming the file `name` (the user's name for the target).
void finishTemporary(const TemporaryFile& file, const std::filesystem::path& target,
                     const std::string& name);
void closeDescriptor(int descriptor);
// Starts putting what has been written so far on disk, without waiting for it:
// the sync before the rename then has little left to wait for.
void startWriteback(int descriptor);
// Writes all the bytes. Throws Failure, naming `name`.
void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name);

// A response rendered only to be measured: a file in a folder of its own in
// the system's temporary folder, both removed when this goes.
class ScratchResponse {
public:
    ScratchResponse();  // throws Failure
    ~ScratchResponse();
    ScratchResponse(const ScratchResponse&) = delete;
    ScratchResponse& operator=(const ScratchResponse&) = delete;
    std::filesystem::path file() const { return folder / "impulse.wav"; }

private:
    std::filesystem::path folder;
};

}  // namespace render
