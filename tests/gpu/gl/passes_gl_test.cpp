// The side-item passes and the night shader drawn for real: the environment map's colour key, the cleared
// and blurred reflection, and the night shader's item-id picture with its alpha test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "gpu/env_map.h"
#include "gpu/night_draw.h"
#include "gpu/pass_kit.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

class GlPasses : public ::testing::Test {
protected:
    void SetUp() override { set_game_root(dir.path()); }
    void TearDown() override {
        set_game_root("");
        clip::g_clip = clip::ClipData{};
    }

    test::Rgba middle(gfx::Image image, int w, int h) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(image, w, h, px));
        if (px.size() != size_t(w) * size_t(h) * 4) return {};
        return test::pixel(px, w, w / 2, h / 2);
    }

    // One large triangle at depth z (model space), vertex colour `rgba`, in a draw item's buffers.
    void triangle(DrawItem& item, float z, const uint8_t* rgba) {
        uint8_t v[68 * 3] = {};
        const float pos[3][3] = {{-1000, -1000, z}, {3000, -1000, z}, {-1000, 3000, z}};
        for (int i = 0; i < 3; ++i) {
            std::memcpy(v + 68 * i, pos[i], 12);
            std::memcpy(v + 68 * i + 24, rgba, 4);
        }
        const uint32_t idx[3] = {0, 1, 2};
        gfx::BufferDesc vb, ib;
        vb.data = {v, sizeof v};
        ib.type = gfx::BufferType::index;
        ib.data = {idx, sizeof idx};
        item.vertex_buffer = gfx::make_buffer(vb);
        item.index_buffer = gfx::make_buffer(ib);
        item.index_count = 3;
    }

    test::TempDir dir;
    test::GfxScope scope{gfx::Backend::gl};
};

TEST_F(GlPasses, EnvironmentKeyClearAndBlurredReflection) {
    ASSERT_TRUE(scope.ok());
    EnvMap env;
    env.init("S_X_DAY");
    MainCamera main;
    main.up = {0, 1, 0};
    main.back = {0, 0, -1};
    const EnvCamera cam = env_camera(nullptr, main);
    std::vector<SideItem> items;
    SideCourse course;
    course.items = &items;
    const float clear[3] = {0.2f, 0.4f, 0.6f};

    // Nothing to draw: the fog colour, and a black, transparent blurred reflection.
    env.render_env(course, cam, {0, 0, 0}, {0, 0, 0}, clear);
    env.render_reflection(course, cam.view_proj, cam.eye, {0, 0, 0}, day_lighting());
    gfx::commit();
    EXPECT_EQ(middle(env.env.color, 512, 512), (test::Rgba{51, 102, 153, 255}));
    EXPECT_EQ(middle(env.refl_blur.color, 128, 128), (test::Rgba{0, 0, 0, 0}));

    // A grey REFC item filling the view, drawn with the default key (contrast 1.45, brightness 0.5):
    // ((128 - 127) x 1.45 + 127 + 63.5) / 255.
    items.emplace_back();
    SideItem& it = items.back();
    it.name = "S_REFC_wall";
    it.model_sphere = {0, 0, -10, 100};
    const uint8_t grey[4] = {128, 128, 128, 255};
    triangle(it, -10, grey);
    env.render_env(course, cam, {0, 0, 0}, {0, 0, 0}, clear);
    gfx::commit();
    EXPECT_EQ(env.env_draws, 1);
    const test::Rgba c = middle(env.env.color, 512, 512);
    EXPECT_NEAR(c.r, 192, 1);
    EXPECT_NEAR(c.g, 192, 1);
    EXPECT_NEAR(c.b, 192, 1);
    EXPECT_EQ(c.a, 255);

    // The same item as a reflection object: drawn unkeyed, then blurred (the sum of the weights is 1).
    it.name = "S_REFR_wall";
    env.render_reflection(course, cam.view_proj, cam.eye, {0, 0, 0}, day_lighting());
    gfx::commit();
    EXPECT_EQ(env.refl_draws, 1);
    const test::Rgba b = middle(env.refl_blur.color, 128, 128);
    EXPECT_NEAR(b.r, 128, 3);
    EXPECT_NEAR(b.a, 255, 3);
}

TEST_F(GlPasses, NightItemIdPictureAndAlphaTest) {
    ASSERT_TRUE(scope.ok());
    SceneTargets t = make_scene_targets(8, 8, 1);
    gfx::PipelineDesc pd;
    pd.shader = night_shader();
    pd.layout = model_vertex_layout(7);
    pd.index_type = gfx::IndexType::uint32;
    pd.depth.format = gfx::PixelFormat::depth_stencil;
    pd.depth.compare = gfx::CompareFunc::always;
    pd.color_count = 3;
    pd.colors[0].format = gfx::PixelFormat::rgba8;
    pd.colors[1].format = gfx::PixelFormat::rgba16f;
    pd.colors[2].format = gfx::PixelFormat::rgba8;
    const gfx::Pipeline pip = gfx::make_pipeline(pd);
    ASSERT_EQ(gfx::query_pipeline_state(pip), gfx::State::valid);

    const GpuTexture white = make_solid(255, 255, 255, 255), black = make_solid(0, 0, 0, 255),
                     clear = make_solid(0, 0, 0, 0), flat = make_solid(128, 128, 255, 255);
    std::vector<uint8_t> faces(6 * 4, 128);
    NutTexture cube_src;
    cube_src.width = cube_src.height = 1;
    cube_src.cube = true;
    cube_src.format = TexFormat::Rgba8;
    cube_src.data = faces.data();
    cube_src.data_size = faces.size();
    const GpuTexture grey_cube = make_texture(cube_src);
    ASSERT_TRUE(grey_cube.cube);
    TextureLib lib;

    DrawItem item;
    const uint8_t opaque[4] = {255, 255, 255, 255};
    triangle(item, 0.5f, opaque);  // positions are clip space here: mvp is the identity
    item.material.flags = 0x10000271;
    Lighting lighting = day_lighting();
    NightDraw d;
    d.item = &item;
    d.kind = 1;
    d.world = Mat4::identity();
    d.mvp = Mat4::identity();
    d.mvp.m[0] = d.mvp.m[5] = 0.001f;  // the triangle's 1000s to the picture's corners
    d.lighting = &lighting;
    d.pass_kind = 3;
    d.item_id = 300;
    d.lib = &lib;
    d.white = &white, d.black = &black, d.clear = &clear, d.flat_normal = &flat, d.grey_cube = &grey_cube;

    auto draw = [&](uint8_t alpha_byte, int16_t ref) {
        item.material.raw14 = alpha_byte;
        item.material.raw16 = static_cast<uint16_t>(ref);
        gfx::Pass pass;
        const RenderTarget* rt[3] = {&t.main, &t.hdr, &t.aux};
        for (int i = 0; i < 3; ++i) {
            pass.attachments.colors[i] = rt[i]->color_view;
            const float bg[4] = {0, 0, 0, 1};
            std::memcpy(pass.action.colors[i].clear_value, bg, sizeof bg);
        }
        pass.attachments.depth_stencil = t.main.depth_view;
        gfx::begin_pass(pass);
        gfx::apply_pipeline(pip);
        night_draw(d);
        gfx::end_pass();
        gfx::commit();
    };

    draw(0, 0);  // alpha function byte 0: never discards
    const test::Rgba id{44, 1, 0, 255};  // 300 = 1 x 256 + 44
    EXPECT_EQ(middle(t.main.color, 8, 8), id);
    EXPECT_EQ(middle(t.aux.color, 8, 8), id);
    // Byte 2 keeps only alpha below the reference: 1.0039 is not below 255 / 255, but below 300 / 255.
    draw(2, 255);
    EXPECT_EQ(middle(t.main.color, 8, 8), (test::Rgba{0, 0, 0, 255}));
    draw(2, 300);
    EXPECT_EQ(middle(t.main.color, 8, 8), id);
    destroy_scene_targets(t);
}

}  // namespace
}  // namespace vl
