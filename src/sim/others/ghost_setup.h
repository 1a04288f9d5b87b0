// The phantom battle's ghosts at Init: for each present phantom set its run (the stored run of the set when it
// reads back, else one generated from the set's tune points), the ghost's parameter block and handicap, its
// habit block, its driver and its car placed on the start line.
#pragma once

#include "sim/frame/seq_init.h"

namespace vl::sim {

// The frame's phantom_cars entry.
void phantom_cars(InitCtx& ctx, const PhantomSetup& setup);

}  // namespace vl::sim
