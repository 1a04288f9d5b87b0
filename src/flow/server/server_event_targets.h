// The competition's and the Koshien's target ghosts: the server names one target per period or round;
// it becomes the session's opponent, and its trail, when it is a recorded drive, is stored in the card's
// ghost folder for the race. Menu thread only; the transfers block it.
#pragma once

#include "flow/server/server_cars.h"

namespace vl {

struct FlowContext;

// Fetches the event's target into the session's pick; true when a target was set.
bool net_competition_target(FlowContext& ctx);
bool net_koshien_target(FlowContext& ctx);
// The ghost a target sub-message describes (its field 1, the ghost car record).
NetGhost ghost_from(const pb::Message& target);

}  // namespace vl
