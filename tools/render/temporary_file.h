// Files written under a temporary name beside their target, and the writes
// that fill them: what becomes the output by a rename; and the scratch folder
// a response is rendered into only to be measured.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace render {

// A new, empty file in the folder of `target`, opened for writing and named
// after it, that no other file shares a name with. The folder is held open and
// the file is reached by its name in it: should the user move or rename the
// folder meanwhile, the file is still finished, renamed or removed there.
struct TemporaryFile {
    int folder = -1;      // the folder, held open (not for reading its entries)
    int descriptor = -1;  // the file, open for writing
    std::string name;     // the file's name in `folder`
    std::filesystem::path path;  // the file as it was reached when made, to read it back
};
TemporaryFile createTemporaryBeside(const std::filesystem::path& target);  // throws Failure

// Before the rename: gives the finished file the permissions the target (named
// `targetName` in the same folder) has, or those a newly created file would
// get, puts its bytes on disk and closes it. Throws Failure, naming the file
// `name` (the user's name for the target).
void finishTemporary(TemporaryFile& file, const std::string& targetName, const std::string& name);
// Renames the finished file onto `targetName` in its folder. Throws Failure, naming `name`.
void renameTemporary(const TemporaryFile& file, const std::string& targetName,
                     const std::string& name);
// Removes the file by its name in its folder, closing it first if it is open;
// the folder stays held until its owner closes it.
void removeTemporary(TemporaryFile& file);
void closeDescriptor(int descriptor);
// Starts putting what has been written so far on disk, without waiting for it:
// the sync before the rename then has little left to wait for.
void startWriteback(int descriptor);
// Writes all the bytes. Throws Failure, naming `name`.
void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name);

// A response rendered only to be measured: a file in a folder of its own in
// the system's temporary folder, both removed when this goes, and by a signal
// that stops the program at once.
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
