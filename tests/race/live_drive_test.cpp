// A live race through the race session on the synthetic game folder: the logic client on the stand-in
// module (the native engine hands the race to kova_rire), keys held by script up to the goal, the race save
// it writes, that save replayed to the same race, and a restart in place.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/race_runs.h"
#include "config/keys.h"
#include "data/folders.h"
#include "drive/kova_client.h"
#include "drive/race_save.h"
#include "drive/trace_log.h"
#include "input/pad_poll.h"
#include "platform/window.h"
#include "race/replay_player.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// What a race left in its replay: the player's position and the play state of every frame.
struct RaceFrames {
    std::vector<float> z;
    std::vector<int> states;
    bool operator==(const RaceFrames&) const = default;
};

RaceFrames frames_of(const ReplayPlayer& s, int last) {
    RaceFrames r;
    const ReplayTrack& t = s.replay.tracks[static_cast<size_t>(s.replay.player)];
    for (int f = 0; f <= last; ++f) {
        r.z.push_back(t.position(f).z);
        r.states.push_back(s.replay.play_state(f));
    }
    return r;
}

// Runs the session's race one logic step at a time until the goal (play state 8) plus `after` steps, or
// until `limit` steps; answers the goal's frame (-1 when none).
int drive_to_goal(ReplayPlayer& s, int after, int limit) {
    int goal = -1;
    for (int i = 0; i < limit && s.client && s.client->running(); ++i) {
        s.advance_frames(1);
        const int last = static_cast<int>(s.scene_time);
        if (goal < 0 && s.replay.play_state(last) == 8) goal = last;
        if (goal >= 0 && last >= goal + after) break;
    }
    return goal;
}

std::vector<std::string> saves_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

class LiveDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!f_.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        set_work_dir(f_.work.file("work"));
        RaceSave::set_enabled(true);
        pad_backend_fake([](std::vector<PadRaw>&) {});  // no controller
    }
    void TearDown() override {
        pad_backend_fake(nullptr);
        set_work_dir("");
        RaceSave::set_enabled(false);
    }
    void options(ReplayPlayer& s, std::vector<std::string> list) {
        for (size_t i = 0; i < list.size(); ++i)
            ASSERT_TRUE(s.parse_arg(list[i], [&] { return ++i < list.size() ? list[i] : std::string(); })) << list[i];
    }

    test::RaceFolder f_{300.0f};
    test::ScopedEnv saves_{"VL_RACE_SAVE_DIR", f_.saves()};
    test::ScopedEnv save_switch_{"VL_RACE_SAVE", std::nullopt};
};

TEST_F(LiveDrive, KeysDriveToTheGoalAndTheSaveReplaysTheSameRace) {
    ReplayPlayer s;
    options(s, {"--drive", f_.template_path(), "--drive-keys", "5-100000:gas"});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.start_client());
    ASSERT_TRUE(s.replay.start_rire("", false));
    const int goal = drive_to_goal(s, 20, 3000);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GT(goal, 10) << log;
    EXPECT_NE(log.find("drive: frame 60, "), std::string::npos) << "the once-a-second line\n" << log;

    const int last = static_cast<int>(s.scene_time);
    const RaceFrames race = frames_of(s, last);
    EXPECT_GT(race.z[static_cast<size_t>(last)], race.z[5] + 250) << "the car drove to its goal";
    ASSERT_TRUE(s.race_save.is_open());
    EXPECT_EQ(s.race_save.steps(), static_cast<uint32_t>(last));
    const std::string save = s.race_save.path();
    s.race_save.finish();
    ASSERT_EQ(kova_log_inputs(save).size(), static_cast<size_t>(last));

    ReplayPlayer again;
    options(again, {"--drive", save, "--drive-inputs"});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(again.start_client());
    ASSERT_TRUE(again.replay.start_rire("", false));
    for (int i = 0; i < last; ++i) again.advance_frames(1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(again.race_save.is_open()) << "a replayed save writes no save";
    ASSERT_EQ(static_cast<int>(again.scene_time), last) << log;
    EXPECT_TRUE(frames_of(again, last) == race) << "the save's inputs give the same race";
    EXPECT_EQ(saves_in(f_.saves()).size(), 1u);
}

TEST_F(LiveDrive, TheRestartKeyStartsANewRaceInPlace) {
    key_bindings() = default_key_bindings();
    ReplayPlayer s;
    options(s, {"--drive", f_.template_path(), "--drive-hold", "1,0,0"});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.start_client());
    ASSERT_TRUE(s.replay.start_rire("", false));
    s.advance_frames(30);
    EXPECT_EQ(static_cast<int>(s.scene_time), 30);

    window::Event restart;
    restart.type = window::EventType::key_down;
    restart.key_code = key_bindings().of(KeyAction::restart).front().key;
    s.event(restart);
    s.advance_frames(5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<int>(s.scene_time), 5) << "a new race from frame 0\n" << log;
    EXPECT_EQ(s.race_save.steps(), 5u);
    EXPECT_TRUE(s.client->running());
}

}  // namespace
}  // namespace vl
