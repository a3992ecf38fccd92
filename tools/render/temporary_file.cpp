// Creating, filling and finishing the temporary that a rename makes the output,
// and the scratch folder of a response rendered only to be measured.
#include "render/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "base/failure.h"

namespace render {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string systemReason(int error) { return std::strerror(error); }

constexpr std::size_t temporaryNameExtra = 8;  // "." before, ".XXXXXX" after

}  // namespace

TemporaryFile createTemporaryBeside(const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    // The hidden name adds a dot before and seven characters after: for a
    // name near the folder's limit the target's part is shortened to fit.
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : 255;
    std::string name = target.filename().string();
    if (name.size() + temporaryNameExtra > limit) name.resize(limit - temporaryNameExtra);
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    TemporaryFile file;
    file.descriptor = mkstemp(pattern.data());  // mode 0600, never an existing file
    if (file.descriptor < 0) {
        throw Failure("cannot create a file in " + folder.string() + ": " + systemReason(errno));
    }
    file.path = pattern;
    return file;
}

void finishTemporary(const TemporaryFile& file, const std::filesystem::path& target,
                     const std::string& name) {
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat existing;
    mode_t mode;
    if (stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file.descriptor, mode) != 0 || fsync(file.descriptor) != 0) {
        throw Failure("cannot write " + name + ": " + systemReason(errno));
    }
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("quorvane-response-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) {
            folder = candidate;
            return;
        }
    }
    throw Failure("cannot create a folder in " + base.string() + " to render the response into");
}

ScratchResponse::~ScratchResponse() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace render
