// Temporary-then-rename output files, and what a name may be written through.
#include "render/staged_file.h"

#include <system_error>
#include <utility>

#include "base/failure.h"
#include "render/signals.h"

namespace render {

namespace fs = std::filesystem;

// Looks at the name itself before following it, so a link that leads nowhere counts as existing
// and is refused below instead of passing for a new file.
fs::path fileToWrite(const fs::path& named, const std::string& role) {
    std::error_code error;
    const fs::file_status own = fs::symlink_status(named, error);
    if (!fs::exists(own)) return named;  // a new file; a missing folder shows when it is created
    fs::path file = named;
    if (fs::is_symlink(own)) {
        file = fs::canonical(named, error);
        if (error) {
            throw Failure(role + " " + named.string() + " is a symlink that leads to no file (" +
                          error.message() + ")");
        }
    }
    // A status that cannot be read is neither folder nor regular file, so it ends in the second
    // refusal.
    const fs::file_status status = fs::status(file, error);
    if (fs::is_directory(status)) {
        throw Failure(role + " " + named.string() + " is a folder; name a file in it");
    }
    if (!fs::is_regular_file(status)) {
        throw Failure(role + " " + named.string() +
                      " is not a regular file (a device, a pipe or a socket); it is left as it is");
    }
    return file;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool aExists = fs::exists(a, error);
    const bool bExists = fs::exists(b, error);
    // Compares the files' identity, not their spelling; a failed comparison counts as different.
    if (aExists && bExists) return fs::equivalent(a, b, error) && !error;
    if (aExists || bExists) return false;
    // Resolves the part of each path that exists and tidies the rest, so /tmp/./a.wav matches
    // /tmp/a.wav.
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// Each member is built from those declared before it, so the fields' order in the class matters. A
// refused name throws before any temporary is made.
StagedFile::StagedFile(fs::path named, const std::string& role)
    : namedPath(std::move(named)),
      filePath(fileToWrite(namedPath, role)),
      temporary(createTemporaryBeside(filePath)),
      signalSlot(rememberTemporary(temporary.folder, temporary.name)) {}

StagedFile::~StagedFile() {
    if (!installed) removeTemporary(temporary);
    // Forgotten before the folder is let go: a handler never meets a closed folder.
    forgetTemporary(signalSlot);
    closeDescriptor(temporary.folder);
}

// SoundWriter::complete() may have called this already; StagedFiles::install() then passes over
// the file.
void StagedFile::finish() {
    if (finished) return;
    finishTemporary(temporary, filePath.filename().string(), namedPath.string());
    finished = true;
}

void StagedFile::install() {
    renameTemporary(temporary, filePath.filename().string(), namedPath.string());
    installed = true;
    forgetTemporary(signalSlot);
    // The destructor forgets the slot again, and must not pass the one given up here.
    signalSlot = -1;
    noteCommitted();
}

void StagedFile::commit() {
    finish();
    install();
}

StagedFile& StagedFiles::stage(fs::path named, const std::string& role, Rename order) {
    return files.emplace_back(std::move(named), role, order).file;
}

void StagedFiles::install() {
    // A failure here still leaves every target untouched.
    for (Staged& staged : files) staged.file.finish();
    // The last moment a request can stop the run with no file replaced.
    if (interruptRequested()) throw Failure("interrupted; nothing written");
    // Staged as OUTPUT (last), JSON, plot, the files are renamed JSON, plot, OUTPUT.
    for (const Rename pass : {Rename::withTheOthers, Rename::last}) {
        for (Staged& staged : files) {
            if (staged.order == pass) staged.file.install();
        }
    }
}

}  // namespace render
