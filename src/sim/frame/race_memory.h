// The memory a native race's logic may reach: its module image and the live blocks of its race heap. While the
// logic runs for a race (a RaceScope on its thread), every pointer it follows out of a module object is tested
// against it, and the tables whose length comes from the module are bounded by it: a damaged module's pointers
// and counts lead anywhere, and a read that would leave the race's memory is not native (SeqMissing). Outside a
// scope nothing is tested (the parts run on objects a test laid out by hand).
//
// A race follows thousands of pointers a frame, so the test of one is two range tests: the image, and the
// mapping that the race heap hands its blocks out of (sim_heap.h). Tables are bounded by the block that holds
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::sim {

// A byte range of the race's memory: `size` bytes from `from`, and its end, as the module keeps end pointers of
// its arrays. The empty span holds only the null address.
struct MemSpan {
    uint64_t from = 0, size = 0;
    bool holds(uint64_t a) const { return a - from <= size; }
};

// Heap blocks by address.
class BlockIndex {
public:
    void add(const void* block, uint64_t bytes);
    void clear() { spans_.clear(); }
    // The block holding a, or null.
    const MemSpan* find(uint64_t a) const;

private:
    std::vector<MemSpan> spans_;  // by address; blocks are disjoint
};

class RaceMemory {
public:
    void set_image(const uint8_t* image, size_t size);
    // A heap of the race (at most two: a race continued from a snapshot has the snapshot's and its own), and
    // the range its blocks are handed out of when it has one: the first such range is the second range test,
    // the other heap's blocks are looked up.
    void add_heap(const BlockIndex* blocks, MemSpan arena = {});
    // Objects of the logic's own outside the image and the heap that module objects point to for a while (a
    // scratch tracker on the stack); see ScratchObject.
    void push_scratch(const void* p, size_t n) { scratch_.push_back(MemSpan{reinterpret_cast<uintptr_t>(p), n}); }
    void pop_scratch();

    const MemSpan& image() const { return image_; }
    const MemSpan& arena() const { return arena_; }
    // Outside the two ranges: a block of a heap or a scratch object holds a.
    bool holds_elsewhere(uint64_t a) const;
    // Bytes from a to the end of the image or block holding it; 0 when none holds it.
    uint64_t room(uint64_t a) const;

private:
    MemSpan image_, arena_;
    const BlockIndex* heaps_[2] = {};
    std::vector<MemSpan> scratch_;
    mutable MemSpan last_;  // the block found last outside the two ranges
};

// The race whose logic runs on this thread (null: none), and its two ranges (all memory when none runs: every
// pointer passes, no table is bounded).
struct RaceRanges {
    MemSpan image, arena;
};
// Every program that runs a race has the race logic linked in (there is no shared library): they are read
// straight off the thread's own block.
extern constinit thread_local RaceMemory* t_race_memory __attribute__((tls_model("local-exec")));
extern constinit thread_local RaceRanges t_race_ranges __attribute__((tls_model("local-exec")));

// Makes `memory` the thread's race for its lifetime; the previous one comes back at its end.
class RaceScope {
public:
    explicit RaceScope(RaceMemory& memory) : previous_(t_race_memory), ranges_(t_race_ranges) {
        t_race_memory = &memory;
        t_race_ranges = RaceRanges{memory.image(), memory.arena()};
    }
    ~RaceScope() {
        t_race_memory = previous_;
        t_race_ranges = ranges_;
    }
    RaceScope(const RaceScope&) = delete;
    RaceScope& operator=(const RaceScope&) = delete;

private:
    RaceMemory* previous_;
    RaceRanges ranges_;
};

// An object of the logic's own that module objects point to while this lives (in the running race's memory,
// when there is one).
class ScratchObject {
public:
    ScratchObject(const void* p, size_t n) : memory_(t_race_memory) {
        if (memory_) memory_->push_scratch(p, n);
    }
    ~ScratchObject() {
        if (memory_) memory_->pop_scratch();
    }
    ScratchObject(const ScratchObject&) = delete;
    ScratchObject& operator=(const ScratchObject&) = delete;

private:
    RaceMemory* memory_;
};

// The test of a pointer outside the two ranges: SeqMissing unless it is null or the race's memory holds it.
void race_pointer_elsewhere(uint64_t a);

// A pointer value read out of a module object: null, or an address inside the running race's memory.
inline uint64_t race_pointer(uint64_t a) {
    if (!t_race_ranges.image.holds(a) && a != 0 && !t_race_ranges.arena.holds(a)) race_pointer_elsewhere(a);
    return a;
}

// The bytes [a, a + n) lie in the running race's image (where the module's tables are), or no race runs.
inline bool in_race_image(uint64_t a, uint64_t n) {
    const MemSpan& m = t_race_ranges.image;
    return a - m.from <= m.size && n <= m.size - (a - m.from);
}

// A table of `count` entries of `size` bytes at address a, its length taken from the module: SeqMissing when
// it does not lie whole in the image or block holding a (a count below zero takes no room). `what` names it.
void need_table_elsewhere(uint64_t a, int64_t count, uint32_t size, const char* what);
inline void need_table(uint64_t a, int64_t count, uint32_t size, const char* what) {
    if (count > 0 && !in_race_image(a, static_cast<uint64_t>(count) * size))
        need_table_elsewhere(a, count, size, what);
}
// The entries of `size` bytes at a that the running race's memory holds from a on (INT64_MAX outside a race).
int64_t table_room(uint64_t a, uint32_t size);

}  // namespace vl::sim
