/*
 * Checks what a Replay decides for a frame: which cars are drawn, where playback ends and which
 * course sections belong to a view. The tracks are filled by hand with cars at known x positions,
 * so the expected lists follow from simple distances. Several rules change with from_scene: at 0
 * the player's track leads and the player is drawn even without a car, at 1 the shots set the end
 * and the player is treated like the other cars. A track whose length changes has to be finished
 * again before its end is asked for.
 */
#include <gtest/gtest.h>

#include "drive/replay.h"
#include "fixtures/course_writer.h"
#include "fixtures/scene_set_writer.h"

namespace {

using vl::Replay;

vl::ReplayFrame at(float x, float z = 0, uint8_t has_car = 1) {
    vl::ReplayFrame f;
    const auto p = vl::test::pose_matrix(x, 0, z);
    std::copy(p.begin(), p.end(), f.pose.m);
    f.has_car = has_car;
    return f;
}

// Four tracks of 100 frames; each holds its car at x = 10 * slot on every frame.
Replay four_cars(uint32_t from_scene) {
    Replay r;
    r.from_scene = from_scene;
    for (int k = 0; k < 4; ++k) {
        // The cars stand 10 apart, well over the 1.0 below which two cars count as one, so a test
        // has to move one to get a duplicate.
        r.tracks[k].frames.assign(100, at(10.0f * k));
        r.tracks[k].finish();
    }
    return r;
}

TEST(ReplayScene, SceneHideRanges) {
    Replay r;
    // Car 1 is hidden from frame 100 up to but not including 200.
    r.scene_hides.push_back({1, 100, 200});
    EXPECT_FALSE(r.scene_car_hidden(1, 99));
    EXPECT_TRUE(r.scene_car_hidden(1, 100));
    EXPECT_TRUE(r.scene_car_hidden(1, 199));
    EXPECT_FALSE(r.scene_car_hidden(1, 200));
    EXPECT_FALSE(r.scene_car_hidden(2, 150));
}

TEST(ReplayScene, CarsDrawnTraceLog) {
    Replay r = four_cars(0);
    EXPECT_EQ(r.cars_drawn(5, false), (std::vector<int>{0, 1, 2, 3}));
    // With true as the second argument the rivals are left out.
    EXPECT_EQ(r.cars_drawn(5, true), (std::vector<int>{0}));
    // The player is drawn even without a car at the frame; a rival needs has_car exactly 1.
    r.tracks[0].frames[6].has_car = 0;
    r.tracks[1].frames[6].has_car = 3;
    r.tracks[2].placeholder = true;
    r.hidden[3] = true;
    EXPECT_EQ(r.cars_drawn(6, false), (std::vector<int>{0}));
    // Both frames lie outside 0..99. Car 1 is neither hidden nor a placeholder, so it is the
    // missing frame that keeps it out, while the player stays.
    EXPECT_EQ(r.cars_drawn(-1, false), (std::vector<int>{0}));
    EXPECT_EQ(r.cars_drawn(100, false), (std::vector<int>{0}));
    // A hide range is stronger than the rule that the player is drawn without a car; {0, 6, 7}
    // covers frame 6 alone.
    r.scene_hides.push_back({0, 6, 7});
    EXPECT_EQ(r.cars_drawn(6, false), (std::vector<int>{}));

    // Two recordings of one car: closer than 1.0 drawn once (the lower index), 1.0 apart both.
    Replay d = four_cars(0);
    d.tracks[2].frames[8] = at(10.5f);
    d.tracks[3].frames[8] = at(31.0f);
    d.tracks[3].frames[9] = at(21.0f);
    // On frame 8 car 2 at 10.5 is 0.5 from car 1 and is dropped. On frame 9 cars 2 and 3 are at 20
    // and 21, exactly 1.0 apart, and both stay.
    EXPECT_EQ(d.cars_drawn(8, false), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(d.cars_drawn(9, false), (std::vector<int>{0, 1, 2, 3}));
    d.player = 2;  // the player first, then the others by index; the player's own place counts too
    // Car 1 is 0.2 from the player at x = 20 and loses its place in spite of its lower index,
    // since the player is taken first.
    d.tracks[1].frames[10] = at(20.2f);
    EXPECT_EQ(d.cars_drawn(10, false), (std::vector<int>{2, 0, 3}));
}

TEST(ReplayScene, CarsDrawnSceneSetBetweenFrames) {
    Replay r = four_cars(1);
    r.tracks[0].frames[41].has_car = 0;
    r.tracks[1].frames[41].has_car = 0;
    EXPECT_EQ(r.cars_drawn(40, false), (std::vector<int>{0, 1, 2, 3}));
    r.view_frame = 40;
    // Half way between frames 40 and 41 a car has to be there on both; with the fraction back at
    // 0, frame 40 alone decides.
    r.view_fraction = 0.5f;
    EXPECT_EQ(r.cars_drawn(40, false), (std::vector<int>{2, 3})) << "cars that vanish at 41 are not drawn between";
    EXPECT_EQ(r.cars_drawn(39, false), (std::vector<int>{0, 1, 2, 3})) << "only the frame being drawn";
    r.view_fraction = 0;
    EXPECT_EQ(r.cars_drawn(40, false), (std::vector<int>{0, 1, 2, 3}));
    r.tracks[0].frames[42].has_car = 0;
    EXPECT_EQ(r.cars_drawn(42, false), (std::vector<int>{1, 2, 3})) << "a scene player needs its car";
    // In a scene set the hidden flag takes out the player too.
    r.hidden[0] = true;
    EXPECT_EQ(r.cars_drawn(43, false), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.cars_drawn(-1, false), (std::vector<int>{}));
}

TEST(ReplayScene, EndFrameAndPlayState) {
    Replay r = four_cars(0);
    r.tracks[0].frames.resize(50);
    // Needed after the resize, so that the player's last car frame moves from 99 to 49.
    r.tracks[0].finish();
    r.shots.resize(1);
    r.shots[0].start = 90;
    r.shots[0].frames = 30;
    EXPECT_EQ(r.end_frame(), 49);
    r.from_scene = 1;
    // The shot gives 90 + 30 = 120, beyond the last frame of the tracks. Without shots the longest
    // track decides, 99, and not the player's 49.
    EXPECT_EQ(r.end_frame(), 120);
    r.shots.clear();
    EXPECT_EQ(r.end_frame(), 99);

    r.play_states = {0, 2, -1};
    EXPECT_EQ(r.play_state(1), 2);
    // Indexes outside the list give -1, the same value that a stored entry may have.
    EXPECT_EQ(r.play_state(-1), -1);
    EXPECT_EQ(r.play_state(3), -1);
}

TEST(ReplayScene, SectionsSeenFromTheCameras) {
    Replay r;
    r.tracks[0].frames.resize(40);
    // The player's x equals the frame number, so a frame tells the strip it is in: frame 15 is in
    // section 2.
    for (int f = 0; f < 40; ++f) r.tracks[0].frames[f] = at(float(f));
    r.tracks[0].finish();
    // Strips along x: 0..9 section 1, 10..19 section 2, 20..24 section 3, 25..39 section 4, all |z| <= 10.
    const float strips[4][2] = {{0, 9}, {10, 19}, {20, 24}, {25, 39}};
    for (int s = 0; s < 4; ++s)
        for (const auto& t : vl::test::outline_square(strips[s][0], -10, strips[s][1], 10))
            r.sections.triangles[s + 1].push_back({{t.x[0], t.x[1], t.x[2]}, {t.z[0], t.z[1], t.z[2]}});
    // Section 7 has no outline of its own and can appear only through its relation to section 2.
    r.sections.related_by_section[2] = {2, 7};

    // The camera at x = 5 is inside section 1, which wins over the player's place at frame 30 in
    // section 4.
    EXPECT_EQ(r.visible_sections({5, 0, 0}, 30), (std::vector<int32_t>{1}));
    EXPECT_EQ(r.visible_sections({15, 0, 0}, 30), (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(r.visible_sections({500, 0, 500}, 30), (std::vector<int32_t>{4})) << "outside: the player's section";
    EXPECT_EQ(r.visible_sections({500, 0, 500}, 15), (std::vector<int32_t>{2, 7}));
    Replay nowhere;
    EXPECT_EQ(nowhere.visible_sections({0, 0, 0}, 0), (std::vector<int32_t>{}));

    // Every camera stands outside the strips (chase and side), so each sample gives the player's section:
    // frames 0, 10 and 20; frame 25 is not sampled.
    EXPECT_EQ(r.sections_between(0, 25, -1), (std::vector<int32_t>{1, 2, 3, 7}));
    // The sample at frame 30 counts, and x = 30 adds section 4.
    EXPECT_EQ(r.sections_between(0, 30, 1), (std::vector<int32_t>{1, 2, 3, 4, 7}));
    // A range that starts after its end gives an empty list.
    EXPECT_EQ(r.sections_between(26, 25, -1), (std::vector<int32_t>{}));
}

}  // namespace
