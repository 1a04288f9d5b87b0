// The two crown queries the race result reads: whether the race took the crown, and whether the car now
// holds every crown area.
#pragma once

#include "flow/card/menu_session.h"

namespace vl {

// Areas 0..13 and 18 carry a crown.
constexpr uint32_t kCrownAreas = 0x43fff;

// A locked crown race won at the goal, without retirement or time up.
bool net_crown_acquired(const FlowContext& ctx);
// A crown race after which the held areas and the pick's area cover every crown area.
bool net_crown_all(const FlowContext& ctx);

}  // namespace vl
