// The story mode's built-in episode tables as the rest of the program asks them: an episode's time of day,
// its event-scene areas, the texts of its start point and the names of the story areas. Episode indices
// are 0..99 (the episode number minus one); any other index is taken modulo 100.
#pragma once

#include <array>
#include <string>

#include "data/car_ids.h"

namespace vl {

constexpr int kStoryStages = 35;
constexpr int kStoryAreas = 19;

// The index reduced into 0..99 (-1 is 99, 100 is 0).
int story_episode_wrap(int index);
// The episode's stage (the row of the stage table, 0..34).
int story_episode_stage(int index);
// The event-scene area code of the episode's course.
int story_episode_area(int index);
// The area code of the episode's rear event scene; `night` is set to the time of day that scene uses.
int story_rear_event_area(int index, bool& night);
// 1 when the episode is run at night, else 0.
int story_episode_time_zone(int index);
// The message text of the area name; an index outside 0..18 gives area 0.
std::string flow_area_name(int index);
// The episode's start texts: the area name, the ramp name and the stage's second text.
std::array<std::string, 3> story_start_texts(int index);
// The message key of the stage's ramp name (what the episode select shows), "" outside 0..34.
const char* story_stage_ramp_key(int stage);

}  // namespace vl
