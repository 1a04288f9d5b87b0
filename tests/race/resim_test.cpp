// Records a trace log lacks, made again from the logic (or, for the story gaps, from the log's race
// records), and the carry-over file a run starts from.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "data/folders.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"
#include "race/replay_player.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A trace replay of frames 0..frames-1 with a player car and a race record on each frame: the race's
// distances at bytes 12 (own), 16, 20 and 24.
void race_replay(Replay& r, int frames, float own, float a, float b, float c) {
    // Records are added between begin_records() and end_records(). The track is filled by hand
    // afterwards, with a car on every frame, because the race records carry no poses.
    r.begin_records();
    for (int f = 0; f < frames; ++f) {
        uint8_t race[36] = {};
        for (auto [at, v] : {std::pair{12, own}, {16, a}, {20, b}, {24, c}}) std::memcpy(race + at, &v, 4);
        r.add_record(kTraceRaceInfo, 0, static_cast<uint32_t>(f), race, sizeof race);
    }
    r.end_records();
    ReplayTrack& t = r.tracks[0];
    t.frames.resize(static_cast<size_t>(frames));
    for (auto& f : t.frames) f.has_car = 1;
    t.finish();
}

// Marks one record of each kind that the re-simulation looks for.
void all_kinds(Replay& r) {
    // One record at frame 0 is enough for a kind to count as present. Kinds 28 and 31, which the
    // log line further down also names, are not in this list; they are marked through the flag
    // bits below.
    for (int kind : {25, 26, 27, 29, 30, 35, 36}) {
        uint8_t rec[48] = {};
        r.set_hud_record(hud_slot_of(kind), 0, rec, sizeof rec);
    }
    r.place_ok[0] |= 2;
    r.mirror_flags[0] |= 2;
}

// With every kind present the call succeeds and prints nothing. The live player has an empty
// replay and still succeeds, because being live is enough.
TEST(HelperRecords, NothingMissingNothingRun) {
    ReplayPlayer s;
    race_replay(s.replay, 4, 0, 0, 0, 0);
    all_kinds(s.replay);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.helper_records());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ReplayPlayer live;
    live.rire = true;
    EXPECT_TRUE(live.helper_records()) << "a live race lacks nothing";
}

// The result is false because the simulation did not run, even though the story records are filled
// in. Each gap is a rival's distance minus the player's own: 150 - 100 = 50 and 90 - 100 = -10,
// while 1e30 counts as no distance and leaves 0.
TEST(HelperRecords, SwitchedOffTheStoryRecordsComeFromTheRaceRecords) {
    test::ScopedEnv off("VL_RESIM", "0");
    ReplayPlayer s;
    race_replay(s.replay, 5, 100.0f, 150.0f, 1e30f, 90.0f);
    s.replay.mode = 3;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.helper_records());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("replay: the log has no records 25 26 27 28 29 30 31 35 36 and the simulation did not run"
                       " (no INIT record with inputs after it in the log)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("replay: S2DInfoStory made from the log's S2DInfoRace from frame 0 on (5 frames)\n"),
              std::string::npos)
        << log;

    const int slot = hud_slot_of(kTraceStory);
    // The last of the five frames is checked, which shows that the records were made for the whole
    // run and not just its start.
    ASSERT_TRUE(s.replay.hud_ok[static_cast<size_t>(slot)][4]);
    const uint8_t* story = s.replay.hud[static_cast<size_t>(slot)][4].data();
    float gaps[3];
    std::memcpy(gaps, story, sizeof gaps);
    EXPECT_EQ(gaps[0], 50.0f);
    EXPECT_EQ(gaps[1], 0.0f) << "a distance of 1e30 gives no gap";
    EXPECT_EQ(gaps[2], -10.0f);
    // Bytes 12 to 14 say for each gap whether it is valid. They are what tells the 0 of the
    // missing rival from a real gap of 0.
    EXPECT_EQ(story[12], 1);
    EXPECT_EQ(story[13], 0);
    EXPECT_EQ(story[14], 1);
}

// The same set-up, but the mode is left at its default. Race records alone must not lead to story
// records, or a plain race would get story gaps.
TEST(HelperRecords, NotAStoryRaceGetsNoStoryRecords) {
    test::ScopedEnv off("VL_RESIM", "0");
    ReplayPlayer s;
    race_replay(s.replay, 3, 1, 2, 3, 4);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.helper_records());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("S2DInfoStory"), std::string::npos) << log;
    EXPECT_FALSE(s.replay.has_records(kTraceStory));
}

// The three calls build on each other in one work folder: first nothing is there, then the named
// file brings the folder with it, and finally the existing folder gets the game's file back.
TEST(RestoreCarryover, TheGamesFileOrTheNamedOne) {
    test::FakeGame game;
    game.write("data/Kova/ytCarryover.txt", "game\n");
    game.write("data/Kova/other.txt", "other\n");
    test::TempDir work;
    const std::string target = work.file("data/Kova/ytCarryover.txt");

    restore_carryover(work.path());
    EXPECT_FALSE(fs::exists(target)) << "without the folder and without VL_CARRYOVER nothing happens";

    const std::string mine = work.file("mine.txt");
    test::write_text(mine, "mine\n");
    {
        // The variable lives only inside this block, so the last call below runs without it and
        // must fall back to the game's file.
        test::ScopedEnv named("VL_CARRYOVER", mine);
        restore_carryover(work.path());
    }
    EXPECT_EQ(test::read_text(target), "mine\n");
    EXPECT_EQ(test::read_text(work.file("data/Kova/other.txt")), "other\n") << "the game's folder copied first";

    restore_carryover(work.path());
    EXPECT_EQ(test::read_text(target), "game\n") << "the folder exists: the game's file is put back";
}

}  // namespace
}  // namespace vl
