/*
 * Answers questions about a story episode from constant tables: its stage, time of day,
 * event-scene areas and start texts. An episode index is first folded into the episode table, and
 * the stage found there is also the row of the ramp table. A course area then leads either to a
 * name key or to an event-scene code, two numberings that must not be mixed. No state is kept, so
 * the functions can be called in any order.
 */
#include "flow/card/story_tables.h"

#include "data/msgdb.h"

namespace vl {
namespace {

// The stage indexes kRamps without a check in story_start_texts, so each value must stay within
// 0..34.
struct Episode {
    int stage;
    int night;
};

// By episode index: the stage and whether the episode is run at night.
constexpr Episode kEpisodes[kStoryEpisodes] = {
    {23, 0}, {8, 1},  {0, 1},  {26, 1}, {9, 1},  {4, 1},  {13, 0}, {17, 1}, {5, 1},  {13, 1},  // 1-10
    {17, 1}, {8, 0},  {18, 1}, {19, 1}, {19, 1}, {4, 0},  {8, 1},  {17, 0}, {1, 1},  {2, 1},   // 11-20
    {8, 1},  {13, 1}, {0, 0},  {2, 0},  {2, 0},  {13, 1}, {18, 0}, {15, 1}, {1, 1},  {13, 1},  // 21-30
    {13, 1}, {16, 0}, {15, 1}, {14, 1}, {7, 0},  {24, 1}, {20, 1}, {18, 1}, {9, 1},  {3, 1},   // 31-40
    {29, 1}, {28, 1}, {28, 1}, {28, 0}, {21, 1}, {5, 1},  {8, 1},  {13, 1}, {5, 0},  {7, 1},   // 41-50
    {15, 0}, {18, 0}, {21, 0}, {5, 0},  {34, 0}, {9, 1},  {2, 1},  {11, 1}, {7, 1},  {5, 1},   // 51-60
    {3, 0},  {2, 1},  {16, 1}, {18, 1}, {5, 0},  {15, 1}, {7, 0},  {20, 1}, {6, 1},  {5, 1},   // 61-70
    {19, 1}, {24, 0}, {27, 1}, {5, 1},  {1, 0},  {11, 0}, {16, 1}, {4, 1},  {3, 1},  {9, 1},   // 71-80
    {25, 0}, {4, 1},  {15, 1}, {3, 0},  {20, 1}, {14, 1}, {9, 0},  {18, 1}, {6, 1},  {6, 1},   // 81-90
    {3, 1},  {25, 0}, {19, 1}, {7, 1},  {8, 1},  {9, 0},  {21, 1}, {13, 1}, {7, 1},  {3, 1},   // 91-100
};

struct Ramp {
    int area;
    const char* name_key;
    const char* second_key;
};

// The row number is the stage number, so a row inserted or moved changes what the stages in
// kEpisodes and the limits in story_episode_area refer to.
constexpr Ramp kRamps[kStoryStages] = {
    {0, "drive_common_2_0", "drive_common_3_0"},    {0, "drive_common_2_0", "drive_common_3_1"},
    {0, "drive_common_2_0", "drive_common_3_2"},    {0, "drive_common_2_1", "drive_common_3_0"},
    {0, "drive_common_2_1", "drive_common_3_1"},    {0, "drive_common_2_1", "drive_common_3_2"},
    {1, "drive_common_2_3", "drive_common_3_3"},    {1, "drive_common_2_3", "drive_common_3_4"},
    {1, "drive_common_2_5", "drive_common_3_3"},    {1, "drive_common_2_5", "drive_common_3_4"},
    {4, "drive_common_2_9", "drive_common_3_30"},   {4, "drive_common_2_9", "drive_common_3_5"},
    {4, "drive_common_2_9", "drive_common_3_6"},    {4, "drive_common_2_7", "drive_common_3_30"},
    {4, "drive_common_2_7", "drive_common_3_5"},    {4, "drive_common_2_7", "drive_common_3_6"},
    {5, "drive_common_2_12", "drive_common_3_8"},   {5, "drive_common_2_12", "drive_common_3_9"},
    {5, "drive_common_2_12", "drive_common_3_10"},  {5, "drive_common_2_15", "drive_common_3_8"},
    {5, "drive_common_2_15", "drive_common_3_9"},   {5, "drive_common_2_15", "drive_common_3_10"},
    {7, "drive_common_2_18", "drive_common_3_11"},  {7, "drive_common_2_18", "drive_common_3_12"},
    {7, "drive_common_2_18", "drive_common_3_13"},  {7, "drive_common_2_20", "drive_common_3_34"},
    {7, "drive_common_2_20", "drive_common_3_12"},  {7, "drive_common_2_20", "drive_common_3_13"},
    {9, "drive_common_2_25", "drive_common_3_15"},  {2, "drive_common_2_54", "drive_common_3_46"},
    {2, "drive_common_2_54", "drive_common_3_59"},  {12, "drive_common_1_12", "drive_common_3_20"},
    {12, "drive_common_1_12", "drive_common_3_21"}, {13, "drive_common_2_46", "drive_common_3_49"},
    {13, "drive_common_2_47", "drive_common_3_50"},
};

// Indices 14, 15 and 17 repeat earlier names: the game keys several areas by one text.
constexpr const char* kAreas[kStoryAreas] = {
    "drive_common_1_0",  "drive_common_1_1",  "drive_common_1_24", "drive_common_1_25", "drive_common_1_2",
    "drive_common_1_3",  "drive_common_1_4",  "drive_common_1_5",  "drive_common_1_6",  "drive_common_1_7",
    "drive_common_1_23", "drive_common_1_8",  "drive_common_1_9",  "drive_common_1_17", "drive_common_1_0",
    "drive_common_1_7",  "drive_common_1_9",  "drive_common_1_0",  "drive_common_1_35"};

// The event-scene area code of each course area.
constexpr int kArea[16] = {0, 0, 5, 6, 0, 0, 0, 0, 2, 3, 8, 4, 1, 7, 10, 10};

const char* area_key(int area) { return kAreas[area >= 0 && area < kStoryAreas ? area : 0]; }

}  // namespace

// The remainder keeps the sign of the dividend, so a negative one is lifted by 100: -250 gives -50
// and then 50.
int story_episode_wrap(int index) {
    const int r = index % kStoryEpisodes;
    return r < 0 ? r + kStoryEpisodes : r;
}

int story_episode_stage(int index) { return kEpisodes[story_episode_wrap(index)].stage; }

// Turns the stage into a course area by ranges that match the area column of kRamps, then into an
// event code. Above stage 27 the episode index decides: 41 to 43 become area 9 and code 3, and 54
// becomes area 13 and code 7.
int story_episode_area(int index) {
    const int i = story_episode_wrap(index);
    const int stage = kEpisodes[i].stage;
    // Area 2 remains when no branch below applies; with the present table that is index 40 alone,
    // and it gives code 5.
    int area = 2;
    if (stage <= 5) area = 0;
    else if (stage <= 9) area = 1;
    else if (stage <= 15) area = 4;
    else if (stage <= 21) area = 5;
    else if (stage <= 27) area = 7;
    else if (i >= 41 && i <= 43) area = 9;
    else if (i == 54) area = 13;
    return kArea[area];
}

// Gives code 10 for a fixed set of episodes and the ordinary area for the rest. The time of day
// starts from the episode table, but some cases overrule it: index 34 is a day episode and gets
// true, index 92 is a night episode and gets false.
int story_rear_event_area(int index, bool& night) {
    const int i = story_episode_wrap(index);
    night = kEpisodes[i].night == 1;
    switch (i) {
    case 7: case 8: case 28: case 34: night = true; return 10;
    case 92: night = false; return 10;
    case 0: case 2: case 16: case 38: case 57: case 62: case 68: case 91: return 10;
    default: return story_episode_area(i);
    }
}

int story_episode_time_zone(int index) { return kEpisodes[story_episode_wrap(index)].night; }

std::string flow_area_name(int index) { return msgdb(area_key(index)); }

// Index 0 has stage 23, whose row holds area 7, so the keys looked up are drive_common_1_5,
// drive_common_2_18 and drive_common_3_12.
std::array<std::string, 3> story_start_texts(int index) {
    const Ramp& r = kRamps[story_episode_stage(index)];
    return {msgdb(area_key(r.area)), msgdb(r.name_key), msgdb(r.second_key)};
}

// Takes a stage, not an episode index, and does not wrap it. The result points to a string literal
// and must not be freed.
const char* story_stage_ramp_key(int stage) {
    return stage >= 0 && stage < kStoryStages ? kRamps[stage].name_key : "";
}

}  // namespace vl
