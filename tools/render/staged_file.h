// A file written beside its target under a temporary name and renamed onto it
// only when complete, so a failed run never leaves a partial output behind; and
// the checks that keep a render from writing where it must not.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <utility>

#include "render/temporary_file.h"

namespace render {

// Where a file the user names is really written: the name itself or, through
// symlinks, the file they lead to, so that a link stays a link. Throws Failure,
// naming `role` ("OUTPUT", "--state-out"), for a folder, for a device, pipe or
// socket (directly or through a link), and for a link that leads to no file.
std::filesystem::path fileToWrite(const std::filesystem::path& named, const std::string& role);

// Whether two names reach one file: the same file where both exist (through
// links and hard links alike), the same resolved path where neither does yet.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

class StagedFile {
public:
    // Checks the name as fileToWrite() does and creates the temporary beside the
    // file it leads to. Throws Failure.
    StagedFile(std::filesystem::path named, const std::string& role);
    ~StagedFile();  // removes the temporary unless installed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int descriptor() const { return temporary.descriptor; }
    // The name as the user gave it, for messages.
    const std::filesystem::path& target() const { return namedPath; }
    // The temporary, to read back once finished and before it is in place.
    const std::filesystem::path& temporaryPath() const { return temporary.path; }

    // Gives the file its permissions and puts its bytes on disk; nothing more
    // is written to it. Done once; throws Failure.
    void finish();
    // Renames the finished temporary onto the target. Throws Failure.
    void install();
    // Both, for a file put in place on its own.
    void commit();

private:
    std::filesystem::path namedPath;
    std::filesystem::path filePath;  // namedPath with its links followed
    TemporaryFile temporary;
    int signalSlot = -1;  // where a signal handler finds the temporary's name
    bool finished = false;
    bool installed = false;
};

// Every file one run writes (OUTPUT, --state-out, --analyze-json, --plot),
// each staged and, once all are written, made durable and put in place
// together: a run that fails anywhere before replaces none of them. Renames of
// several files cannot be one atomic step: they come last, in a fixed order,
// the run's main file after the others, so that a new one in place says the
// others are in place too.
class StagedFiles {
public:
    enum class Rename { withTheOthers, last };
    // A file staged as StagedFile's constructor does. Throws Failure.
    StagedFile& stage(std::filesystem::path named, const std::string& role,
                      Rename order = Rename::withTheOthers);
    // Finishes every file, then, unless the run was asked to stop, renames
    // them in staging order, the last one last. Throws Failure: for a request
    // to stop, with none in place, and for a failed rename, with those before
    // it in place. The destructor removes the temporaries of the rest.
    void install();

private:
    struct Staged {
        Staged(std::filesystem::path named, const std::string& role, Rename order)
            : file(std::move(named), role), order(order) {}
        StagedFile file;
        Rename order;
    };
    std::deque<Staged> files;  // a deque: a file staged never moves
};

}  // namespace render
