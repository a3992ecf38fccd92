// The counting allocator. Every form of the global operator new and delete is
// replaced, and so are the C allocation functions of the GNU C library; the
// program exports them, so calls from a loaded library land here as well.
// Under a sanitizer, which owns the C allocator, its allocation hooks count
// while armed, and operator new takes its blocks from the sanitizer's malloc.
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros, while clang is asked through __has_feature. The
// result decides who counts: the sanitizer's hooks, or the functions replaced below.
#define SAFETY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SAFETY_SANITIZED 1
#endif
#endif

#if defined(SAFETY_SANITIZED)
// The sanitizer runtime's own interface; its header comes only with some compilers.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t),
    void (*free_hook)(const volatile void*));
#endif

namespace {

// Gates only allocations and frees; live and remaining work whether armed or not.
std::atomic<bool> armed{false};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> frees{0};
// Blocks held from operator new alone. Direct malloc calls do not change it.
std::atomic<std::int64_t> live{0};
std::atomic<int> remaining{-1};  // operator new allocations still allowed; negative: no limit

// Takes one from the allowance, or refuses once it is 0. A failed exchange reloads left and tries
// again, so concurrent callers never share one allowance; a negative value skips the loop and is
// never changed.
bool allowed() {
    int left = remaining.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (remaining.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

// The replaced functions call this before they ask for memory, so there a request that then fails
// is counted too.
void noteAllocation() {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

// Freeing null releases nothing and is not counted.
void noteFree(const volatile void* p) {
    if (p && armed.load(std::memory_order_relaxed)) frees.fetch_add(1, std::memory_order_relaxed);
}

#if defined(SAFETY_SANITIZED)

void sanitizerMallocHook(const volatile void*, std::size_t) { noteAllocation(); }
void sanitizerFreeHook(const volatile void* p) { noteFree(p); }

// Installed before main, once for the whole process.
const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(sanitizerMallocHook, sanitizerFreeHook);

// The hooks count these: nothing to note here.
void* rawAllocate(std::size_t size) { return std::malloc(size); }
// posix_memalign reports failure by its return value, not through p, so null is returned
// explicitly.
void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
void rawFree(void* p) { std::free(p); }
void noteOwnAllocation() {}
void noteOwnFree(void*) {}

#else

#if defined(__GLIBC__)
// The C library's own entry points, under the names it exports for this purpose.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
// Goes past the malloc replaced below, which notes its callers itself; through it, one operator
// new would count twice.
void* rawAllocate(std::size_t size) { return __libc_malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
    return __libc_memalign(alignment, size);
}
void rawFree(void* p) { __libc_free(p); }
#else
// Without the GNU library the C functions are not replaced, so only operator new and delete are
// counted.
void* rawAllocate(std::size_t size) { return std::malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
void rawFree(void* p) { std::free(p); }
#endif
// The raw functions above count nothing themselves, so operator new and delete note their own
// calls.
void noteOwnAllocation() { noteAllocation(); }
void noteOwnFree(void* p) { noteFree(p); }

#endif

// The limit is asked first: a refused request is neither counted nor reaches the C allocator. live
// rises only once a block exists.
void* allocate(std::size_t size) {
    if (!allowed()) return nullptr;
    noteOwnAllocation();
    // Zero bytes become one, since the C allocator may answer a zero request with null, which
    // would pass for a failure.
    void* p = rawAllocate(size == 0 ? 1 : size);
    if (p) ++live;
    return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (!allowed()) return nullptr;
    noteOwnAllocation();
    const auto a = static_cast<std::size_t>(alignment);
    // posix_memalign accepts no alignment below a pointer's size, so with 8-byte pointers a
    // request for 4 is raised to 8.
    void* p = rawAllocateAligned(a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size);
    if (p) ++live;
    return p;
}

// Serves plain and aligned blocks alike, because both are handed out at the very address the C
// allocator returned.
void release(void* p) {
    if (!p) return;
    --live;
    noteOwnFree(p);
    rawFree(p);
}

}  // namespace

namespace testalloc {

// The totals are cleared before counting is switched on, so nothing seen after arming is wiped.
void armAllocationCounter() {
    allocations.store(0);
    frees.store(0);
    armed.store(true);
}

// Switched off before the totals are read, so what the caller allocates afterwards, in its checks
// for instance, stays out of them.
AllocationCount disarmAllocationCounter() {
    armed.store(false);
    return {allocations.load(), frees.load()};
}

// Needs no arming. The figure covers the whole process, so tests take one reading before and one
// after.
std::int64_t liveAllocations() { return live.load(); }

// Limits operator new only; malloc and its relatives still succeed. With 0, the very next new
// fails.
FailAfter::FailAfter(int allowedCount) { remaining.store(allowedCount); }
// Lifts the limit altogether, whatever part of the allowance is left.
FailAfter::~FailAfter() { remaining.store(-1); }

}  // namespace testalloc

// allocate gives null both at the limit and when memory runs out; either way the caller sees
// bad_alloc.
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array is counted and limited once.
void* operator new[](std::size_t size) { return operator new(size); }
// Must not throw, so a failure reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

#if !defined(SAFETY_SANITIZED) && defined(__GLIBC__)
// The C allocation functions, for whatever calls them directly.
extern "C" {
// Feeds the armed totals only; live and the limit belong to operator new.
void* malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
// Counts as a new block plus the return of the old one, even if the block stays in place.
// realloc(null, 8), realloc(p, 16) and free give two allocations and two frees, so the totals
// balance.
void* realloc(void* p, std::size_t size) noexcept {
    noteAllocation();
    if (p) noteFree(p);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    // Calls the library's entry point, not the memalign above, which would note the request a
    // second time.
    void* p = __libc_memalign(alignment, size);
    // The error is the return value, and the caller's pointer is left untouched.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
// Blocks from operator new do not pass here: release notes them and calls __libc_free directly.
void free(void* p) noexcept {
    noteFree(p);
    __libc_free(p);
}
}
#endif
