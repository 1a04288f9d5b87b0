#include "sim/frame/sim_heap.h"

#include <cstdlib>

namespace vl::sim {

SimHeap::~SimHeap() {
    for (const auto& [address, size] : blocks_) std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
}

void* SimHeap::alloc(uint64_t size) {
    void* p = std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
    if (!p) return nullptr;
    blocks_[reinterpret_cast<uintptr_t>(p)] = size;
    return p;
}

void* SimHeap::alloc_fn(void* heap, uint64_t size) { return static_cast<SimHeap*>(heap)->alloc(size); }

}  // namespace vl::sim
