// Cars drawn for real: the car programs and compositors compile and link on GL, paint compositing fills
// the paint targets as the layer libraries and paint colours say, and the simple program's unlit, alpha
// test and emissive paths reach the colour target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "gpu/lighting.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "gpu/texture.h"
#include "models/car.h"
#include "models/car_gpu.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

class GlCars : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scope.ok());
        set_pass_samples(1);
        Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
    }
    // Pixel (x, y) of a target's colour image.
    test::Rgba pixel_of(const RenderTarget& t, int x, int y) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(t.color, t.width, t.height, px));
        return px.empty() ? test::Rgba{-1, -1, -1, -1} : test::pixel(px, t.width, x, y);
    }

    test::GfxScope scope{gfx::Backend::gl};
    test::FakeGame game;
    test::CarTree tree{game};
};

void expect_near(const test::Rgba& got, const test::Rgba& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1) << what;
    EXPECT_NEAR(got.g, want.g, 1) << what;
    EXPECT_NEAR(got.b, want.b, 1) << what;
    EXPECT_NEAR(got.a, want.a, 1) << what;
}

TEST_F(GlCars, EveryCarProgramLinks) {
    for (int kind = 0; kind < kCarKinds; ++kind)
        EXPECT_EQ(gfx::query_pipeline_state(draw_pipeline(kind, 0x21, true)), gfx::State::valid) << kind;
    for (gfx::Pipeline p : {car_blend_pipeline(), car_spec_pipeline(), car_neon_blend_pipeline()})
        EXPECT_EQ(gfx::query_pipeline_state(p), gfx::State::valid);
    EXPECT_EQ(test::gl_error(), 0u);
}

TEST_F(GlCars, PaintCompositingFillsTheFourTargetsAndTheNeon) {
    test::StockCar stock;  // aero group 0: base 200, specular (200, 100, 0), mask (255, 0, 0)
    test::write_car(tree, stock);
    tree.write("texture/neon_straight.nut", test::car_textures({{0, {255, 255, 255, 128}}}));
    tree.write("color/NeonColor.lua", test::lua_numbers("ColorList", {0, 0, 0, 1, 0.5, 0}));
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.neon = 1;
    Car car;
    ASSERT_TRUE(car.load(cfg));
    ASSERT_TRUE(car.neon_ok);
    car.composite_paint();
    // Body colour 1 (0.9, 0.1, 0.1) over the base where the mask paints; the specular target holds the
    // specular base with no vinyl coverage.
    expect_near(pixel_of(car.paint_targets[0], 5, 5), {180, 20, 20, 255}, "paint");
    expect_near(pixel_of(car.paint_targets[1], 5, 5), {200, 100, 0, 255}, "specular");
    expect_near(pixel_of(car.paint_targets[2], 5, 5), {198, 22, 22, 255}, "bonnet paint");
    expect_near(pixel_of(car.neon_target, 5, 5), {255, 128, 0, 128}, "neon");

    // A full vinyl over the mask's vinyl channel: the vinyl colour times the base, full coverage.
    car.aero_textures.textures[2] = make_solid(255, 255, 0, 255);
    car.vinyl_textures.textures[0] = make_solid(0, 255, 0, 255);
    car.vinyl_textures.textures[1] = make_solid(0, 0, 0, 0);
    // A layer without base and mask: white base, nothing painted.
    car.bonnet_textures = TextureLib{};
    car.composite_paint();
    expect_near(pixel_of(car.paint_targets[0], 5, 5), {0, 200, 0, 255}, "vinyl");
    expect_near(pixel_of(car.paint_targets[1], 5, 5), {200, 100, 255, 255}, "vinyl specular");
    expect_near(pixel_of(car.paint_targets[2], 5, 5), {255, 255, 255, 255}, "white base");
    expect_near(pixel_of(car.paint_targets[3], 5, 5), {0, 0, 0, 255}, "black specular");
    EXPECT_EQ(test::gl_error(), 0u);
}

TEST_F(GlCars, SimpleProgramUnlitAlphaTestAndEmissive) {
    struct Case {
        const char* key;
        uint32_t kind;
        uint8_t alpha;
        uint8_t alpha_test;
        test::Rgba want;  // (0, 0, 255, 255): the clear colour, nothing drawn
        std::vector<uint32_t> textures = {20};
    };
    const Case cases[] = {
        {"PLC_UNLIT", 7, 255, 0, {128, 128, 128, 255}},
        {"PLC_ATEST", 7, 100, 1, {0, 0, 255, 255}},  // alpha 100 below the reference 200: discarded
        {"PLC_ALOW", 7, 220, 1, {128, 128, 128, 220}},
        // Emissive (the shadow kind): no alpha test, alpha times the shadow opacity 0.70229.
        {"PLC_EMIT", 10, 100, 1, {128, 128, 128, 71}},
        // A reflecting part on the plate's texture id without a plate: the lit simple program on grey. The
        // normal (0, 0, 1) takes the third day light (0.0709 x 0.86365) and the ambient 0.38.
        {"PLC_NOPLATE", 6, 255, 0, {56, 56, 56, 255}, {2, 20}},
    };
    const Lighting light = day_lighting();
    for (const Case& c : cases) {
        test::StockCar stock(c.key);
        stock.body = {{.id = 12, .flags = c.kind, .alpha_test = c.alpha_test, .alpha_ref = 200, .textures = c.textures}};
        stock.textures = {{20, {128, 128, 128, c.alpha}}};
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = c.key;
        Car car;
        ASSERT_TRUE(car.load(cfg)) << c.key;
        car.shadow_frame_set = true;  // shadow meshes lie where the pose puts the car
        car.shadow_frame = DMat4::identity();

        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        for (auto& a : pass.action.colors) a.clear_value[0] = 0, a.clear_value[2] = 1;
        gfx::begin_pass(pass);
        // Identity view and pose: the body square covers the whole target; the wheels lie beyond the far plane.
        car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, light, car.grey, 0, 0);
        gfx::end_pass();
        gfx::commit();
        const test::Rgba got = pixel_of(t.main, 4, 4);
        expect_near(got, c.want, c.key);
        destroy_scene_targets(t);
    }
    EXPECT_EQ(test::gl_error(), 0u);
}

// The sorted layer alone is drawn back to front: two full-screen parts without depth writes, the nearer
// one first in the file, end with the nearer one on top; the opaque part in front of both is not drawn.
TEST_F(GlCars, SortedLayerAloneDrawsFarToNear) {
    test::StockCar stock("PLC_SORT");
    stock.body = {
        {.id = 12, .flags = 7, .word8 = 5, .textures = {21}, .centre = {0, 0, 0.5f}},
        {.id = 13, .flags = 7, .word8 = 5, .textures = {22}, .centre = {0, 0, -0.5f}},
        {.id = 14, .flags = 7, .word8 = 0, .textures = {23}, .centre = {0, 0, 0.9f}},
    };
    stock.textures = {{21, {255, 0, 0, 255}}, {22, {0, 255, 0, 255}}, {23, {0, 0, 255, 255}}};
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    Car car;
    ASSERT_TRUE(car.load(cfg));
    SceneTargets t = make_scene_targets(8, 8, 1);
    gfx::Pass pass;
    pass.attachments.colors[0] = t.main.color_view;
    pass.attachments.colors[1] = t.hdr.color_view;
    pass.attachments.colors[2] = t.aux.color_view;
    pass.attachments.depth_stencil = t.main.depth_view;
    gfx::begin_pass(pass);
    car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, day_lighting(), car.grey, 0, 2);
    gfx::end_pass();
    gfx::commit();
    expect_near(pixel_of(t.main, 4, 4), {255, 0, 0, 255}, "nearer part last");
    destroy_scene_targets(t);
    EXPECT_EQ(test::gl_error(), 0u);
}

// The painted body (material flags 0, the car's own texture ids 0 or 4) samples the composed paint targets,
// not the body texture file. With black specular bases nothing reflects or shines, and the Fresnel term
// looking straight at the part (about 31, times the paint's Fresnel factor 0.2) leaves the lit paint:
// the paint times the day lights for the normal (0, 0, 1), 0.441233.
TEST_F(GlCars, BodyProgramSamplesTheComposedPaint) {
    struct Case {
        uint32_t first, second;
        test::Rgba want;
    };
    const Case cases[] = {
        {0, 1, {79, 9, 9, 255}},    // paint target 0: (180, 20, 20)
        {4, 5, {87, 10, 10, 255}},  // paint target 2, the bonnet's: (198, 22, 22)
    };
    for (const Case& c : cases) {
        const std::string key = "PLC_BODY" + std::to_string(c.first);
        test::StockCar stock(key);
        stock.body = {{.id = 0, .flags = 0, .textures = {c.first, c.second}}};
        stock.aero_groups[0][1].rgba = {0, 0, 0, 255};
        stock.bonnet_groups[0][1].rgba = {0, 0, 0, 255};
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = key;
        Car car;
        ASSERT_TRUE(car.load(cfg));
        car.composite_paint();
        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        gfx::begin_pass(pass);
        car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, day_lighting(), car.grey, 0, 0);
        gfx::end_pass();
        gfx::commit();
        expect_near(pixel_of(t.main, 4, 4), c.want, key.c_str());
        destroy_scene_targets(t);
    }
    EXPECT_EQ(test::gl_error(), 0u);
}

// The two Phong programs with a specular map of full reflection and no highlight, reflecting the grey
// environment texture: kind 6 shows the reflection alone; kind 8 mixes 0.45 of it (the day value) into the
// lit colour (40, 60, 80) x 0.441233, its Fresnel terms vanishing straight on.
TEST_F(GlCars, PhongProgramsMixTheReflection) {
    struct Case {
        uint32_t kind;
        test::Rgba want;
    };
    for (const Case& c : {Case{6, {128, 128, 128, 255}}, Case{8, {67, 72, 77, 255}}}) {
        const std::string key = "PLC_PHONG" + std::to_string(c.kind);
        test::StockCar stock(key);
        stock.body = {{.id = 13, .flags = c.kind, .textures = {10, 11}}};
        stock.textures = {{10, {40, 60, 80, 255}}, {11, {0, 255, 0, 255}}};
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = key;
        Car car;
        ASSERT_TRUE(car.load(cfg));
        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        gfx::begin_pass(pass);
        car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, day_lighting(), car.grey, 0, 0);
        gfx::end_pass();
        gfx::commit();
        expect_near(pixel_of(t.main, 4, 4), c.want, key.c_str());
        destroy_scene_targets(t);
    }
    EXPECT_EQ(test::gl_error(), 0u);
}

// A shadow mesh is drawn from the buffer its corners were stretched into: a light straight above leaves the
// square in place (at the shadow density 0.70229 as its alpha); a light from +x at 45 degrees moves every
// corner 11.5 towards -x, out of the picture.
TEST_F(GlCars, ShadowMeshesDrawFromTheirStretchedBuffers) {
    test::StockCar stock("PLC_SHADOW");
    stock.body = {{.id = 2, .flags = 10, .word8 = 5, .textures = {20}, .tags = {3, 4, 5, 6}}};
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    Car car;
    ASSERT_TRUE(car.load(cfg));
    ASSERT_EQ(car.shadow_pieces.size(), 1u);
    car.shadow_frame_set = true;
    car.shadow_frame = DMat4::identity();
    for (const Vec3 light : {Vec3{0, 1, 0}, Vec3{1, 1, 0}}) {
        car.shadow_lights[0] = light;
        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        for (auto& a : pass.action.colors) a.clear_value[0] = 0, a.clear_value[2] = 1;
        gfx::begin_pass(pass);
        car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, day_lighting(), car.grey, 0, 2);
        gfx::end_pass();
        gfx::commit();
        ASSERT_TRUE(car.shadow_pieces[0].valid[0]);
        expect_near(pixel_of(t.main, 4, 4), light.x == 0 ? test::Rgba{128, 128, 128, 180} : test::Rgba{0, 0, 255, 255},
                    light.x == 0 ? "light above" : "light aside");
        destroy_scene_targets(t);
    }
    EXPECT_EQ(test::gl_error(), 0u);
}

// Part 7 (the shadow plate) and part 9 (the floor piece) lie on the road under the car: on the contact
// centre or the given ground frame they cover the picture; without them they drop below it (by the shadow
// frame's 1.903 plus a quarter of the tyre radius, or by the whole tyre radius).
TEST_F(GlCars, FloorPartsFollowTheRoadFrames) {
    struct Case {
        uint32_t part;
        bool on_road;  // contact frame for part 7, ground frame for part 9
    };
    const Case cases[] = {{7, true}, {7, false}, {9, true}, {9, false}};
    for (const Case& c : cases) {
        const std::string key = "PLC_FLOOR" + std::to_string(c.part);
        test::StockCar stock(key);
        stock.body = {{.id = c.part, .flags = 7, .textures = {20}}};
        stock.textures = {{20, {90, 90, 90, 255}}};
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = key;
        cfg.neon = c.part == 9 ? 1 : 0;  // part 9 is the neon's: kept only with a neon
        Car car;
        ASSERT_TRUE(car.load(cfg));
        if (c.on_road && c.part == 7) {
            car.shadow_frame_set = car.contact_centre_set = true;
            car.shadow_frame = DMat4::identity();
            car.shadow_frame.m[13] = 50;  // the translation is replaced by the contact centre
            car.contact_centre = {0, 0, 0};
        }
        if (c.on_road && c.part == 9) {
            car.ground_frame_set = true;
            car.ground_frame = DMat4::identity();
        }
        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        for (auto& a : pass.action.colors) a.clear_value[0] = 0, a.clear_value[2] = 1;
        gfx::begin_pass(pass);
        car.draw(DMat4::identity(), DMat4::identity(), Vec3{0, 0, 5}, day_lighting(), car.grey, 0, 0);
        gfx::end_pass();
        gfx::commit();
        expect_near(pixel_of(t.main, 4, 4), c.on_road ? test::Rgba{90, 90, 90, 255} : test::Rgba{0, 0, 255, 255},
                    (key + (c.on_road ? " on the road" : " dropped")).c_str());
        destroy_scene_targets(t);
    }
    EXPECT_EQ(test::gl_error(), 0u);
}

}  // namespace
}  // namespace vl
