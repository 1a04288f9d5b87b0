// Stage gimmicks (loading, parameters, the three kinds of runners) and stage sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/stage_env_files.h"
#include "fixtures/stage_writer.h"
#include "fx/stage_gimmick.h"
#include "fx/stage_sounds.h"
#include "models/course.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// A zone set of one square surface per name, 100 wide, side by side along x from 0.
ShadeZones squares(const std::vector<std::string>& names) {
    ShadeZones z;
    // Square i covers x from 100i to 100i + 100 and z from 0 to 100, as two triangles sharing a
    // diagonal. The bounds and the triangle count are filled in by hand and have to agree with the
    // triangles.
    for (size_t i = 0; i < names.size(); ++i) {
        ShadeZones::Surface s;
        s.name = names[i];
        const float x0 = 100.0f * float(i), x1 = x0 + 100;
        s.tris.push_back({{Vec3{x0, 0, 0}, Vec3{x1, 0, 0}, Vec3{x1, 0, 100}}});
        s.tris.push_back({{Vec3{x0, 0, 0}, Vec3{x1, 0, 100}, Vec3{x0, 0, 100}}});
        s.min_x = x0, s.max_x = x1, s.min_z = 0, s.max_z = 100;
        z.surfaces.push_back(s);
        z.triangles += 2;
    }
    return z;
}

// A position callback: the car in zone k (x 100k + 50) at each frame of the text ('0'..'9'), else away.
StageGimmick::Position in_zones(const std::string& path) {
    // The text is captured by value because the callback outlives the argument. Frames before 0 or
    // past the end of the text count as away, at x 5000, outside the squares used here. A '3'
    // gives x 350, the middle of square 3.
    return [path](int f, Vec3& at, int& section) {
        const char c = f >= 0 && size_t(f) < path.size() ? path[size_t(f)] : '-';
        at = {c >= '0' && c <= '9' ? 100.0f * float(c - '0') + 50 : 5000.0f, 0, 50};
        section = -1;
        return true;
    };
}

TEST(GimmickParameters, KeysFillSetsAndActors) {
    StageGimmick g;
    g.read_parameters(
        "path = \"orphan\"\nmodel = \"orphan\"\nA = { name = \"SET_A\",\n"
        "  { path = \"rail_b_long_a\", model = \"w_big\", delay = 30, speed = 2.5, loop = 1, dir = 0,\n"
        "    pos = { 2, 3 }, rot = {0.5, 2, 3} },\n"
        "  -- speed = 7\n"
        "  { path = \"p2\", mymodel = \"x\" },\n}\nB = { name = Unquoted }\n");
    ASSERT_EQ(g.sets.size(), 2u);
    ASSERT_EQ(g.actors.size(), 2u) << "a path before any name is ignored";
    const StageGimmick::Actor& a = g.actors[0];
    EXPECT_EQ(a.path, "rail_b_long_a");
    EXPECT_EQ(a.model, "w_big");
    EXPECT_FLOAT_EQ(a.delay, 30);
    EXPECT_TRUE(a.loop);
    EXPECT_FALSE(a.dir);
    EXPECT_FLOAT_EQ(a.pos.x, 2);
    EXPECT_FLOAT_EQ(a.pos.y, 3);
    EXPECT_FLOAT_EQ(a.pos.z, 0) << "a third number missing is 0";
    EXPECT_FLOAT_EQ(a.rot.z, 3);
    // The commented speed stands after the first actor's block and before the next path, so it
    // goes to the actor opened last and replaces its 2.5.
    EXPECT_FLOAT_EQ(a.speed, 7.0f) << "a key on a comment line still counts";
    EXPECT_FLOAT_EQ(g.actors[1].speed, 1.0f);
    EXPECT_EQ(g.actors[1].model, "") << "mymodel is another key";
    EXPECT_EQ(g.sets[1].name, "") << "an unquoted name is empty and matches every zone";
    EXPECT_EQ(g.sets[0].actors, (std::vector<int32_t>{0, 1}));

    // Of the names contained in the text the longest wins: b, b_long and long all occur in
    // rail_b_long_a, and b_long, index 1, is chosen. No match gives -1.
    EXPECT_EQ(StageGimmick::match_name({"b", "b_long", "", "long"}, "rail_b_long_a"), 1);
    EXPECT_EQ(StageGimmick::match_name({"x"}, "rail"), -1);
    EXPECT_EQ(frame_number("w_01"), 1);
    // The digits of the name are joined into one number, whatever stands between them: 2, 1 and 0
    // give 210. Without a digit the number is 0.
    EXPECT_EQ(frame_number("w2_10x"), 210);
    EXPECT_EQ(frame_number("w"), 0);
}

class GimmickLoad : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(game.root());
    }
    void TearDown() override {
        set_game_root("");
        gfx::shutdown();
    }
    test::Bytes model() {
        test::CourseObject o;
        o.name = "OBJ";
        o.flags = 0x10000201;
        o.textures = {7};
        return test::gzip(test::course_model({o}));
    }
    void file(const std::string& rel, const std::string& text) { game.write(rel, text); }
    test::FakeGame game;
};

// The pool is sized by the set that uses a model most, not by the sum over the sets: ONE needs w
// twice and TWO three times, so three copies are made, not five.
TEST_F(GimmickLoad, PatternPoolHasACopyPerConcurrentUse) {
    const std::string dir = "data/effect/stage_effect/pattern_runner/S/";
    file(dir + "parameter/p.lua",
         "name = \"ONE\" path = \"r\" model = \"w\" path = \"r\" model = \"w\"\n"
         "name = \"TWO\" path = \"r\" model = \"w\" path = \"r\" model = \"w\" path = \"r\" model = \"w\""
         " path = \"r\" model = \"none\"\n");
    game.write(dir + "rail/r.bin", test::rail_file({{0, 0, 0}, {0, 0, 10}}));
    game.write(dir + "rail/short.bin", test::rail_file({}));
    for (const char* f : {"w_01", "w_02", "w_1"}) game.write(dir + "model/" + f + ".nud.gz", model());
    game.write(dir + "model/t.nut.gz", test::gzip(test::solid_nut({7}, {1, 2, 3, 255})));
    Course course;
    StageGimmick g;
    // The folder is S, so the stage name's _EXT_NML ending is dropped to find it. The six actors
    // are two from ONE and four from TWO, counting the one whose model is not found.
    ASSERT_EQ(g.load(course, "S_EXT_NML", StageGimmick::kPatternRunner, 200000), 6u);
    ASSERT_EQ(g.rails.size(), 1u) << "a rail under 12 bytes is no rail";
    ASSERT_EQ(g.patterns.size(), 3u) << "three at once in set TWO";
    EXPECT_EQ(g.patterns[0].numbers, (std::vector<int32_t>{1, 2})) << "w_1 repeats number 1";
    // Ids start at the base given to load, and each copy takes one per frame: with two frames the
    // copies begin at 200000, 200002 and 200004.
    EXPECT_EQ(g.patterns[1].first_id, 200002);
    EXPECT_EQ(g.patterns[2].first_id, 200004);
    EXPECT_EQ(g.actors[5].motion, -1) << "a model without frames is no model";
    EXPECT_EQ(g.actors[0].motion, 0);
    // Another kind and another base for a stage already loaded are ignored; load returns the actor
    // count it had and the kind stays as first loaded.
    EXPECT_EQ(g.load(course, "S_EXT_NML", StageGimmick::kGimmick, 0), 6u) << "the same stage again changes nothing";
    EXPECT_EQ(g.kind, StageGimmick::kPatternRunner);
}

TEST_F(GimmickLoad, AnimatedGimmicksRegisterTheirModelsAndShowWhenTriggered) {
    const std::string dir = "data/effect/stage_effect/gimmick/S/";
    test::ActSpec act;
    act.nodes = {{-1, {0, 0, 0}}};
    act.start = 0, act.end = 10, act.fps = 60;
    act.groups = {{0, {test::ActChannelSpec{1, 1, {0, 0, 10, 100}}}}};  // rises 10 a frame
    game.write(dir + "actor/lift.ACT", test::act_file(act));
    game.write(dir + "actor/broken.ACT", test::Bytes(40, 0));
    file(dir + "parameter/g.lua", "name = \"SET_FA_Lift\" path = \"lift_1\" model = \"m_lift\"\n"
                                  "path = \"nothing\" model = \"m_lift\"\n");
    game.write(dir + "model/m.nud.gz", model());
    Course course;
    StageGimmick g(0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(g.load(course, "S", StageGimmick::kGimmick, 0), 2u);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(g.acts.size(), 1u);
    EXPECT_EQ(g.actors[0].motion, 0);
    EXPECT_EQ(g.actors[1].motion, -1) << "no motion: disabled";
    EXPECT_NE(log.find("gimmick: gimmick S: 1 sets, 2 actors (1 with a model; 1 without a ACT, 0 without a model), 1 ACT files"),
              std::string::npos)
        << "the broken ACT file is skipped and the disabled actor counted\n" << log;
    g.zones = squares({"ZONE_SET_FA_Lift_00"});
    // Counts the course items carrying an actor's id, and how many of them are shown. Ids start at
    // 0 here because load was given 0 as its base.
    auto shown = [&](int id) {
        int n = 0, on = 0;
        for (const Course::Item& it : course.items)
            if (it.gimmick == id) ++n, on += it.shown ? 1 : 0;
        return std::pair<int, int>{n, on};
    };
    // Without any items, the later check of shown against registered would pass as 0 equal to 0.
    ASSERT_GT(shown(0).first, 0);
    const auto pos = in_zones(std::string(21, '0'));  // in the zone through frame 20
    g.update(course, 0, 0, pos, {});
    EXPECT_EQ(shown(0).second, 0) << "a trigger acts in the next step";
    // This update runs steps 1, 2 and 3. The trigger found in step 0 acts from step 1 on, so t is
    // 3 and the lift has risen 3 x 10 = 30.
    g.update(course, 0, 3, pos, {});
    EXPECT_EQ(shown(0).second, shown(0).first);
    EXPECT_FLOAT_EQ(g.actors[0].t, 3);
    const Course::Item* item = nullptr;
    for (const Course::Item& it : course.items)
        if (it.gimmick == 0) item = &it;
    EXPECT_FLOAT_EQ(item->world.m[13], item->rest.m[13] + 30);
    g.update(course, 0, 20, pos, {});
    EXPECT_FLOAT_EQ(g.actors[0].t, 10) << "the animation stops at its end";
    EXPECT_TRUE(g.actors[0].visible) << "the last pose stays while the car is in the zone";
    g.update(course, 0, 21, pos, {});
    EXPECT_TRUE(g.actors[0].visible) << "the car left in this step: the trigger of the step before still holds";
    g.update(course, 0, 22, pos, {});
    EXPECT_EQ(shown(0).second, 0) << "gone once the trigger is missing";
}

TEST(GimmickRun, AnimationWrapsAndDelayHides) {
    StageGimmick g(0);
    Act act;
    act.nodes = {{}};
    act.start = 10, act.end = 40, act.fps = 30;
    g.acts = {act};
    g.sets = {{"S", {0}, -1}};
    StageGimmick::Actor a;
    a.motion = 0;
    a.loop = true;
    a.delay = 30;
    g.actors = {a};
    g.zones = squares({"zone S"});
    const auto pos = in_zones(std::string(200, '0'));
    // Step 0 only finds the trigger, steps 1 to 30 use up the delay of 30, and step 31 is the
    // first to move the animation.
    for (int f = 0; f <= 30; ++f) g.step(f, pos);
    EXPECT_FALSE(g.actors[0].visible) << "hidden while the delay runs";
    EXPECT_FLOAT_EQ(g.actors[0].t, 10);
    g.step(31, pos);
    EXPECT_TRUE(g.actors[0].visible);
    EXPECT_FLOAT_EQ(g.actors[0].t, 10.5f) << "30 fps at 60 steps a second: half a frame per step";
    // Half a frame more gives 40.2, past the end at 40. Subtracting the length, 40 - 10 = 30,
    // keeps the overshoot and leaves 10.2 instead of falling back to exactly 10.
    g.actors[0].t = 39.7f;
    g.step(32, pos);
    EXPECT_NEAR(g.actors[0].t, 10.2f, 1e-4) << "40.2 wraps to 10.2";
}

class RailRun : public ::testing::Test {
protected:
    // Fills in by hand what load would read from files. Motion 0 is the index of the one rail, the
    // zone's name has to contain the set's name, and the pattern has to carry the actor's model
    // name, w.
    StageGimmick runner(StageGimmick::Kind kind, std::vector<Vec3> rail) {
        StageGimmick g(kind);
        g.rails = {std::move(rail)};
        g.sets = {{"S", {0}, -1}};
        StageGimmick::Actor a;
        a.motion = 0;
        a.model = "w";
        g.actors = {a};
        g.zones = squares({"zone S"});
        g.patterns = {{"w", {0, 1, 2, 3}, 200000, false, -1}};
        return g;
    }
};

TEST_F(RailRun, ASinglePointRailEndsAtOnceUnlessItLoops) {
    StageGimmick g = runner(StageGimmick::kRailRunner, {{5, 0, 5}});
    const auto pos = in_zones(std::string(10, '0'));
    g.step(0, pos);
    // A single point gives neither direction nor length, so the heading has to come out as a plain
    // 0 and not as the result of dividing by a zero length.
    EXPECT_FLOAT_EQ(g.actors[0].heading.x, 0);
    g.step(1, pos);
    EXPECT_FALSE(g.actors[0].visible) << "reached the end on its first move";
    StageGimmick looping = runner(StageGimmick::kRailRunner, {{5, 0, 5}});
    looping.actors[0].loop = true;
    for (int f = 0; f < 5; ++f) looping.step(f, pos);
    EXPECT_TRUE(looping.actors[0].visible);
    EXPECT_FLOAT_EQ(looping.actors[0].at.x, 5);

    StageGimmick delayed = runner(StageGimmick::kRailRunner, {{0, 0, 0}, {0, 0, 100}});
    // A rail runner differs here from the animated gimmick, which is hidden during its delay: ten
    // steps in, it still stands visible at the first point.
    delayed.actors[0].delay = 30;
    for (int f = 0; f <= 10; ++f) delayed.step(f, pos);
    EXPECT_TRUE(delayed.actors[0].visible) << "a waiting rail runner shows at its start";
    EXPECT_FLOAT_EQ(delayed.actors[0].at.z, 0);
}

TEST_F(RailRun, MovesAlongTheRailAndFacesWhereAsked) {
    StageGimmick g = runner(StageGimmick::kRailRunner, {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}});
    g.actors[0].speed = 2;
    const auto pos = in_zones(std::string(40, '0'));
    // Step 0 places the runner and steps 1 to 3 move it 2 each, to z = 6. That is 6 from the first
    // point and 4 from the second, so the segment has already advanced to 1.
    for (int f = 0; f <= 3; ++f) g.step(f, pos);
    EXPECT_NEAR(g.actors[0].at.z, 6, 1e-4);
    EXPECT_EQ(g.actors[0].segment, 1) << "nearer the second point than the first";
    EXPECT_FLOAT_EQ(g.actors[0].heading.x, 0) << "the target moves on only at the next step";
    g.step(4, pos);
    // From about x 0, z 6, the third point at x 10, z 10 lies 10 across and 4 ahead; normalised, x
    // is 10 / sqrt(116), about 0.93.
    EXPECT_GT(g.actors[0].heading.x, 0.8f) << "then it steers to the third point";
    for (int f = 6; f <= 30; ++f) g.step(f, pos);
    EXPECT_TRUE(g.actors[0].finished);
    EXPECT_FALSE(g.actors[0].visible);

    StageGimmick::Actor a;
    a.dir = true;
    a.pos = {2, 3, 4};
    a.at = {7, 1, 9};
    // The second argument lies straight above the runner, so there is no horizontal direction to
    // turn to and only scale and place remain. pos acts as the scale and fills the diagonal; at
    // goes into elements 12 to 14.
    const Mat4 m = g.rail_matrix(a, {7, 50, 9});
    const float want[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 1, 9, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], want[i]) << i;
    a.dir = false;
    a.heading = {1, 0, 0};
    a.pos = {1, 1, 1};
    // With dir off the matrix follows the heading. For a heading along +x the third column is (1,
    // 0, 0) and the first (0, 0, -1), the cross product of up and heading.
    const Mat4 along = g.rail_matrix(a, {});
    EXPECT_FLOAT_EQ(along.m[8], 1) << "z along the travel";
    EXPECT_FLOAT_EQ(along.m[2], -1) << "x to its right";
    EXPECT_FLOAT_EQ(along.m[5], 1);
}

TEST_F(RailRun, PatternRunnerFlipsFramesPausesAndDiesWithItsZone) {
    StageGimmick g = runner(StageGimmick::kPatternRunner, {{0, 0, 0}, {0, 0, 1000}});
    g.actors[0].rot = {0.5f, 2, 3};
    // Speed 0 keeps the runner on its first point, so it cannot reach the rail's end while the
    // frames are counted.
    g.actors[0].speed = 0;
    const auto pos = in_zones(std::string(400, '0'));
    g.step(0, pos);  // created
    ASSERT_TRUE(g.actors[0].active);
    EXPECT_TRUE(g.patterns[0].in_use);
    std::string shown;
    for (int f = 1; f <= 124 + 16; ++f) {
        g.step(f, pos);
        shown += char('0' + g.patterns[0].numbers[size_t(g.actors[0].frame_index)]);
    }
    // 140 steps give 140 characters: 124 on number 1, then 16 in which each number lasts two steps
    // and the round 2, 3, 1 takes six.
    EXPECT_EQ(shown, std::string(124, '1') + "2233112233112233");
    for (int f = 141; f <= 141 + 120; ++f) g.step(f, pos);
    EXPECT_EQ(g.actors[0].frame_no, 1) << "paused again after three cycles";
    // An animated gimmick holds on for one more step, but a pattern runner ends in the very step
    // that finds the car away, and its pattern becomes free for another actor.
    g.step(262, in_zones(""));
    EXPECT_FALSE(g.actors[0].active) << "destroyed when the car is not in its zone";
    EXPECT_FALSE(g.patterns[0].in_use);
}

TEST_F(RailRun, UpdateCatchesUpAndScrubbingBackEqualsAFreshRun) {
    StageGimmick a = runner(StageGimmick::kRailRunner, {{0, 0, 0}, {0, 0, 50}, {50, 0, 50}});
    StageGimmick b = a;
    Course course;
    const auto pos = in_zones(std::string(30, '0') + std::string(10, '-') + std::string(30, '0'));
    a.update(course, 0, 60, pos, {});
    a.update(course, 0, 60, pos, {});  // the same frame steps nothing
    // The result is compared exactly with b, which never went to 60, so nothing from the later
    // frames may survive the restart. At 45 the car is in its second stay, so the run also covers
    // leaving the zone and entering it again.
    a.update(course, 0, 45, pos, {});  // back: starts over from the first frame
    b.update(course, 0, 45, pos, {});
    EXPECT_EQ(a.actors[0].at.x, b.actors[0].at.x);
    EXPECT_EQ(a.actors[0].at.z, b.actors[0].at.z);
    EXPECT_EQ(a.actors[0].visible, b.actors[0].visible);
    EXPECT_EQ(a.last_frame, 45);
}

TEST(GimmickZoziv, LockedSetsWaitForTheirGate) {
    StageGimmick g(1);
    g.stage = "A_TOKYO_DAY";
    g.sets = {{"SET_PA_Bird_B_1", {}, -1}, {"SET_PA_Bird_Z", {}, -1}, {"Other", {}, -1}};
    g.set_zoziv(16, [](int32_t frame, int32_t gate) { return gate == 1 && frame >= 100; });
    // A zoziv of 1 is a gate number to ask the callable about, -1 leaves the set unlocked, and -2
    // marks a ZOZIV set that stays closed even at frame 1000.
    EXPECT_EQ(g.sets[0].zoziv, 1);
    EXPECT_EQ(g.sets[1].zoziv, -2);
    EXPECT_EQ(g.sets[2].zoziv, -1);
    EXPECT_FALSE(g.set_allowed(g.sets[0], 99));
    EXPECT_TRUE(g.set_allowed(g.sets[0], 100));
    EXPECT_FALSE(g.set_allowed(g.sets[1], 1000));
    EXPECT_TRUE(g.set_allowed(g.sets[2], 0));
    g.set_zoziv(-1, {});
    EXPECT_FALSE(g.set_allowed(g.sets[0], 1000)) << "without a callable every ZOZIV set stays locked";
}

TEST(StageSounds, FilesGiveSetsOfEntries) {
    const auto sets = stage_sound_sets(
        "S = { name = \"Fire\",\n { path = \"NUD_TONE_RACE_HANABI2\", pos = 1, 2, 3, rot = {10, 20, 30}, dir = 2.9 },\n"
        " { path = \"other\", pos = { 4, 5, 6 } },\n  xname = \"q\", name_2 = \"q\", text = \"name\" },\n"
        "T = { name = \"Empty\" }\n");
    ASSERT_EQ(sets.size(), 3u) << "a quoted \"name\" counts as the key, names inside words do not";
    ASSERT_EQ(sets[0].entries.size(), 2u);
    const StageSound::Entry& e = sets[0].entries[0];
    EXPECT_EQ(e.tone, 15);
    EXPECT_FLOAT_EQ(e.pos.z, 3) << "numbers without braces read alike";
    // For a sound, rot holds distances and not angles: the first number is how far full volume
    // reaches, the second where the sound has faded out.
    EXPECT_FLOAT_EQ(e.near, 10);
    EXPECT_FLOAT_EQ(e.far, 20);
    // dir is the entry's duration in steps, cut to a whole number: 2.9 becomes 2.
    EXPECT_EQ(e.frames, 2);
    EXPECT_EQ(sets[0].entries[1].tone, -1);
    EXPECT_FLOAT_EQ(sets[0].entries[1].pos.y, 5);

    StageSound::Entry v;
    v.near = 100, v.far = 300;
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 100), 1);
    // Volume falls in a straight line between near and far: (300 - 200) / (300 - 100) = 0.5.
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 200), 0.5f);
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 300), 0);
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 900), 0);
    // With near equal to far the slope would divide by zero; the volume becomes a step instead,
    // full up to 100 and silent beyond.
    v.far = 100;
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 100), 1);
    EXPECT_FLOAT_EQ(stage_sound_volume(v, 101), 0);
}

TEST(StageSounds, SetsWalkTheirEntriesWhileTheCarStaysInTheZone) {
    test::FakeGame game;
    set_game_root(game.root());
    game.write("data/effect/stage_effect/sound/ST/parameter/a.lua", "name = \"OnlyName\"\n");
    StageSound none;
    EXPECT_EQ(none.load("ST_NML"), 0u);

    StageSound s;
    s.sets = stage_sound_sets("name = \"Fire\" path = \"NUD_TONE_RACE_HANABI1\" dir = 1 pos = {0, 0, 0} rot = {0, 100}"
                              " path = \"\" dir = 120");
    s.zones = squares({"zone Fire"});
    auto probe = [](const std::string& path) {
        return [path](int f, Vec3& car, int& section, Vec3& listener) {
            const char c = size_t(f) < path.size() ? path[size_t(f)] : '-';
            car = {c == '0' ? 50.0f : 5000.0f, 0, 50};
            section = -1;
            // The car's place decides whether the set sounds, the listener's distance how loud.
            // The listener is 50 from the entry at the origin, and with near 0 and far 100 that
            // gives a volume of 0.5.
            listener = {0, 0, 50};
            return true;
        };
    };
    const std::string path(300, '0');
    std::vector<StageSound::Play> plays = s.update(0, 0, probe(path));
    EXPECT_TRUE(plays.empty()) << "found in the zone, the set sounds from the next step";
    plays = s.update(0, 1, probe(path));
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].tone, 14);
    EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
    EXPECT_TRUE(s.update(0, 1, probe(path)).empty()) << "the same frame twice plays nothing new";
    // Step 1 plays the first entry for its single step, steps 2 to 121 belong to the silent one,
    // and in step 122 the set comes round to the first again.
    EXPECT_TRUE(s.update(0, 121, probe(path)).empty()) << "the silent entry holds 120 steps";
    EXPECT_EQ(s.update(0, 122, probe(path)).size(), 1u);
    EXPECT_EQ(s.update(0, 1, probe(path)).size(), 1u) << "back in time: every set starts over";
    // This test has no fixture to do it, so it resets the global root itself.
    set_game_root("");
}

}  // namespace
}  // namespace vl
