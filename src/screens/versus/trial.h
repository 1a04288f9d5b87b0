// The trial screens ("trial_matching", "trial_sync"; they register themselves) and the rules they share,
// declared for the tests.
#pragma once

#include "net/trial_nodes.h"

namespace vl {

class Flow;
struct FlowContext;

// The matching screen's state names ("?" outside 0..20).
const char* trial_state_name(int state);
// Publishes this cabinet's trial matching state (and mirrors it for the entry screens).
void set_matching_state(FlowContext& ctx, int state);
// The link's nodes through the flow's trial hook; without it (or when it fails) this cabinet alone as
// node 0 with its matching state and chip id.
net::TrialNodes trial_view(Flow& flow);
// A trial client's tune raised point by point to the host's level (at most a full tune): handling first
// up to 17 above a level of 20, else up to the host's handling, then power.
void trial_sync_tune(int host_level, int host_handling, int& power, int& handling);
// The versus player count of a synced trial: the nodes in the trial, plus challengers at the mode select
// accepting; at least 2.
int trial_player_count(const net::TrialNodes& nodes);

}  // namespace vl
