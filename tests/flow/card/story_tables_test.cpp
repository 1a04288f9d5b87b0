// The story tables and the selection state's progress view, from the values of the episode, stage and
// area tables.
#include <gtest/gtest.h>

#include "flow/card/card.h"
#include "screens/modes/story_state.h"
#include "flow/card/story_tables.h"

namespace vl {
namespace {

TEST(StoryTables, EpisodesWrapAndKeepTheirStageAndTimeOfDay) {
    struct Case {
        int index, stage, night;
    } cases[] = {{0, 23, 0}, {1, 8, 1}, {40, 29, 1}, {54, 34, 0}, {92, 19, 1}, {99, 3, 1}, {-1, 3, 1}, {100, 23, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(story_episode_stage(c.index), c.stage) << c.index;
        EXPECT_EQ(story_episode_time_zone(c.index), c.night) << c.index;
    }
    EXPECT_EQ(story_episode_wrap(-1), 99);
    EXPECT_EQ(story_episode_wrap(100), 0);
    EXPECT_EQ(story_episode_wrap(-201), 99);
}

TEST(StoryTables, EventAreasFollowTheCourseAndTheRearExceptions) {
    // Stages up to 27 give area code 0; the Osaka episodes 9, stage 29 gives 5, episode index 54 gives 7.
    for (int i : {0, 5, 22, 35, 71}) EXPECT_EQ(story_episode_area(i), 0) << i;
    for (int i : {41, 42, 43}) EXPECT_EQ(story_episode_area(i), 3) << i;
    EXPECT_EQ(story_episode_area(54), 7);
    EXPECT_EQ(story_episode_area(40), 5);

    struct Case {
        int index, area;
        bool night;
    } rear[] = {{0, 10, false}, {2, 10, true},  {7, 10, true},   {8, 10, true}, {28, 10, true},
                {34, 10, true}, {92, 10, false}, {91, 10, false}, {54, 7, false}, {1, 0, true}};
    for (const Case& c : rear) {
        bool night = !c.night;
        EXPECT_EQ(story_rear_event_area(c.index, night), c.area) << c.index;
        EXPECT_EQ(night, c.night) << c.index;
    }
}

TEST(StoryTables, StagesNameTheirRamps) {
    EXPECT_STREQ(story_stage_ramp_key(0), "drive_common_2_0");
    EXPECT_STREQ(story_stage_ramp_key(31), "drive_common_1_12");
    EXPECT_STREQ(story_stage_ramp_key(34), "drive_common_2_47");
    EXPECT_STREQ(story_stage_ramp_key(35), "");
}

TEST(StoryProgress, PlayableEpisodesSkipClearedAndSecretOnes) {
    FlowStory story;
    story.st_clear_div_count = 0;
    story.st_clear_bits = 0b00011;  // chapter 0: episodes 0 and 1 cleared
    StoryProgress p = StoryProgress::of(story);
    p.secret_bits = 0b00100u << 5;  // chapter 1: episode 2 secret
    EXPECT_EQ(p.first_playable(0), 2);
    EXPECT_EQ(p.first_playable(1), 0);
    p.clear_bits = 0x1Fu;  // every episode of chapter 0 cleared
    EXPECT_EQ(p.first_playable(0), 0);
    EXPECT_EQ(p.episode_index(3, 4), 19);
    p.division = 4;
    EXPECT_EQ(p.episode_index(0, 0), 80);
    p.division = 7;  // the second lap: division 2 again
    EXPECT_EQ(p.episode_index(1, 2), 47);
}

}  // namespace
}  // namespace vl
