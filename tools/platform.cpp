// Operating-system pieces of the render tool: own path, terminal test, temporary
// files that become the output by a rename, and the interrupt flag.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>

#include "failure.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace render {
namespace {

// The type a signal handler may portably write to. It goes from 0 to 1 and is not set back.
volatile std::sig_atomic_t interruptFlag = 0;

// Does nothing but set the flag, since little else is allowed inside a handler. The cleanup
// happens in ordinary code that polls interruptRequested().
extern "C" void onInterrupt(int) { interruptFlag = 1; }

// A bare name such as out.wav has an empty parent, which becomes "." so that paths and error
// messages name a real folder.
std::filesystem::path folderOf(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

void watchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interruptRequested() { return interruptFlag != 0; }

#if defined(_WIN32)

std::filesystem::path executablePath() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    // A length equal to the buffer's size means the path was cut off, so it counts as unknown,
    // like a failure.
    if (length == 0 || length >= 32768) return {};
    return std::filesystem::path(std::wstring(buffer, length));
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// The name carries a random number, as in .out.wav.12345.tmp, and a clash leads to another draw,
// up to 100 times. Wide strings keep names outside the system's code page intact.
TemporaryFile createTemporaryBeside(const std::filesystem::path& target) {
    std::random_device source;
    const std::filesystem::path folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            L"." + target.filename().wstring() + L"." + std::to_wstring(source()) + L".tmp";
        TemporaryFile file;
        file.path = folder / name;
        // _O_EXCL makes the call fail on an existing file instead of opening it; _O_BINARY stops
        // newline bytes in the data from being expanded.
        const errno_t result =
            _wsopen_s(&file.descriptor, file.path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (result == 0) return file;
        // Only a taken name is worth another try; any other error would just repeat.
        if (result != EEXIST) {
            throw Failure("cannot create a file in " + folder.string() + ": " +
                          systemReason(result));
        }
    }
    throw Failure("cannot create a file in " + folder.string() + ": no free name");
}

// The target goes unused here: no permissions are carried over, and the bytes are only flushed to
// disk.
void finishTemporary(const TemporaryFile& file, const std::filesystem::path&) {
    if (_commit(file.descriptor) != 0) {
        throw Failure("cannot write " + file.path.string() + ": " + systemReason(errno));
    }
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) _close(descriptor);
}

void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // _write returns an int, so a piece is held to 1 GiB: 2.5 GiB goes out as 1, 1 and 0.5.
        const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int n = _write(descriptor, bytes, piece);
        if (n <= 0) throw Failure("cannot write " + name + ": " + systemReason(errno));
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

#else

// Relies on Linux's /proc; where the link cannot be read the path is empty.
std::filesystem::path executablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

TemporaryFile createTemporaryBeside(const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    TemporaryFile file;
    // mkstemp replaces the six X in place, so pattern holds the real name only after this call.
    file.descriptor = mkstemp(pattern.data());  // mode 0600, never an existing file
    if (file.descriptor < 0) {
        throw Failure("cannot create a file in " + folder.string() + ": " + systemReason(errno));
    }
    file.path = pattern;
    return file;
}

void finishTemporary(const TemporaryFile& file, const std::filesystem::path& target) {
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat existing;
    mode_t mode;
    if (stat(target.c_str(), &existing) == 0) {
        // Drops the file type bits from st_mode and keeps the permission, set-id and sticky bits.
        mode = existing.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the mode becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkstemp made the file 0600, hence the fchmod. It comes before fsync so that the flush
    // follows the last change.
    if (fchmod(file.descriptor, mode) != 0 || fsync(file.descriptor) != 0) {
        throw Failure("cannot write " + file.path.string() + ": " + systemReason(errno));
    }
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(descriptor, bytes, size);
        // A signal arriving before any byte was written is no failure; the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("cannot write " + name + ": " + systemReason(errno));
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

#endif

}  // namespace render
