// Loading a shared library on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "module.h"

namespace vsthost {
namespace {

// The system's one-line text for an error code, without the trailing line break.
std::string describe(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
}

}  // namespace

Module::~Module() {
    if (handle && !kept) FreeLibrary(static_cast<HMODULE>(handle));
}

bool Module::load(const std::string& path, std::string& reason) {
    // The loader takes only backslashes as folder separators.
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    // A missing or broken file is reported here, not in a message box.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(native.c_str());
    const DWORD failure = module ? 0 : GetLastError();
    SetErrorMode(previousMode);
    if (!module) {
        reason = describe(failure);
        return false;
    }
    handle = module;
    return true;
}

void* Module::symbol(const char* name) const {
    if (!handle) return nullptr;
    // FARPROC is the generic function pointer; the caller knows the symbol's real type.
    const FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle), name);
    return reinterpret_cast<void*>(proc);
}

}  // namespace vsthost
