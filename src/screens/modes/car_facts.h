// Facts about one card car for the story, tune and post-race screens: whether it is a special-tune car,
// its horsepower, the tune-up limits, the story rewards it still lacks, the episodes that end with finish
// scenes and the clear counts that earn a level. The horsepower and the status line are the card's
// (flow/card/car_status.h). Main thread (the model cache is locked).
#pragma once

#include <string>
#include <vector>

#include "flow/card/car_status.h"
#include "flow/card/car_sheet_ids.h"

namespace vl {

struct FlowCar;

// True for visual models 61..70, the cars with their own tune-up table.
bool car_special_tune(const FlowCar& car);
// True when the tune-up cursor starts on handling (power leads and fewer than 20 steps are taken).
bool tune_up_cursor_start(const FlowCar& car);
// Adds one tune step on the axis (handling when set) under the caps 10 / 20 / 24 by the step sum, rebuilding
// the status line; false when the car cannot take it (capped, or 34 steps reached).
bool car_tune_up(FlowCar& car, bool handling);
// The finish-scene layouts of a story position (taken modulo 100; none for a negative position).
std::vector<std::string> story_finish_scenes(int position);
// The first BGM (6, 5, 1, 2, 3, 4) / meter (2, 3, 5, 6, 29..34) the car does not own; 0 when it owns all.
int story_bgm_to_get(const FlowCar& car);
int story_meter_to_get(const FlowCar& car);
// Whether a story clear count earns a level.
bool story_level_mark(int clear_count);

}  // namespace vl
