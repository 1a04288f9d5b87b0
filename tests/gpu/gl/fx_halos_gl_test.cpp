// A street-lamp halo drawn for real from the stage's lamp file and the halo texture of course.nut: the
// lamp's colour lands in the middle of the picture, and by day nothing is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/street_lamps.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

TEST(GlFxHalos, StreetLampHaloInTheLampColour) {
    test::GfxScope scope{gfx::Backend::gl};
    ASSERT_TRUE(scope.ok());
    test::FakeGame game;
    set_game_root(game.root());
    game.write("data/effect/common_effect/nut/course.nut", test::solid_nut({24}, {255, 255, 255, 255}));
    const auto lamp = test::street_lamp_file({{0, 0, 100, 1, 0.5f, 0.25f, 2}});
    game.write("data/course/street_lamp/G_NGT/a.bin", lamp);
    game.write("data/course/street_lamp/G_DAY/a.bin", lamp);

    SceneTargets t = make_scene_targets(8, 8, 1);
    // Looking along +z: x and y over 50 to the picture's edges, depth z / 1000.
    DMat4 vp = DMat4::identity();
    vp.m[0] = vp.m[5] = 1.0 / 50;
    vp.m[10] = 0.001;
    auto draw = [&](StreetLampHalos& h) {
        gfx::Pass p;
        const RenderTarget* rt[3] = {&t.main, &t.hdr, &t.aux};
        for (int i = 0; i < 3; ++i) p.attachments.colors[i] = rt[i]->color_view;  // cleared to black
        p.attachments.depth_stencil = t.main.depth_view;
        gfx::begin_pass(p);
        h.draw(vp, DMat4::identity(), {0, 0, 0});
        gfx::end_pass();
        gfx::commit();
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(t.main.color, 8, 8, px));
        return px.size() == 256 ? std::make_pair(test::pixel(px, 8, 4, 4), test::pixel(px, 8, 0, 0))
                                : std::make_pair(test::Rgba{}, test::Rgba{});
    };

    StreetLampHalos night;
    night.load("G_NGT_1");
    // 100 away: size 50 (the cap), a square of 25 around the middle; full alpha.
    auto [mid, corner] = draw(night);
    EXPECT_EQ(mid.r, 255);
    EXPECT_NEAR(mid.g, 128, 1);
    EXPECT_NEAR(mid.b, 64, 1);
    EXPECT_EQ(mid.a, 255);
    EXPECT_EQ(corner, (test::Rgba{0, 0, 0, 255}));

    StreetLampHalos day;
    day.load("G_DAY_1");
    std::tie(mid, corner) = draw(day);
    EXPECT_EQ(mid, (test::Rgba{0, 0, 0, 255}));

    destroy_scene_targets(t);
    set_game_root("");
}

}  // namespace
}  // namespace vl
