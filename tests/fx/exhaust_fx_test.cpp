// Exhaust after-fire and engine-blow smoke, both re-simulated from the replay frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "drive/replay.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/after_fire.h"
#include "fx/engine_blow.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Long enough for the latest frame drawn below, 60, which lies well past the last event byte at
// frame 30.
constexpr int kFrames = 80;

// A replay whose slot-0 car drives along +z, with after-fire and engine-blow bytes on the given frames.
Replay exhaust_replay(const std::vector<int>& fire, int blow = -1) {
    // Frames given in `fire` and `blow` index the effect frames directly, so they must lie in
    // 0..79; the default blow of -1 sets no byte.
    Replay r;
    r.tracks.resize(1);
    ReplayTrack& t = r.tracks[0];
    t.frames.resize(kFrames);
    r.effects[0].resize(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        t.frames[size_t(i)].pose = Mat4::identity();
        // One unit along z a frame: the car is at z = 34 on frame 34, and eye_at then stands at z
        // = 14, a constant 20 units behind.
        t.frames[size_t(i)].pose.m[14] = float(i);
        t.frames[size_t(i)].has_car = 1;
        // Marks the effect frame as present. flags[0] carries the after-fire byte and flags[1] the
        // engine-blow byte, each set on single frames only.
        r.effects[0][size_t(i)].flags[2] = 1;
    }
    for (int f : fire) r.effects[0][size_t(f)].flags[0] = 1;
    if (blow >= 0) r.effects[0][size_t(blow)].flags[1] = 1;
    t.first = 0;
    t.last = kFrames - 1;
    return r;
}

// Gives each test a dummy graphics backend and a game folder of its own holding the two textures.
// The tests write muffler and parameter files into that folder before they load or draw an effect,
// as the effects take their data from there.
class ExhaustFx : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        std::vector<uint32_t> ids{0, 1, 2, 3, 4, 5, 6, 7, 8};
        game.write("data/effect/common_effect/nut/after_fire_anim.nut", test::solid_nut(ids, {255, 128, 0, 255}));
        game.write("data/effect/common_effect/nut/smoke.nut", test::solid_nut({31}, {200, 200, 200, 255}));
    }
    void TearDown() override {
        // The sink and the game root are set through free functions and would outlast the fixture,
        // so both are put back before the next test.
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    // Two outlets of muffler set "N" (kind 0) and, when asked, one of set "A" (kind 1).
    void mufflers(const std::string& car, bool with_a) {
        // Outlet positions are relative to the car. It drives along +z, so z = -2 puts them at its
        // rear, half a unit to either side.
        std::string text = "Muffler_NNum_N = 2\nMufflerPos_N_N = { {-0.5, 0.3, -2}, {0.5, 0.3, -2} }\n";
        if (with_a) text += "Muffler_ANum_N = 1\nMufflerPos_A_N = { {0, 0.3, -2.5} }\n";
        game.write("data/car/position/pos/getTirePos_" + car + ".lua", text);
    }
    void param(const std::string& file, const std::string& text) {
        game.write("data/effect/common_effect/parameter/" + file, text);
    }

    test::FakeGame game;
    const EyeAt eye_at = [](int f) { return Vec3{0, 2, float(f) - 20}; };
};

TEST_F(ExhaustFx, AfterFireSeekBackMatchesAStraightRun) {
    mufflers("AF_A", false);
    // At frame 34 the burst of frame 30 has flames of ages 0 to 4, while that of frame 10 has
    // already burnt out.
    const Replay r = exhaust_replay({10, 30});
    const DMat4 view = DMat4::identity(), vp = DMat4::identity();
    AfterFire straight;
    straight.load();
    straight.draw(r, 34, vp, view, eye_at, "AF_A", 0, 0, false, nullptr);
    ASSERT_FALSE(straight.out.empty());
    // Three flames per outlet and emitting frame of the second burst (ages 0..4); the first burst's
    // flames are past age 8 and draw nothing.
    EXPECT_EQ(straight.out.size(), 2u * 3 * 5 * 6);

    AfterFire seek;
    seek.load();
    // Going on to frame 60 and then back to 34 must leave nothing of the later frames behind: the
    // vertices have to equal those of an object that never went further than 34.
    seek.draw(r, 60, vp, view, eye_at, "AF_A", 0, 0, false, nullptr);
    seek.draw(r, 34, vp, view, eye_at, "AF_A", 0, 0, false, nullptr);
    ASSERT_EQ(seek.out.size(), straight.out.size());
    for (size_t i = 0; i < seek.out.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(seek.out[i].pos[k], straight.out[i].pos[k]);
    ASSERT_EQ(seek.parts.size(), straight.parts.size());
    EXPECT_TRUE(seek.anchor_set);
}

TEST_F(ExhaustFx, AfterFireBurstRules) {
    mufflers("AF_B", true);
    const DMat4 view = DMat4::identity(), vp = DMat4::identity();
    const Replay r = exhaust_replay({10});
    {  // muffler kind 1 takes the second scale
        AfterFire f;
        f.load();
        f.draw(r, 11, vp, view, eye_at, "AF_B", 0, 1, false, nullptr);
        ASSERT_EQ(f.out.size(), 2u * 3 * 6);  // ages 0 and 1 of one outlet, three flames each
        // The first two corners of a flame differ in x by its width, which shows the scale that
        // was used.
        EXPECT_NEAR(f.out[1].pos[0] - f.out[0].pos[0], 2.4, 1e-4);
    }
    {  // a car without outlets starts a burst but emits nothing
        AfterFire f;
        f.load();
        f.draw(r, 11, vp, view, eye_at, "AF_NONE", 0, 0, false, nullptr);
        EXPECT_TRUE(f.active);
        EXPECT_TRUE(f.flames.empty());
        EXPECT_TRUE(f.out.empty());
    }
    {  // a camera beyond DISP_RANGE cuts the burst; coming back needs a new byte
        AfterFire f;
        f.load();
        // The eye is far away on frame 12 alone. By frame 14 it is near again, but the only byte
        // was on frame 10, so the burst stays off.
        const EyeAt far = [](int i) { return i == 12 ? Vec3{0, 0, 5000} : Vec3{0, 2, float(i) - 20}; };
        f.draw(r, 14, vp, view, far, "AF_B", 0, 0, false, nullptr);
        EXPECT_FALSE(f.active);
        EXPECT_TRUE(f.out.empty());
    }
    {  // a frame without the car ends the burst and drops its flames
        Replay gap = exhaust_replay({10});
        // The burst from frame 10 is still running when the car goes missing two frames later.
        gap.tracks[0].frames[12].has_car = 0;
        AfterFire f;
        f.load();
        f.draw(gap, 12, vp, view, eye_at, "AF_B", 0, 0, false, nullptr);
        EXPECT_FALSE(f.active);
        EXPECT_TRUE(f.flames.empty());
    }
}

TEST_F(ExhaustFx, ShortColourOrScaleTablesKeepTheDefaults) {
    // COLOR has seven numbers and SCALE one, both too few, so each is dropped whole instead of
    // being filled in part. LIFE_SPAN in the same file is still taken, so one short table does not
    // reject the rest.
    param("AfterFireParam.lua", "COLOR = { 1, 0, 0, 1, 1, 0, 0 }\nSCALE = { 9 }\nLIFE_SPAN = 20\n");
    AfterFire f;
    f.load();
    EXPECT_FLOAT_EQ(f.p.color[0], 0.3f);
    EXPECT_FLOAT_EQ(f.p.scale[0], 1.8f);
    EXPECT_FLOAT_EQ(f.p.life_span, 20);
    // Eleven numbers are one group short of being accepted here, although every value present is
    // valid.
    param("EngineBlowParam.lua", "COLOR = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }\n");
    EngineBlow b;
    b.load();
    EXPECT_FLOAT_EQ(b.p.color[0], 0.8f);
}

TEST_F(ExhaustFx, EventStartsTakeTypeEightAndTheEarliestPerCar) {
    auto seed = [](int type, int car, int start) {
        return "<SEED><TYPE_ID>" + std::to_string(type) + "</TYPE_ID><CAR_ID>" + std::to_string(car) +
               "</CAR_ID><START_FRAME>" + std::to_string(start) + "</START_FRAME></SEED>";
    };
    // Only seeds in the POST_EFFECT list count, so car 3 in the CAMERA list and car 1 in the list
    // without a type are left out. Within it, type 7 is ignored and car 5 has no slot.
    const std::string text = "<DATA><LIST_TYPE>CAMERA</LIST_TYPE>" + seed(8, 3, 1) + "</DATA><DATA><LIST_TYPE>POST_EFFECT</LIST_TYPE>" +
                             seed(8, 2, 300) + seed(8, 2, 120) + seed(7, 1, 5) + seed(8, 5, 9) + seed(8, 4, 44) +
                             "</DATA><DATA>" + seed(8, 1, 2) + "</DATA>";
    game.write("scene/EV1/Event.xmlt", text);
    const std::array<int32_t, 4> starts = engine_blow_event_starts(game.path("scene/EV1"));
    // CAR_ID counts from 1 and the result from 0: car 2 has starts 300 and 120 and gives 120 at
    // index 1, car 4 gives 44 at index 3. A car without a start stays -1.
    EXPECT_EQ(starts, (std::array<int32_t, 4>{-1, 120, -1, 44}));
    // An empty folder name and a folder without the file both give -1 for every car, not an error.
    EXPECT_EQ(engine_blow_event_starts(""), (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(engine_blow_event_starts(game.path("scene/none")), (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

TEST_F(ExhaustFx, EngineBlowStartsAfterTheBlowOrAtTheEarlierEvent) {
    mufflers("EB_A", false);
    const Replay r = exhaust_replay({}, 20);
    const DMat4 view = DMat4::identity(), vp = DMat4::identity();
    EngineBlow b;
    b.load();
    b.draw(r, 20, vp, view, eye_at, "EB_A", 0, 0, 0, nullptr);
    EXPECT_EQ(b.sprites, 0u);  // the blow frame itself shows nothing
    b.draw(r, 30, vp, view, eye_at, "EB_A", 0, 0, 0, nullptr);
    // The byte is on frame 20 and smoke starts on the frame after it.
    EXPECT_EQ(b.start_frame, 21);
    EXPECT_GT(b.sprites, 0u);
    b.draw(r, 10, vp, view, eye_at, "EB_A", 0, 0, 0, nullptr);  // before the start: cleared
    EXPECT_EQ(b.sprites, 0u);
    EXPECT_TRUE(b.puffs.empty());

    EngineBlow ev;
    ev.load();
    // With an event at 12 and the blow's own start at 21, the earlier one wins. Frame 11 comes
    // before both and gives -1; from then on the answer stays 12, even at frame 40 when the blow
    // has happened too.
    ev.event_start = 12;
    EXPECT_EQ(ev.latch_frame(r, 11), -1);
    EXPECT_EQ(ev.latch_frame(r, 15), 12);
    EXPECT_EQ(ev.latch_frame(r, 40), 12);
    ev.event_start = 30;
    // Now the event at 30 is the later one, so the blow's 21 is taken although both have passed by
    // frame 40.
    EXPECT_EQ(ev.latch_frame(r, 40), 21);

    // Kind 1 without outlets falls back to kind 0; a car without any draws nothing.
    b.draw(r, 30, vp, view, eye_at, "EB_A", 0, 1, 0, nullptr);
    // EB_A has only the "N" set, so asking for kind 1 gives that set's two outlets.
    EXPECT_EQ(b.outlets.size(), 2u);
    EngineBlow none;
    none.load();
    none.draw(r, 30, vp, view, eye_at, "EB_NONE", 0, 0, 0, nullptr);
    EXPECT_EQ(none.sprites, 0u);
}

TEST_F(ExhaustFx, EngineBlowFarCameraStopsNewPuffs) {
    mufflers("EB_B", false);
    const Replay r = exhaust_replay({}, 5);
    const DMat4 view = DMat4::identity(), vp = DMat4::identity();
    // The blow on frame 5 starts the smoke near the eye; from frame 21 on the eye is thousands of
    // units away.
    const EyeAt far = [](int i) { return i > 20 ? Vec3{0, 0, 9000} : Vec3{0, 2, float(i) - 20}; };
    EngineBlow b;
    b.load();
    b.draw(r, 20, vp, view, far, "EB_B", 0, 0, 0, nullptr);
    // The newest puff is at the back of the list, so an unchanged frame there after ten more
    // frames shows that none was added.
    const int last = b.puffs.back().frame;
    b.draw(r, 30, vp, view, far, "EB_B", 0, 0, 0, nullptr);
    EXPECT_EQ(b.puffs.back().frame, last);
    // The puffs still alive are drawn, faded to nothing by the distance.
    ASSERT_GT(b.sprites, 0u);
    // Distance fades the alpha instead of removing the sprites, which is why the count above is
    // not zero.
    for (const FxVertex& v : b.vertices) EXPECT_NEAR(v.color[3], 0, 1e-5);
}

TEST(EngineBlowNoise, StepsOfOneHundredthWithinOne) {
    for (uint32_t i = 0; i < 50; ++i) {
        const Vec3 n = EngineBlow::puff_noise(i % 4, i, i % 3);
        for (float v : {n.x, n.y, n.z}) {
            EXPECT_GE(v, -1);
            EXPECT_LE(v, 1);
            // A value such as 0.37 times 100 must be a whole number; the tolerance covers float
            // rounding.
            EXPECT_NEAR(v * 100, std::round(v * 100), 1e-3);
        }
    }
}

}  // namespace
}  // namespace vl
