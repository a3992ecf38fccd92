// Creating, filling, finishing and renaming the temporary that becomes the
// output, by its name in its folder held open; and the scratch folder of a
// response rendered only to be measured.
#include "render/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "base/failure.h"
#include "render/signals.h"

namespace render {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string systemReason(int error) { return std::strerror(error); }

// "." before the target's name, "." and six random characters after, as
// mkstemp() makes them; mkstemp() itself takes a path, not a folder held open.
constexpr std::size_t temporaryNameExtra = 8;
constexpr int randomCharacters = 6;
constexpr char nameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int namesTried = 100;

#ifdef O_PATH
constexpr int heldFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no right to list it
#else
constexpr int heldFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The target's name, shortened where the hidden name around it would pass
// the folder's limit.
std::string stemFor(const std::filesystem::path& target, int folder) {
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : 255;
    std::string name = target.filename().string();
    if (name.size() + temporaryNameExtra > limit) name.resize(limit - temporaryNameExtra);
    return "." + name + ".";
}

}  // namespace

TemporaryFile createTemporaryBeside(const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    TemporaryFile file;
    file.folder = open(folder.c_str(), heldFolder);
    int error = errno;
    if (file.folder >= 0) {
        const std::string stem = stemFor(target, file.folder);
        std::random_device random;
        std::uniform_int_distribution<int> pick(0, sizeof nameCharacters - 2);
        for (int attempt = 0; attempt < namesTried && file.descriptor < 0; ++attempt) {
            file.name = stem;
            for (int i = 0; i < randomCharacters; ++i) file.name += nameCharacters[pick(random)];
            // Mode 0600 until finished, and never a file that is there already.
            file.descriptor = openat(file.folder, file.name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            error = errno;
            if (file.descriptor < 0 && error != EEXIST) break;
        }
    }
    if (file.descriptor < 0) {
        closeDescriptor(file.folder);
        throw Failure("cannot create a file in " + folder.string() + ": " + systemReason(error));
    }
    file.path = folder / file.name;
    return file;
}

void finishTemporary(TemporaryFile& file, const std::string& targetName, const std::string& name) {
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat existing;
    mode_t mode;
    if (fstatat(file.folder, targetName.c_str(), &existing, 0) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file.descriptor, mode) != 0 || fsync(file.descriptor) != 0) {
        throw Failure("cannot write " + name + ": " + systemReason(errno));
    }
    closeDescriptor(file.descriptor);
    file.descriptor = -1;
}

void renameTemporary(const TemporaryFile& file, const std::string& targetName,
                     const std::string& name) {
    if (renameat(file.folder, file.name.c_str(), file.folder, targetName.c_str()) != 0) {
        throw Failure("cannot write " + name + ": " + systemReason(errno));
    }
}

void removeTemporary(TemporaryFile& file) {
    closeDescriptor(file.descriptor);
    file.descriptor = -1;
    if (file.folder >= 0 && !file.name.empty()) unlinkat(file.folder, file.name.c_str(), 0);
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

void startWriteback(int descriptor) {
#if defined(__linux__)
    sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)descriptor;  // the sync before the rename does it all
#endif
}

void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("cannot write " + name + ": " + systemReason(errno));
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

ScratchResponse::ScratchResponse() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) throw Failure("no temporary folder to render the response into: " + error.message());
    std::random_device random;
    // A new folder, never one that is there already: no one else's file is written or removed.
    for (int attempt = 0; attempt < namesTried; ++attempt) {
        const std::filesystem::path candidate = base / ("quorvane-response-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) {
            folder = candidate;
            rememberScratch(folder, file());
            return;
        }
    }
    throw Failure("cannot create a folder in " + base.string() + " to render the response into");
}

ScratchResponse::~ScratchResponse() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // Only now: a signal during the removal finishes it.
    forgetScratch();
}

}  // namespace render
