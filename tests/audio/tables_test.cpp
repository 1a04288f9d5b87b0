// The fixed sound tables and the random music choice.
#include <gtest/gtest.h>

#include <random>

#include "audio/sound_tables.h"

namespace vl::audio {
namespace {

TEST(SoundTables, BankAndMusicNames) {
    // The position in this list is the bank number that effect requests pass: 2 is SYSTEM and 3 is
    // RACE.
    const char* banks[] = {"BGM", "MOVIE", "SYSTEM", "RACE", "MISSFIRE", "OTHERCAR", "RIVALCAR", "ENGINE"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(bank_name(i), banks[i]);
    EXPECT_STREQ(bank_name(8), "?");
    EXPECT_STREQ(bank_name(-1), "?");

    // Mostly the first and last id of each run of numbered names, so a run shifted by one fails at
    // an end: 13 is VL6_01B and 31, 18 later, is VL6_19B.
    const std::pair<int, const char*> files[] = {
        {0, "SYS_01B"},      {5, "SYS_05_2B"},          {7, "SYS_08B"},       {8, "TER_01B"},
        {9, "K4X_01B"},      {12, "K4X_04B"},           {13, "VL6_01B"},      {31, "VL6_19B"},
        {32, "NET_REMIX_BGM01"}, {33, "NET_REMIX_BGM02"}, {34, "K5P_01B"},    {38, "K5X_01B"},
        {41, "K5X_04B"},     {42, "VL5_01B"},           {49, "VL5_08B"},      {50, "VL4_01B"},
        {66, "VL4_17B"},     {67, "TEN_01B"},           {71, "TEN_05B"},      {72, "VL3_01B"},
        {91, "VL3_20B"},     {92, "VL2_01B"},           {114, "VL2_23B"},     {115, "VLR_01B"},
        {126, "VLR_12B"},    {127, "MOV_K5_D00"},       {128, "MOV_K5_D00"},  {129, "SYS_07B"},
        {130, "MOV_K5_D04"}, {131, "MOV_PROMOTION"},    {132, "MOV_PROMOTION_EN"}, {133, "MOV_K5_T00"},
        {136, "MOV_K5_T01_CN"}, {139, "MOV_K5_T02_CN"}, {140, "SYS_01B"},     {141, "SYS_01B"},
    };
    for (const auto& [id, name] : files) EXPECT_EQ(bgm_file(id), name) << id;
    EXPECT_EQ(bgm_file(142), "");
    EXPECT_EQ(bgm_file(-1), "");
    EXPECT_EQ(bgm_title(-1), "");
    EXPECT_EQ(bgm_by_name(""), 0);
    EXPECT_EQ(bgm_by_name("Rain"), -1) << "titles are the game's data, not carried here";
}

TEST(SoundTables, TypesRowsAndTracks) {
    // The ten types cover 0..139 without gaps.
    EXPECT_EQ(bgm_type_start(0), 0);
    // Ends are exclusive: each type starts at the id where the one before it ends.
    for (int t = 1; t < 10; ++t) EXPECT_EQ(bgm_type_start(t), bgm_type_end(t - 1)) << t;
    EXPECT_EQ(bgm_type_end(9), 140);
    EXPECT_EQ(bgm_type_start(10), -1);
    EXPECT_EQ(bgm_type_end(-1), -1);
    // Pairs on either side of a boundary, such as 33 and 34, pin the edges. Ids outside the ten
    // ranges, 140, 141 and negative ones, count as type 0.
    const std::pair<int, int> types[] = {{8, 0},   {9, 1},   {33, 1},  {34, 2}, {49, 2}, {50, 3}, {67, 4},
                                         {72, 5},  {92, 6},  {115, 7}, {126, 7}, {127, 8}, {128, 9}, {139, 9},
                                         {140, 0}, {141, 0}, {-5, 0}};
    for (const auto& [id, type] : types) EXPECT_EQ(bgm_type_of(id), type) << id;

    // A car's music source picks the row of its type; the readers take one column each. Source 7 (and any
    // other) gets row 0: no type, so no story music.
    const struct {
        int source, type, picture, track;
    } rows[] = {{0, 1, 0, 1}, {1, 5, 3, 4}, {2, 4, 6, 7}, {3, 6, 4, 5}, {4, 7, 5, 6},
                {5, 3, 2, 3}, {6, 2, 1, 2}, {7, 0, 7, 0}, {-1, 0, 7, 0}};
    for (const auto& r : rows) {
        const CarBgmRow row = car_bgm_row(r.source);
        EXPECT_EQ(row, bgm_type_row(r.type)) << r.source;
        EXPECT_EQ(row[kCarBgmType], r.type) << r.source;
        // Row 0 holds source 0 whatever was asked, so an unknown source cannot be read back from
        // it.
        EXPECT_EQ(row[kCarBgmSource], r.type ? r.source : 0) << r.source;
        EXPECT_EQ(row[kCarBgmPicture], r.picture) << r.source;
        EXPECT_EQ(row[kCarBgmTrack], r.track) << r.source;
    }
    EXPECT_EQ(bgm_type_row(8), bgm_type_row(0));

    // Track numbers do not follow the order of the types: 67, of type 4, is track 7, while 72, of
    // type 5, is track 4.
    const std::pair<int, int> tracks[] = {{9, 1},  {33, 1},  {34, 2},  {50, 3},  {67, 7},
                                          {72, 4}, {92, 5},  {115, 6}, {8, 0},   {127, 0}};
    for (const auto& [id, track] : tracks) EXPECT_EQ(sound_track_id(id), track) << id;
}

TEST(SoundTables, StoryMusic) {
    EXPECT_EQ(story_race_bgm(0, 1, 0), 9);
    EXPECT_EQ(story_race_bgm(100, 1, 0), 9) << "stage modulo 100";
    // The second argument is a music type from 1 to 7, and the result lies in that type's range:
    // 117 is within 115..126.
    EXPECT_EQ(story_race_bgm(1, 7, 1), 117);
    EXPECT_EQ(story_race_bgm(99, 1, 0), 18);
    EXPECT_EQ(story_race_bgm(99, 1, 1), 17);
    EXPECT_EQ(story_race_bgm(199, 6, 1), 109);
    EXPECT_EQ(story_race_bgm(0, 8, 0), -1);
    EXPECT_EQ(story_race_bgm(0, 0, 0), -1);
    EXPECT_EQ(story_race_bgm(0, 1, 2), -1);
    // A negative stage is refused before the modulo could turn it into a row.
    EXPECT_EQ(story_race_bgm(-1, 1, 0), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(story_race_bgm(42, 3, 0), -1) << "a row the program does not know";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("stage 42"), std::string::npos);
}

// The choice is start + the upper half of (next output x range size), from the standard 32-bit twister.
TEST(SoundTables, RandomMusicIsReproducible) {
    set_bgm_random_seed(1234);
    std::mt19937 reference(1234);
    // Goes round types 0 to 7. Both generators must advance by one draw a call, or every later
    // comparison would fail.
    for (int i = 0; i < 50; ++i) {
        const int type = i % 8;
        // The 64-bit size makes the product 64-bit too, so its upper half survives. Type 1 has 25
        // ids from 9: a draw of 2^31 gives 25 / 2 = 12, so id 21.
        const uint64_t n = bgm_type_end(type) - bgm_type_start(type);
        EXPECT_EQ(random_bgm(type), bgm_type_start(type) + static_cast<int>((reference() * n) >> 32)) << i;
    }
    // Type 8 holds the single id 127, so any draw gives it.
    EXPECT_EQ(random_bgm(8), 127);
    // A type outside the table gives 140, the id that bgm() treats as a stop.
    EXPECT_EQ(random_bgm(10), 140);
    EXPECT_EQ(random_bgm(-1), 140);
    set_bgm_random_seed(7);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(random_bgm(1));
    // Setting the same seed again must restart the sequence from its beginning.
    set_bgm_random_seed(7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(random_bgm(1), first[i]);
}

}  // namespace
}  // namespace vl::audio
