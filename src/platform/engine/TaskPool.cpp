/*
 * Serves small blocks from per-size free lists, backed by slabs that are cut from front to back.
 * Allocate takes the last block freed in its size class, else the next piece of that class's
 * newest slab, else a new slab; Deallocate pushes the block back on the same list. Both derive the
 * class from the byte count, so the two counts must agree. One mutex guards the lists, the slabs
 * and the counter.
 */
#include "engine/TaskPool.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FIXLANE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXLANE_POOL_ASAN 1
#endif
#endif
#ifdef FIXLANE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace task_pool {
namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = kMaxPooledBytes / kGrain;
constexpr std::size_t kSlabBytes = std::size_t{64} << 10;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* free = nullptr;
    char* slabCursor = nullptr;  // the rest of the newest slab, never handed out yet
    char* slabEnd = nullptr;
};

struct Pool {
    std::mutex lock;
    std::array<SizeClass, kClasses> classes{};
    std::vector<std::unique_ptr<char[]>> slabs;
    std::size_t inUse = 0;
};

Pool& ThePool() {
    // Never destroyed: frames of tasks still alive at exit give their blocks back after statics go.
    static Pool* pool = new Pool;
    return *pool;
}

// Rounds up to whole grains, counted from zero: 1 to 64 bytes give class 0, 65 gives 1 and 2048
// gives 31, the last. Zero would wrap around, so callers raise it to 1 first.
std::size_t ClassOf(std::size_t bytes) {
    return (bytes + kGrain - 1) / kGrain - 1;
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooledBytes) return ::operator new(bytes);
    const std::size_t c = ClassOf(bytes);
    const std::size_t size = (c + 1) * kGrain;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    SizeClass& sc = pool.classes[c];
    void* block;
    if (sc.free) {
        FreeBlock* b = sc.free;
        // Unpoisoned over its full size before the caller writes to it; Deallocate left only the
        // link readable.
        POOL_UNPOISON(b, size);
        sc.free = b->next;
        block = b;
    } else {
        // Both pointers start null, so the first request of a class cuts a slab too. A tail too
        // short for a block is left unused: 192-byte blocks fit 341 times in 65536 bytes and leave
        // 64.
        if (static_cast<std::size_t>(sc.slabEnd - sc.slabCursor) < size) {
            pool.slabs.push_back(std::make_unique_for_overwrite<char[]>(kSlabBytes));
            sc.slabCursor = pool.slabs.back().get();
            sc.slabEnd = sc.slabCursor + kSlabBytes;
        }
        block = sc.slabCursor;
        sc.slabCursor += size;
    }
    ++pool.inUse;
    return block;
}

void Deallocate(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    // Mirrors Allocate, so that a zero-byte block returns to class 0 and large blocks go back to
    // the general heap, uncounted.
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooledBytes) {
        ::operator delete(block, bytes);
        return;
    }
    const std::size_t c = ClassOf(bytes);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    SizeClass& sc = pool.classes[c];
    auto* b = static_cast<FreeBlock*>(block);
    b->next = sc.free;
    sc.free = b;
    // The link stays readable for the pool; the rest of the block is off limits until reused.
    POOL_POISON(reinterpret_cast<char*>(b) + sizeof(FreeBlock), (c + 1) * kGrain - sizeof(FreeBlock));
    --pool.inUse;
}

Stats CurrentStats() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return {pool.inUse, pool.slabs.size()};
}

}  // namespace task_pool
