// The stamp screens of the ghost battle, registered by name in their source file: "ghost_stamp" (the stamp
// exchange after a race and the sheet animation), "ghost_stamp_reward" (the car's own stamp chosen among
// the designs won) and "receive_stamp" (a challenger's stamp on the card-entry road and its race offer).
// Their routing lives with the after-race routing (screens_dressup.h). Menu thread only.
#pragma once

#include <vector>

namespace vl {

// The designs of a VL_STAMP_REWARD text, appended to `rewards`: comma-separated pieces, each its leading
// integer (0 when it has none); an empty text or a final comma adds nothing. Null adds nothing.
void add_stamp_reward_hook(std::vector<int>& rewards, const char* text);

}  // namespace vl
