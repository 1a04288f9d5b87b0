// The per-frame Exec of the native sequence: one frame (1/60 s) of the whole race in the module's own order.
// The order is part of the contract: every float result depends on it.
#pragma once

#include <cstdint>

#include "sim/frame/world.h"

namespace vl::sim {

// One frame; input is the frame's 24-byte CGameInput. Throws SeqMissing when the frame reaches a part that
// has no native code (or module state the native code cannot take over, such as a replay path).
void seq_exec(World& w, const uint8_t* input);

// True exactly for the listener-block words the native listener step always writes as zero.
bool seq_garbage_rva(uint32_t rva);

}  // namespace vl::sim
