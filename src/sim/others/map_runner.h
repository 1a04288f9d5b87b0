// The map runner of the course presentation mode (eMode 1): instead of a driven car, a marker placed on the
// course at an area and distance. It answers the player-car display and car camera getters; it is never
// moved natively: its pad movement (the call table's map_runner_move) belongs to the logic host program.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

inline constexpr size_t kMapRunnerBytes = 600;
inline constexpr uint32_t kMapRunnerRva = 0x29B4D0;  // pointer: the race's map runner, null in other modes

// Builds the tracker at +0x008 and clears the runner's own start and slot fields.
void map_runner_ctor(Obj runner);
// Places the runner on the course at the area record and start distance; keeps its start place, heading and
// the four position slots.
void map_runner_start(Obj runner, Obj area, float start, Obj image);
// The 364-byte player-car display record of the marker.
void map_runner_disp(Obj runner, uint8_t* disp);
// The 80-byte car camera record looking at the start place.
void map_runner_camera(Obj runner, uint8_t* out);

}  // namespace vl::sim
