// Temporary-then-rename output files.
#include "staged_file.h"

#include <system_error>
#include <utility>

#include "failure.h"

namespace render {

// targetPath is declared before temporary and so is filled first; the temporary is made from it
// because `target` has been moved from by then.
StagedFile::StagedFile(std::filesystem::path target)
    : targetPath(std::move(target)), temporary(createTemporaryBeside(targetPath)) {}

StagedFile::~StagedFile() {
    if (committed) return;
    closeDescriptor(temporary.descriptor);
    std::error_code ignored;
    std::filesystem::remove(temporary.path, ignored);
}

void StagedFile::commit() {
    finishTemporary(temporary, targetPath);
    closeDescriptor(temporary.descriptor);
    // Should the rename fail, committed stays false and the destructor still removes the
    // temporary; -1 keeps it from closing a number reused since.
    temporary.descriptor = -1;
    std::error_code error;
    std::filesystem::rename(temporary.path, targetPath, error);
    if (error) throw Failure("cannot write " + targetPath.string() + ": " + error.message());
    committed = true;
}

}  // namespace render
