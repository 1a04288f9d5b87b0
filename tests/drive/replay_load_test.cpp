/*
 * Whole recordings are written into a fake game folder, loaded by path, and judged by the course
 * they choose, the tracks they fill and the text they print. Course sets up three course groups,
 * two of them over the same ground, and writes trace logs; SceneSet builds on it with a folder of
 * car, event and environment files. The course outlines must be there before a load, because a
 * group can be chosen from the car's positions while loading. The last test skips files and starts
 * a live replay from records added directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/car_ids.h"
#include "drive/replay.h"
#include "fixtures/course_writer.h"
#include "fixtures/scene_set_writer.h"
#include "fixtures/trace_stream.h"

namespace {

using vl::Replay;
using vl::test::car_at;
using vl::test::disp_record;
using vl::test::FakeGame;
using vl::test::TraceRecord;

// Which stage field counts depends on the mode: mode 5 takes ta_stage and logs its ramp as -1,
// mode 4 takes ramp. The car type is 8, the rest zero.
std::vector<uint8_t> init_payload(int mode, int ta_stage, int ramp) {
    std::vector<uint8_t> p(1128, 0);
    auto put = [&](size_t at, int32_t v) { std::memcpy(p.data() + at, &v, 4); };
    put(0, 8);
    put(112, mode);
    put(424, ta_stage);
    put(244, ramp);
    return p;
}

std::vector<uint8_t> word(int32_t v, size_t size = 8) {
    std::vector<uint8_t> p(size, 0);
    std::memcpy(p.data(), &v, 4);
    return p;
}

// A course with two groups over the same ground (Tokyo and Osaka: 0..1000 square) and Hakone far away.
struct Course : ::testing::Test {
    FakeGame game;
    Course() {
        const auto square = vl::test::outline_square(0, 0, 1000, 1000);
        // The section numbers differ by group (101, 301, 12), so section_at tells which group's
        // outlines were loaded although Tokyo and Osaka cover the same square.
        vl::test::write_outlines(game, "A_TOKYO", vl::test::sect_lua({{101, square}}));
        vl::test::write_outlines(game, "A_OSAKA", vl::test::sect_lua({{301, square}}));
        vl::test::write_outlines(game, "A_HAKONE", vl::test::sect_lua({{12, vl::test::outline_square(5000, 0, 6000, 1000)}}));
    }
    // Two triangles cover the square from 0 to 1000 at height y, in the group's DAY_NML set. The
    // cars in log() drive at height 2, so y = 1 puts road just beneath them.
    void road(const std::string& group, const std::string& area, int section, float y) {
        vl::test::write_section_model(game, group + "_DAY_NML", area, section,
                                      vl::test::road_model({{"R_ROAD_0", {{0, y, 0, 1000, y, 0, 0, y, 1000},
                                                                           {1000, y, 0, 1000, y, 1000, 0, y, 1000}}}}));
    }
    // A trace log: configuration, the player's car at x = 100 + frame on frames 1..n, play state 2 from
    // frame 10, a recorded camera every frame, and a rival on frames 5 and 6.
    std::string log(const std::vector<uint8_t>& init, int n, float x0 = 100, std::vector<TraceRecord> extra = {}) {
        std::vector<TraceRecord> r{{1, 0, 0, init}};
        for (int f = 1; f <= n; ++f) {
            r.push_back({2, 0, uint32_t(f), std::vector<uint8_t>(24, 0)});
            r.push_back({10, 0, uint32_t(f), word(f >= 10 ? 2 : 1)});
            r.push_back({13, 0, uint32_t(f), disp_record(car_at(x0 + f, 2, 100))});
            std::vector<uint8_t> cam(80, 0);
            const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::memcpy(cam.data(), view, 64);
            r.push_back({15, 0, uint32_t(f), cam});
            if (f == 5 || f == 6) {
                vl::test::DispSpec rival = car_at(x0, 2, 200);
                rival.type = 30;
                r.push_back({17, 2, uint32_t(f), disp_record(rival)});
            }
            r.push_back({23, 0, uint32_t(f), std::vector<uint8_t>(16, 0)});
        }
        // Extra records follow the last frame whatever frame number they carry. The path is the
        // same at every call, so a second log in one test replaces the first.
        r.insert(r.end(), extra.begin(), extra.end());
        const std::string path = game.path("race.bin");
        vl::test::write_bytes(path, vl::test::trace_bytes(r));
        return path;
    }
};

TEST_F(Course, TraceLogLoadsAndTakesTheRacesCourse) {
    const std::vector<TraceRecord> extra = {
        {17, 1, 10000001, disp_record(car_at(1, 2, 3))},  // beyond every race: skipped
        {17, 1, 50000, disp_record(car_at(1, 2, 3))},     // beyond what the file could hold: skipped
        {99, 0, 3, {1, 2, 3}},                            // unknown kind
    };
    const std::string path = log(init_payload(5, 131, 0), 60, 100, extra);
    Replay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.load(path, "", true));
    const std::string err = testing::internal::GetCapturedStderr();
    // Compared as a whole, so the three extra records may not add a line. Play state 2 runs from
    // frame 10 to 60, which makes the 51 frames in Run.
    EXPECT_EQ(err, "replay " + path +
                       ": kova log, frames 1..60 (51 in Run), player ECarType 8, recorded camera on 60 frames, rival "
                       "slot 2 ECarType 30 (5..6)\n"
                       "replay: course group A_OSAKA (the race's course: mode 5, ramp -1, TA stage 131)\n");
    EXPECT_EQ(r.stage, "A_OSAKA_NGT_NML");
    EXPECT_EQ(r.group, "A_OSAKA");
    EXPECT_EQ(r.source, path);
    EXPECT_EQ(r.from_scene, 0u);
    EXPECT_EQ(r.frame_count(), 61u);
    EXPECT_EQ(r.tracks[1].first, -1);
    EXPECT_EQ(r.sections.section_at(500, 500), 301);

    // A file cut inside its last record keeps every whole record before it.
    auto bytes = vl::test::trace_bytes(vl::test::read_trace_file(path));
    bytes.resize(bytes.size() - 100);
    vl::test::write_bytes(path, bytes);
    Replay cut;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cut.load(path, "A_OSAKA_X", false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut.stage, "A_OSAKA_X");
    EXPECT_EQ(cut.tracks[0].last, 60);
}

TEST_F(Course, ATraceLogWhoseFramesNeedMoreMemoryThanItsSizeJustifiesIsRefused) {
    // One record at a frame whose tables pass the floor, in a log just large enough (padded with a kind the
    // replay never keeps) that the frame is one it could hold by its record count. A player-car object
    // record grows the tables as much as any other.
    const uint32_t far = uint32_t(vl::kReplayTableFloor / Replay::frame_table_bytes()) + 100;
    // Without the padding the frame would be skipped as one the file cannot hold, as frame 50000
    // is in the test above, and the load would succeed.
    const std::vector<uint8_t> pad(size_t(far) * 12, 0);
    for (const uint16_t kind : {17, 3}) {
        const std::string path = log(init_payload(5, 131, 0), 60, 100,
                                     {{2, 0, 1, pad}, {kind, 1, far, disp_record(car_at(1, 2, 3))}});
        Replay r;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(r.load(path, "", false)) << kind;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("replay: cannot read " + path + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("kova log"), std::string::npos) << "no table was made\n" << err;
        EXPECT_LT(r.frame_count(), size_t(far)) << kind;
    }
}

TEST_F(Course, TraceLogWithoutCarsOrUnreadable) {
    const std::string path = game.path("init_only.bin");
    vl::test::write_bytes(path, vl::test::trace_bytes({{1, 0, 0, init_payload(5, 131, 0)}}));
    Replay r;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.load(path, "", false));
    std::string err = testing::internal::GetCapturedStderr();
    // The configuration says car type 8, yet the log gives 0: the player's type comes from display
    // records, and there are none here.
    EXPECT_NE(err.find("replay " + path + ": kova log, frames -1..-1 (0 in Run), player ECarType 0"), std::string::npos) << err;
    EXPECT_NE(err.find("replay: " + path + " has no frames with a car\n"), std::string::npos) << err;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.load(game.path("missing.bin"), "", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "replay: cannot read " + game.path("missing.bin") + "\n");
}

TEST_F(Course, CourseGroupByPositionAndRoad) {
    // The configuration names Hakone (ramp 33), but the car starts in the square that Tokyo and Osaka both
    // cover: neither holds more samples, so the road under the car decides.
    road("A_OSAKA", "OSAKA", 301, 1.0f);
    // Mode 4 with ramp 33 means group Hakone, whose square starts at x = 5000, while the car
    // starts at 101. The configuration is dropped and the groups are tried by position.
    std::string path = log(init_payload(4, 0, 33), 60);
    Replay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.load(path, "", false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("replay: the race's course group A_HAKONE does not hold the start (101.0, 100.0): by position\n"
                       "replay: A_TOKYO holds every sample, road under the car on 0 of 24\n"
                       "replay: A_OSAKA holds every sample, road under the car on 24 of 24\n"
                       "replay: course group A_OSAKA (2 of 2 samples inside a section, road under the car)\n"),
              std::string::npos)
        << err;

    // With road under both, the first stays: Osaka is not tried once Tokyo has all 24.
    road("A_TOKYO", "C1", 101, 1.0f);
    // Both groups now hold the car and have road under it. The tie goes to the one tried first.
    // The log file is still the one written above.
    Replay both;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(both.load(path, "", false));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(both.group, "A_TOKYO");
    EXPECT_EQ(err.find("A_OSAKA holds"), std::string::npos) << err;

    // Only one group holds the car in Hakone's square.
    path = log(init_payload(0, 0, 0), 40, 5100);
    Replay hakone;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(hakone.load(path, "", false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("replay: course group A_HAKONE (2 of 2 samples inside a section, only group)\n"),
              std::string::npos);

    path = log(init_payload(0, 0, 0), 40, 9000);
    Replay nowhere;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nowhere.load(path, "", false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "replay: the car is outside the section polygons of every course group\n"),
              std::string::npos);
}

// A scene set: CarData0..3, CamData, Event.xmlt and Environment.Lua in one folder.
struct SceneSet : Course {
    std::string dir = "data/scene/ev01";
    // last is the file's own last-frame number. It can lie before the end of the frames, as 99.5
    // with 200 frames, or far past it, as 1000 with 50, and then the frames end the track.
    void car(int slot, const std::vector<std::optional<vl::test::DispSpec>>& frames, float last) {
        game.write(dir + "/CarData" + std::to_string(slot) + ".EES", vl::test::ees_car_data(frames, last));
    }
    // The car moves 1 along x per frame whatever speed says, so a speed of 0 gives a car that
    // moves without one.
    static std::vector<std::optional<vl::test::DispSpec>> driving(int n, float x, float speed) {
        std::vector<std::optional<vl::test::DispSpec>> f;
        for (int i = 0; i < n; ++i) f.push_back(car_at(x + i, 2, 100, speed));
        return f;
    }
};

TEST_F(SceneSet, CarDataFilesSlotsAndPlaceholders) {
    car(0, driving(200, 100, 10), 99.5f);
    car(1, driving(50, 300, 0), 1000);  // moving without a speed: a placeholder
    std::vector<std::optional<vl::test::DispSpec>> still(50, car_at(300, 2, 300, 0));
    still[40] = car_at(350, 2, 300, 0);  // no speed, at the same place at its first and last frames: drawn
    car(3, still, 1000);
    car(2, driving(30, 400, 5), 1000);
    // The list goes by slot: 222 for slot 0, 5 for slot 1, nothing for slot 2 and 144 for slot 3.
    // The 7 before it is the stage.
    game.write(dir + "/Environment.Lua", vl::test::environment_lua(7, {222, 5, std::nullopt, 144}));
    // Unsets the variable so that the default shift applies, which turns actor 222 into car id 222
    // + 5 = 227. The switches are read again after the change, or an earlier value would stay in
    // force.
    vl::test::ScopedEnv shift("VL_EES_ACTOR_SHIFT", std::nullopt);
    vl::reread_replay_switches();

    Replay r;
    testing::internal::CaptureStderr();
    // The number in the file name picks the player, slot 2, but the other three files of the
    // folder are loaded as well.
    ASSERT_TRUE(r.load(game.path(dir + "/CarData2.EES"), "", false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.from_scene, 1u);
    EXPECT_EQ(r.player, 2);
    EXPECT_EQ(r.tracks[0].first, 0);
    EXPECT_EQ(r.tracks[0].last, 99) << "the last-frame float 99.5 reads frames 0..99";
    EXPECT_EQ(r.tracks[0].frames.size(), 200u);
    EXPECT_FALSE(r.tracks[0].placeholder);
    EXPECT_TRUE(r.tracks[1].placeholder);
    EXPECT_FALSE(r.tracks[3].placeholder);
    const std::string shifted = "CRC_AIRPORT_BUS";  // car id 227
    EXPECT_EQ(r.tracks[0].name, shifted) << "actor 222 names car id 227";
    EXPECT_EQ(r.tracks[1].name, "") << "actor 5 names no car";
    EXPECT_EQ(r.tracks[3].name, "CRC_LOCAL_DUMMY");
    EXPECT_EQ(r.scene_stage, 7);
    EXPECT_EQ(r.scene_folder, game.path(dir));
    EXPECT_EQ(r.stage, "A_TOKYO_DAY_NML");
    EXPECT_NE(err.find("replay " + game.path(dir + "/CarData2.EES") + ": EES car 2, frames 0..29, 0 camera shots, cars 0 (0..99, " + shifted +
                       ") 1 (0..49, placeholder) 2 (0..29) 3 (0..49, CRC_LOCAL_DUMMY)\n"),
              std::string::npos)
        << err;

    // The same replay loading a trace log with traffic, then the scene set again: no traffic of the log.
    vl::test::DispSpec truck = car_at(500, 2, 500);
    truck.type = 146;
    const std::string traced = log(std::vector<uint8_t>(1128, 0), 20, 100, {{18, 4, 15, disp_record(truck)}});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.load(traced, "", false));
    EXPECT_EQ(r.traffic(15).size(), 1u);
    // The log left traffic at frame 15 and, being past frame 10, play state 2. A scene set brings
    // neither, so both must be emptied by the load itself.
    ASSERT_TRUE(r.load(game.path(dir + "/CarData2.EES"), "", false));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.traffic(15).empty());
    EXPECT_EQ(r.play_state(15), -1);

    // Another name makes slot 0 the player's, read from that file; a negative last frame reads nothing.
    game.write(dir + "/other.EES", vl::test::ees_car_data(driving(20, 100, 10), -1));
    Replay other;
    testing::internal::CaptureStderr();
    // The load fails for want of a player frame, but the rival files are read all the same, so
    // CarData1 is in its track.
    EXPECT_FALSE(other.load(game.path(dir + "/other.EES"), "", false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has no frames with a car"), std::string::npos);
    EXPECT_EQ(other.player, 0);
    EXPECT_EQ(other.tracks[1].first, 0) << "CarData1.EES of the same folder";
}

TEST_F(SceneSet, BrokenCarDataFiles) {
    car(0, driving(20, 100, 10), 100);
    std::vector<uint8_t> bad = vl::test::ees_car_data(driving(10, 100, 10), 100);
    // 0x80000001 * 384 is 0xC000000180, and its low 32 bits are 0x180 = 384, the size written at
    // 284. A check done in 32 bits would accept the file; it must be refused for the real product.
    const uint32_t wrapped = 0x80000001u;  // 384 * n wraps 32 bits to 384
    std::memcpy(bad.data() + 260, &wrapped, 4);
    std::memcpy(bad.data() + 284, "\x80\x01\x00\x00", 4);
    game.write(dir + "/CarData1.EES", bad);
    game.write(dir + "/CarData2.EES", std::vector<uint8_t>(511, 0));
    Replay r;
    testing::internal::CaptureStderr();
    // A broken rival file leaves its track empty and the load goes on. The same file loaded as the
    // player's own fails, at the end of the test.
    ASSERT_TRUE(r.load(game.path(dir + "/CarData0.EES"), "", false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(game.path(dir + "/CarData1.EES") + ": not a CarData EES (sizes don't add up)\n"), std::string::npos);
    EXPECT_TRUE(r.tracks[1].frames.empty());
    EXPECT_TRUE(r.tracks[2].frames.empty());

    Replay p;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.load(game.path(dir + "/CarData1.EES"), "", false));
    testing::internal::GetCapturedStderr();
}

TEST_F(SceneSet, EventHidesActorsAndTheScenesCourse) {
    car(0, driving(100, 5100, 10), 1000);  // in Hakone
    // An entry is start, end and CAR_ID, and the slot is CAR_ID - 1: {100, 200, 3} hides slot 2.
    // Of the five entries three remain, as car 5 has no slot and 50 to 40 is no span.
    game.write(dir + "/Event.xmlt", vl::test::event_xmlt({
                                        {100, 200, 3},
                                        {10, 20, 5},             // car 5: ignored
                                        {50, 40, 2},             // ends before it starts
                                        {60, 70, 1},
                                        {30, 40, std::nullopt},  // no car id up to the list's end: slot 0
                                    }));
    game.write(dir + "/Environment.Lua", vl::test::environment_lua(std::nullopt, {std::nullopt, 227, 143, 0}));
    vl::test::ScopedEnv shift("VL_EES_ACTOR_SHIFT", "off");
    vl::reread_replay_switches();
    Replay r;
    // Set before the load, since the environment file written here has no STAGE to replace the 3.
    // With area 1 they lead to Hakone, where the car also is.
    r.scene_stage = 3;
    r.scene_area = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.load(game.path(dir + "/CarData0.EES"), "", true));
    const std::string err = testing::internal::GetCapturedStderr();
    vl::reread_replay_switches();
    ASSERT_EQ(r.scene_hides.size(), 3u);
    EXPECT_EQ((std::vector<int>{r.scene_hides[0].slot, r.scene_hides[0].first, r.scene_hides[0].end}),
              (std::vector<int>{2, 100, 200}));
    EXPECT_EQ(r.scene_hides[1].slot, 0);
    EXPECT_EQ(r.scene_hides[2].slot, 0);
    EXPECT_EQ(r.scene_hides[2].first, 30);
    EXPECT_EQ(r.tracks[1].name, "CRC_AIRPORT_BUS") << "no shift with VL_EES_ACTOR_SHIFT=off";
    EXPECT_EQ(r.tracks[2].name, vl::car_id_name(143));
    EXPECT_EQ(r.tracks[3].name, "");
    EXPECT_EQ(r.scene_stage, 3) << "no STAGE: unchanged";
    EXPECT_NE(err.find("replay: course group A_HAKONE (the scene's course, --replay-area 1; 4 of 4 samples inside a section)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(r.stage, "A_HAKONE_NGT_NML");

    // A block without its own CAR_ID reads the next block's; the list's end stops the search.
    const std::string open = vl::test::event_xmlt({{5, 6, std::nullopt}, {7, 8, 4}}, true);
    game.write(dir + "/Event.xmlt", open);
    Replay later;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(later.load(game.path(dir + "/CarData0.EES"), "", true));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(later.scene_hides.size(), 2u);
    EXPECT_EQ(later.scene_hides[0].slot, 3) << "the later block's CAR_ID 4";
}

TEST(ReplayGroups, CourseGroupOfConfiguration) {
    const struct {
        // The columns are mode, TA stage, ramp and the expected group, -1 for none. Mode 5 goes by
        // the TA stage, so {5, 131, 0} is 3, and modes 4, 6 and 7 go by the ramp, so {4, 0, 33} is
        // 1. Mode 3 gives -1 with both filled in.
        int mode, ta, ramp, group;
    } cases[] = {
        {5, 143, 0, -1}, {4, 0, 33, 1}, {6, 0, 1, 3},   {7, 0, 72, 9},  {4, 0, 2, -1},  {5, 123, 0, 0},
        {5, 131, 0, 3},  {5, 152, 0, 9}, {5, 153, 0, -1}, {5, 144, 0, 6}, {3, 130, 4, -1}, {7, 0, 61, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(vl::course_group_of_config(c.mode, c.ta, c.ramp), c.group) << c.mode << " " << c.ta << " " << c.ramp;
    EXPECT_EQ(vl::race_stage_guess(4, 0, 33, true), "A_HAKONE_NGT_NML");
    EXPECT_EQ(vl::race_stage_guess(5, 150, 0, false), "A_TURNPIKE_DAY_NML");
    EXPECT_EQ(vl::race_stage_guess(5, 143, 0, false), "");
}

TEST_F(Course, LiveReplayStartsAfterTheInitFrame) {
    Replay r;
    r.begin_records();
    const auto init = init_payload(5, 123, 0);
    r.add_record(1, 0, 0, init.data(), uint32_t(init.size()));
    testing::internal::CaptureStderr();
    // A start without a car fails and says so, but leaves the Replay usable: adding the car at
    // frame 0 and starting again succeeds with the same configuration.
    EXPECT_FALSE(r.start_rire("", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: the simulation gave no player car\n");
    const auto car = disp_record(car_at(100, 2, 100));
    r.add_record(13, 0, 0, car.data(), uint32_t(car.size()));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(r.start_rire("", true));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.stage, "A_TOKYO_NGT_NML");
    EXPECT_EQ(r.tracks[0].first, 0);
}

}  // namespace
