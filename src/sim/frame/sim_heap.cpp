#include "sim/frame/sim_heap.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vl::sim {

namespace {

// The mapping's size: far more than a race allocates (its largest blocks are the link buffers and the files
// handed to Init), and only reserved.
constexpr uint64_t kArenaBytes = uint64_t{64} << 20;
constexpr uint64_t kAlign = 16;  // as the allocator aligns its blocks
// Under AddressSanitizer the bytes after each block are poisoned, as the allocator's own redzones are, and every
// heap gets a mapping of its own, so that a use after the race's end is still caught. Otherwise races one after
// another take the mapping the last one let go, zeroed, as the allocator reuses its memory: its pages are not
// faulted in again.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kRedzone = 32;
constexpr bool kKeepSpare = false;
void poison(void* p, uint64_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(void* p, uint64_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr uint64_t kRedzone = 0;
constexpr bool kKeepSpare = true;
void poison(void*, uint64_t) {}
void unpoison(void*, uint64_t) {}
#endif
std::mutex g_spare_lock;
uint8_t* g_spare = nullptr;

}  // namespace

SimHeap::SimHeap() {
    {
        const std::lock_guard<std::mutex> lock(g_spare_lock);
        std::swap(arena_, g_spare);
    }
    if (arena_) return;
    void* p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) arena_ = static_cast<uint8_t*>(p);
}

SimHeap::~SimHeap() {
    const MemSpan mapping = arena();
    for (const auto& [address, size] : blocks_)
        if (!mapping.holds(address)) std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
    if (!arena_) return;
    unpoison(arena_, used_);
    if (kKeepSpare) {
        std::memset(arena_, 0, used_);
        const std::lock_guard<std::mutex> lock(g_spare_lock);
        std::swap(arena_, g_spare);
    }
    if (arena_) munmap(arena_, kArenaBytes);
}

MemSpan SimHeap::arena() const {
    return arena_ ? MemSpan{reinterpret_cast<uintptr_t>(arena_), kArenaBytes - 1} : MemSpan{};
}

void* SimHeap::from_arena(uint64_t bytes) {
    const uint64_t at = (used_ + kAlign - 1) & ~(kAlign - 1);
    if (!arena_ || at > kArenaBytes || bytes + kRedzone > kArenaBytes - at) return nullptr;
    used_ = at + bytes + kRedzone;
    poison(arena_ + at + bytes, kRedzone);
    return arena_ + at;
}

void* SimHeap::alloc(uint64_t size) {
    const uint64_t bytes = size == 0 ? 1 : size;
    void* p = from_arena(bytes);
    if (!p) p = std::calloc(static_cast<size_t>(bytes), 1);
    if (!p) return nullptr;
    blocks_[reinterpret_cast<uintptr_t>(p)] = size;
    index_.add(p, bytes);
    return p;
}

void* SimHeap::alloc_fn(void* heap, uint64_t size) { return static_cast<SimHeap*>(heap)->alloc(size); }

}  // namespace vl::sim
