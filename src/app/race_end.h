// The race-end check and the HUD feed: the HUD is brought to the session's frame with its meter and frame
// getters; when the HUD reports the race over, the result goes into the flow context, the logic and the
// race sound stop, the scene is released and the flow moves on (or a split story race starts its second
// half).
#pragma once

#include <string>

namespace vl {

struct FlowContext;

// Gives the HUD the session's current frame and the getters through which it reads each frame.
void update_hud();
// Ends the race when the HUD reports it over, when it waits for rivals that have all left, or at once with
// what result it has when its live logic no longer runs (only while a race, and no event scene or
// challenger message, runs).
void flow_check_race_end();
// The race session's frame-map hook while a race HUD is up: the HUD is updated first when the session has
// a source, then the HUD's drive frame of the frame.
int hud_frame_limit(int frame);
// The HUD frame of the session: the whole part of scene time plus held time, plus the frames past the end.
int session_hud_frame();
// The story episode that follows a split race's first half: the name without a final "A"/"a", plus "B".
std::string second_half_episode(const std::string& episode);
// The result frame's fields of the race result block, read from the session's replay up to `end`, and the place
// from the result record when the HUD gave none.
void read_race_result(FlowContext& ctx, int end);

}  // namespace vl
