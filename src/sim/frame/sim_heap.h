// vl::sim::SimHeap: the race heap. Every module object a native race allocates is a zero-filled block recorded
// here by address and requested size; blocks live until the heap is destroyed (the race state goes), which frees
// them in address order. The record lets a snapshot list every live block.
#pragma once

#include <cstdint>
#include <map>

namespace vl::sim {

class SimHeap {
public:
    SimHeap() = default;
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

private:
    std::map<uint64_t, uint64_t> blocks_;
};

}  // namespace vl::sim
