// The race's GPU arena: the GPU objects made during a race, destroyed together when the race ends. Only
// the record so far; the recording hooks come with the rest of the GPU subsystem.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vl {

class GpuArena {
public:
    std::vector<std::pair<int32_t, uint32_t>> objects;  // (kind, id) in creation order
};

}  // namespace vl
