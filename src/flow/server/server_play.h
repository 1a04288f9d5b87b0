// The two server operations around the start of a menu race: preparing the play when a screen asks for a
// race (per-race state, crown lock, an expedition's wanted car, the course's time-attack record) and
// starting it at the hand-over (per-race stamp lists, the user's session, the ghost-battle info).
#pragma once

namespace vl {

struct FlowContext;

void net_prepare_play(FlowContext& ctx);
void net_start_play(FlowContext& ctx);

}  // namespace vl
