/*
 * Derives episode areas from ramp lookups; the time zone is constant.
 */
#include "screens/story_tables.h"

#include <cstdio>

#include "drive/drive_lookup.h"
#include "drive/replay.h"

namespace vl {

int story_episode_area(int index) {
    char episode[8];
    // Index 0 gives "001", 99 gives "100", and 100 wraps to "001".
    std::snprintf(episode, sizeof episode, "%03d", index % 100 + 1);
    return course_group_of_config(4, -1, drive_story_ramp(episode));
}

int story_rear_event_area(int index, bool&) { return story_episode_area(index); }

int story_episode_time_zone(int) { return 0; }

}  // namespace vl
