// Effect sprites drawn for real: the three outputs of the effect shader, the blend modes and the depth test
// of the pipeline table, and a draw queued into the deferred draw list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/draw_list.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "gpu/texture.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

class GlFx : public ::testing::Test {
protected:
    void TearDown() override { set_draw_sink(nullptr); }

    test::Rgba middle(gfx::Image image) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(image, 8, 8, px));
        if (px.size() != 8 * 8 * 4) return {};
        return test::pixel(px, 8, 4, 4);
    }

    // One pass over the scene's three targets, cleared to `bg` with depth cleared to `depth`.
    template <class F>
    void pass(SceneTargets& t, const float* bg, float depth, F draw) {
        gfx::Pass p;
        const RenderTarget* rt[3] = {&t.main, &t.hdr, &t.aux};
        for (int i = 0; i < 3; ++i) {
            p.attachments.colors[i] = rt[i]->color_view;
            std::memcpy(p.action.colors[i].clear_value, bg, 4 * sizeof(float));
        }
        p.attachments.depth_stencil = t.main.depth_view;
        p.action.depth.clear_value = depth;
        gfx::begin_pass(p);
        draw();
        gfx::end_pass();
        gfx::commit();
    }

    test::GfxScope scope{gfx::Backend::gl};
};

void expect_near(const test::Rgba& got, const test::Rgba& want) {
    EXPECT_LE(std::abs(got.r - want.r), 1) << got.r << " " << want.r;
    EXPECT_LE(std::abs(got.g - want.g), 1) << got.g << " " << want.g;
    EXPECT_LE(std::abs(got.b - want.b), 1) << got.b << " " << want.b;
    EXPECT_LE(std::abs(got.a - want.a), 1) << got.a << " " << want.a;
}

TEST_F(GlFx, OutputsBlendsAndDepthTest) {
    ASSERT_TRUE(scope.ok());
    SceneTargets t = make_scene_targets(8, 8, 1);
    fx_init_pipelines(gfx::PixelFormat::rgba8, 1);
    const GpuTexture tex = make_solid(200, 100, 40, 255);
    FxBatch batch;
    batch.init(6);
    std::vector<FxVertex> quad;
    const float colour[4] = {1, 1, 1, 0.6f};
    fx_quad(quad, {0, 0, 0.7f}, 4, 0, {1, 0, 0}, {0, 1, 0}, colour);  // covers the target at depth 0.7
    const float black[4] = {0, 0, 0, 1};

    // Additive: colour x alpha over black; alpha replaced by the texel's (lifted by 256/255); the third
    // target gets the plain product with the same blend.
    pass(t, black, 1, [&] { batch.draw(quad, &tex, FxBlend::Add, DMat4::identity(), -1); });
    expect_near(middle(t.main.color), {120, 60, 24, 154});
    expect_near(middle(t.aux.color), {120, 60, 24, 153});

    // By alpha over grey: source x a + grey x (1 - a); alpha a + 1 x (1 - a) = 1.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    pass(t, grey, 1, [&] { batch.draw(quad, &tex, FxBlend::Alpha, DMat4::identity(), -1); });
    expect_near(middle(t.main.color), {171, 111, 75, 255});

    // Depth 0.5 in front of the sprite: tested draws are hidden, untested ones are not.
    const FxPart part{&tex, 0, 6, -1};
    pass(t, black, 0.5f, [&] { batch.draw_parts(quad, {&part, 1}, FxBlend::Add, DMat4::identity(), true); });
    expect_near(middle(t.main.color), {0, 0, 0, 255});
    pass(t, black, 0.5f, [&] { batch.draw_parts(quad, {&part, 1}, FxBlend::Add, DMat4::identity(), false); });
    expect_near(middle(t.main.color), {120, 60, 24, 154});

    // Queued while a draw list is active, drawn when the list is flushed inside the pass.
    DrawSink sink;
    set_draw_sink(&sink);
    batch.draw(quad, &tex, FxBlend::Add, DMat4::identity(), 24);
    set_draw_sink(nullptr);
    pass(t, black, 1, [] {});
    expect_near(middle(t.main.color), {0, 0, 0, 255});
    pass(t, black, 1, [&] { sink.flush(); });
    expect_near(middle(t.main.color), {120, 60, 24, 154});

    destroy_texture(tex);
    destroy_scene_targets(t);
}

}  // namespace
}  // namespace vl
