// Replaces the global allocation functions of the shell test program with
// counting ones; everything else in the program allocates through them too.
#include "live_allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace livealloc {
namespace {

// Goes up for each block take hands out and down for each non-null block given back. It starts as
// a compile-time constant, so allocations made by other files' static initializers are already
// counted correctly.
std::atomic<std::int64_t> live{0};
std::atomic<int> remaining{-1};  // allocations still allowed; negative: no limit

// Uses up one allowed allocation, or refuses at 0. From 2, two calls pass (2 to 1, 1 to 0), then
// every call fails until the limit is set again. A lost or spurious exchange reloads left, so the
// loop decides afresh and two threads cannot spend the same allowance.
bool allowed() {
    int left = remaining.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (remaining.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

// Over-aligned blocks keep the address malloc gave just before the one handed out.
void* take(std::size_t size, std::size_t alignment) {
    if (!allowed()) return nullptr;
    // malloc(0) may return null, which would read as a failure here.
    if (size == 0) size = 1;
    void* p;
    if (alignment > alignof(std::max_align_t)) {
        // Room for the padding and the saved pointer. With 8-byte pointers, 100 bytes at alignment
        // 64 ask for 172; if raw is 1008, start is 1016, the block begins at 1024 and raw is kept
        // at 1016.
        void* raw = std::malloc(size + alignment + sizeof(void*));
        if (!raw) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
        p = reinterpret_cast<void*>((start + alignment - 1) / alignment * alignment);
        static_cast<void**>(p)[-1] = raw;
    } else {
        p = std::malloc(size);
    }
    if (p) ++live;
    return p;
}

void give(void* p) {
    if (!p) return;
    --live;
    std::free(p);
}

void giveAligned(void* p) {
    if (!p) return;
    --live;
    // The address handed out lies inside the malloc block, so free needs the one take saved in
    // front of it.
    std::free(static_cast<void**>(p)[-1]);
}

// Turns null, whether from the limit or from malloc, into the exception that the throwing forms of
// new must raise.
void* takeOrThrow(std::size_t size, std::size_t alignment) {
    void* p = take(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Includes what the rest of the program holds, so a test compares two readings.
std::int64_t liveAllocations() { return live.load(); }

// The limit is shared by the whole process: an allocation on another thread uses it up as well.
FailAfter::FailAfter(int allowedCount) { remaining.store(allowedCount); }
FailAfter::~FailAfter() { remaining.store(-1); }

}  // namespace livealloc

using livealloc::give;
using livealloc::giveAligned;
using livealloc::take;
using livealloc::takeOrThrow;
// At this alignment take returns malloc's address unchanged, with no pointer saved in front; give
// relies on that.
constexpr std::size_t plain = alignof(std::max_align_t);

void* operator new(std::size_t n) { return takeOrThrow(n, plain); }
void* operator new[](std::size_t n) { return takeOrThrow(n, plain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n, plain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n, plain); }
void* operator new(std::size_t n, std::align_val_t a) {
    return takeOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return takeOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
// The aligned forms must pair with the aligned news, whose blocks carry the saved address.
void operator delete(void* p, std::align_val_t) noexcept { giveAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { giveAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { giveAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { giveAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    giveAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    giveAligned(p);
}
