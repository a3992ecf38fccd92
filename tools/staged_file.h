// A file written beside its target under a temporary name and renamed onto it
// only when complete, so a failed run never leaves a partial output behind.
#pragma once

#include <filesystem>

#include "platform.h"

namespace render {

class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target);  // creates the temporary; throws Failure
    ~StagedFile();                                      // removes it unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int descriptor() const { return temporary.descriptor; }
    const std::filesystem::path& target() const { return targetPath; }

    // Puts the bytes on disk and renames the temporary onto the target. Throws Failure.
    void commit();

private:
    std::filesystem::path targetPath;
    TemporaryFile temporary;
    bool committed = false;
};

}  // namespace render
