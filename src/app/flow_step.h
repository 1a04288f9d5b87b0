// One 60 Hz step of the menu side of the program: the pause menu's pending request, the sound clock and
// BGM level, the versus presence and challengers, the menu input record, the flow's own step, menu and
// event scenes, the GPU pre-making of a prepared race, and, in a batch run (--flow-frames), one logic step
// of a running race with its HUD feed and race-end check.
#pragma once

#include <cstdint>

#include "flow/driver/flow_input.h"

namespace vl {

// One flow step; `batch` for a run of --flow-frames (no keys or controllers are read, and the step
// advances a running race itself).
void flow_step(bool batch);

// The race session's time for the event-scene layer: the replay's time plus the frames past its end (by
// the fraction time or whole frames, as the replay's scene mode says).
double scene_layer_time();

// The repeat pulses of held directions: a direction pulses on its first held step and, held on, on the
// 30th and then every 6th step.
class MenuRepeat {
public:
    // Counts a direction's held steps (from 0) and answers whether it pulses this step.
    bool step(int direction, bool held);

private:
    int counters_[4] = {};  // up, down, left, right
};

// The pressed edges: held now and not in the previous step, or a repeat pulse of its direction (only left,
// right, up and down pulse); the previous held bytes and the lever are kept for the next step.
class MenuEdges {
public:
    void apply(FlowInput& in, const bool pulses[kFlowKeyCount]);

private:
    uint8_t previous_[kFlowKeyCount] = {};
    int32_t lever_ = 0;
};

}  // namespace vl
