#pragma once

#include <cstddef>
#include <new>

// Where coroutine frames and task states live: blocks of a few fixed sizes cut from slabs of
// 64 KiB, handed out again as soon as they are given back.
//
// Design: a task costs two allocations (its frame and its state) and its children one each; with
// the general heap they land wherever it has room, so a frame's resume touches memory far from the
// last one's, and starting and stopping tasks churns the allocator. Here blocks of one size sit
// side by side in their slabs and a freed block is the next one given out, so the live frames and
// states of a scene stay in a few contiguous slabs and reuse the memory of those that ended.
// Trade-off: slabs are kept for the life of the process (bounded by the most tasks ever alive at
// once), and a block is rounded up to its size class (at most 63 bytes lost per block). Blocks
// above the largest class come from the general heap. One lock guards the pool, as a frame may be
// made or freed on any thread; the engine itself runs on one. Under AddressSanitizer a block given
// back is poisoned until it is handed out again, so a use after a frame ends is still caught.
namespace task_pool {

// A block of at least `bytes`; throws std::bad_alloc when there is no memory.
void* Allocate(std::size_t bytes);
// Gives back a block from Allocate of the same `bytes`.
void Deallocate(void* block, std::size_t bytes) noexcept;

struct Stats {
    std::size_t blocksInUse = 0;  // pooled blocks handed out and not given back
    std::size_t slabs = 0;        // slabs cut so far, all sizes
};
Stats CurrentStats();

// The largest block the pool serves itself.
inline constexpr std::size_t kMaxPooledBytes = 2048;

// A standard allocator over the pool (for std::allocate_shared).
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace task_pool
