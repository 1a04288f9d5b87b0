/*
 * Runs story_tune_up_points over a table of episode index, tune and points so far, for won or lost
 * races on new or cleared episodes.
 */
#include <gtest/gtest.h>

#include "hud/story_points.h"

namespace vl {
namespace {

TEST(StoryPoints, WonLostClearedAndTheTuneCaps) {
    struct Case {
        int episode_index, tune, points;
        bool won, cleared;
        int want;
    };
    // At index 60 and tune 33 a win is worth 12, but 115 points leave 5 up to a total of 120, and
    // 121 gives 0 instead of a negative number.
    const Case cases[] = {
        {0, 0, 0, true, false, 120},    {0, 19, 0, true, true, 60},    {0, 20, 0, true, false, 0},  // stage cap
        {30, 26, 0, true, false, 30},   {30, 29, 0, false, false, 15}, {30, 30, 0, true, false, 0},
        {60, 31, 0, true, false, 24},   {60, 32, 0, true, false, 12},  {60, 27, 0, true, true, 0},
        {60, 22, 0, false, true, 0},    {60, 34, 0, true, false, 0},   {60, 33, 115, true, false, 5},
        {60, 33, 121, true, false, 0},  {60, 33, 100, true, false, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(story_tune_up_points(c.episode_index, c.tune, c.points, c.won, c.cleared), c.want)
            << c.episode_index << " " << c.tune << " " << c.points << " " << c.won << c.cleared;
}

}  // namespace
}  // namespace vl
