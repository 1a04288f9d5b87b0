// Event scenes: which car tracks of a scene folder hold a car, the story series of a folder, and the area
// options of an episode's scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/event_scenes.h"
#include "drive/drive_lookup.h"
#include "fixtures/scene_set_writer.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

struct Track {
    uint32_t count = 2;
    float last = 10;
    uint32_t first_record = 384;
    size_t size = 384 + 2 * 384;
    float value = 0;       // written into the records' float at bytes 16..19
    int value_record = -1;  // the record it goes into, -1 none
};

std::vector<unsigned char> track_bytes(const Track& t) {
    std::vector<unsigned char> b(t.size, 0);
    if (b.size() >= 284) {
        std::memcpy(b.data() + 260, &t.count, 4);
        std::memcpy(b.data() + 268, &t.last, 4);
        std::memcpy(b.data() + 280, &t.first_record, 4);
    }
    const size_t at = t.first_record + size_t(t.value_record) * 384 + 16;
    if (t.value_record >= 0 && at + 4 <= b.size()) std::memcpy(b.data() + at, &t.value, 4);
    return b;
}

TEST(SceneTrack, ACarNeedsARecordWithAFiniteNonZeroValueWithinTheCountAndTheLastFrame) {
    struct Case {
        const char* what;
        Track track;
        bool car;
    };
    Track real;
    real.value = 12.5f;
    real.value_record = 1;
    Track shorter = real;
    shorter.size = 511;
    Track none = real;
    none.count = 0;
    Track negative = real;
    negative.last = -1;
    Track empty = real;
    empty.value_record = -1;
    Track not_a_number = real;
    not_a_number.value = std::numeric_limits<float>::quiet_NaN();
    Track beyond_count = real;
    beyond_count.count = 1;
    Track beyond_last = real;
    beyond_last.last = 0.5f;
    Track cut = real;
    cut.size = 384 + 384 + 100;  // the second record runs past the end
    const Case cases[] = {
        {"a real record", real, true},           {"shorter than 512 bytes", shorter, false},
        {"no records", none, false},             {"a negative last frame", negative, false},
        {"only empty records", empty, false},    {"a NaN", not_a_number, false},
        {"beyond the count", beyond_count, false}, {"beyond the last frame", beyond_last, false},
        {"the record cut off", cut, false},
    };
    for (const Case& c : cases) EXPECT_EQ(scene_track_bytes_have_car(track_bytes(c.track)), c.car) << c.what;
}

TEST(SceneFolder, TheStorySeriesIsNamedAfterESeries) {
    const std::vector<std::string> names = series_names();
    int index_009a = 0;
    for (int n = 1; n < int(names.size()); ++n)
        if (names[size_t(n)] == "009A") index_009a = n;
    ASSERT_GT(index_009a, 0);
    EXPECT_EQ(scene_story_series("/game/data_jp/scene/ESeries_009A/FrontEvent"), index_009a);
    EXPECT_EQ(scene_story_series("/game/data_jp/scene/ESeries_009A"), index_009a);
    EXPECT_EQ(scene_story_series("/game/data_jp/scene/ESeries_NOPE/RearEvent"), 0);
    EXPECT_EQ(scene_story_series("/game/data_jp/scene/Attract01"), 0);
}

TEST(SceneFolder, AnEpisodesSceneTakesItsAreaAndTheNight) {
    std::vector<std::string> list;
    event_scene_course(0, false, true, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "--replay-area");
    EXPECT_EQ(list[2], "--drive-time");
    EXPECT_EQ(list[3], "night");
    list.clear();
    event_scene_course(0, true, false, list);
    EXPECT_EQ(list.size(), 2u) << "by day: the area alone";
}

// A scene folder whose cameras give a span but which has no car track to load: the flow races instead, and
// says so; a folder without camera data is no scene at all and says nothing.
TEST(SceneFolder, ASceneWithNoCarTrackThatLoadsLeavesItToTheRace) {
    test::TempDir dir;
    test::ShotSpec shot;
    shot.length = 100;
    const std::vector<uint8_t> cam = test::ees_cam_data({shot});
    test::write_text(dir.file("CamData.EES"), std::string(cam.begin(), cam.end()));
    for (const bool cameras : {true, false}) {
        FlowContext ctx;
        ctx.event_path = cameras ? dir.path() : dir.file("none");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(start_flow_event(ctx, false)) << cameras;
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string line = "flow: event: the scene " + ctx.event_path + " did not load: the race\n";
        EXPECT_EQ(log.find(line) != std::string::npos, cameras) << log;
        EXPECT_FALSE(G.racing);
    }
}

}  // namespace
}  // namespace vl
