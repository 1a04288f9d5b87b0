// What the race side reads of the story mode's episode tables: an episode's area (course group), its rear
// event's area and its time of day. The least of them so far: the area is the course group of the
// episode's entry ramp; the rear-event and time-of-day tables come with the story screens (until then a
// rear event lies in the episode's area and every episode is run by day).
#pragma once

namespace vl {

// The course group 0..10 of a story episode (index 0..99); -1 when it cannot be told.
int story_episode_area(int index);
// The area of the episode's rear event; `night` is set when the rear scene is at night.
int story_rear_event_area(int index, bool& night);
// 1 when the episode is run at night, else 0.
int story_episode_time_zone(int index);

}  // namespace vl
