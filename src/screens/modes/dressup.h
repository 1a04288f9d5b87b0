// The ghost battle's road after a race: which reward or event screen comes first (dress-up parts, a crown,
// the competition mini-game, the expedition chain, the bingo or Koshien result, then stamps and trophies),
// and the common exit of those screens. The dress-up reward screen itself ("ghost_dressup") registers in
// the source file. Menu thread only.
#pragma once

#include <string>

namespace vl {

struct FlowContext;

// The first screen due after a ghost-battle race; never empty. Reads the session only; the screens it
// names set the flags that keep it from naming them twice.
std::string ghost_after_race_next(FlowContext& ctx);

// Whether the stamp exchange is due: a ghost race (not retired, not timed up, not a competition, Koshien or
// expedition race) against a server ghost that is not the player's own car, with the server on, once.
bool ghost_stamp_due(const FlowContext& ctx);
// The common exit of the crown, bingo result and plain after-race routing: the stamps when due, else the
// after-stamp rule.
std::string ghost_after_crown_next(FlowContext& ctx);
// After the stamps: the trophy screen when the race earned trophy points, else the level-up chain.
std::string ghost_after_stamp_next(FlowContext& ctx);

}  // namespace vl
