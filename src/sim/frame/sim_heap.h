// vl::sim::SimHeap: the race heap. Every module object a native race allocates is a zero-filled block recorded
// here by address and requested size; blocks live until the heap is destroyed (the race state goes), which frees
// them all. The record lets a snapshot list every live block.
//
// The blocks are handed out one after another from one mapping that the heap reserves (its pages come from the
// system as blocks reach them), so that the whole heap is one address range, which the race's pointers are
// tested against at the cost of a compare (race_memory.h). A block the mapping has no room for comes from the
// allocator (and is freed in address order).
#pragma once

#include <cstdint>
#include <map>

#include "sim/frame/race_memory.h"

namespace vl::sim {

class SimHeap {
public:
    SimHeap();
    ~SimHeap();
    SimHeap(const SimHeap&) = delete;
    SimHeap& operator=(const SimHeap&) = delete;

    // A new zero-filled block of max(size, 1) bytes, recorded with the requested size (an address recorded
    // already only has its size replaced). Null, recording nothing, when the allocation fails.
    void* alloc(uint64_t size);
    // The same with the heap as user data: the form installed as the World's allocation hook.
    static void* alloc_fn(void* heap, uint64_t size);

    // Live blocks: address -> requested size, ordered by address.
    const std::map<uint64_t, uint64_t>& blocks() const { return blocks_; }
    // The same blocks with the bytes each holds, for the test of the race's pointers.
    const BlockIndex& index() const { return index_; }
    // The mapping the blocks are handed out of (empty when the system gave none).
    MemSpan arena() const;

private:
    void* from_arena(uint64_t bytes);

    std::map<uint64_t, uint64_t> blocks_;
    BlockIndex index_;
    uint8_t* arena_ = nullptr;
    uint64_t used_ = 0;  // bytes of the mapping handed out
};

}  // namespace vl::sim
