// Targets that live for the whole run are made in keep scopes: a race's arena open while the render size
// changes (or while a wide picture's edges are filled) must not take them, or releasing the arena at the
// race's end would destroy targets that are still in use.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/app.h"
#include "app/present.h"
#include "app/race_orchestration.h"
#include "app/render_refit.h"
#include "gpu/arena.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace vl {
namespace {

TEST(KeepScopes, WholeRunTargetsOutliveTheRaceArena) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    GpuArena race;
    race.open();

    SceneTargets scene;
    RenderTarget flow = make_render_target(64, 64, gfx::PixelFormat::rgba8, false, 1);
    RenderTarget wide = make_render_target(2720, 768, gfx::PixelFormat::rgba8, false, 1);
    race.objects.clear();  // as if made before the race
    RenderRefit refit;
    refit.setting.mode = 2;
    refit.setting.width = 1600;
    refit.setting.height = 900;
    refit.scene = &scene;
    refit.flow_target = &flow;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(refit_render_res(refit, "test", true).changed);
    testing::internal::GetCapturedStderr();

    PresentPipelines pipes;
    const RenderTarget& filled = fill_stage_edges(wide, pipes);
    ASSERT_NE(filled.color.id, wide.color.id);
    EXPECT_TRUE(race.objects.empty());
    race.release();

    for (const RenderTarget* t : std::initializer_list<const RenderTarget*>{&scene.main, &scene.hdr, &scene.aux, &flow, &filled})
        EXPECT_EQ(gfx::query_image_state(t->color), gfx::State::valid);
    EXPECT_EQ(gfx::query_image_state(scene.main.depth), gfx::State::valid);
    release_present(pipes);
    set_render_res(1360, 768, 1);
    gfx::shutdown();
}

TEST(KeepScopes, TheFlowsTargetOutlivesTheRaceArena) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    GpuArena race;
    race.open();
    set_render_res(320, 180, 1);
    init_flow();
    set_render_res(640, 360, 1);
    render_flow_stage();  // remade at the new size while the race's arena records
    EXPECT_TRUE(race.objects.empty());
    race.release();
    EXPECT_EQ(G.flow_target.width, 640);
    EXPECT_EQ(gfx::query_image_state(G.flow_target.color), gfx::State::valid);
    destroy_render_target(G.flow_target);
    set_render_res(1360, 768, 1);
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
