// The course drawn for real: every course program compiles and links on GL, and a plain item covering
// the scene targets writes its colour, its fogged colour and, in the item-id picture, its item number.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/stage_writer.h"
#include "gpu/draw_list.h"
#include "gpu/lighting.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "models/course.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

constexpr const char* kStage = "A_OSAKA_DAY_NML";

class GlCourse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scope.ok());
        set_pass_samples(1);
        Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
        settle_write_masks();
    }

    // The shared GL context keeps the depth and colour write masks an earlier test left, while a freshly
    // set-up GPU layer assumes GL's initial ones; applying both settings once brings the two in line before
    // the passes here clear their targets.
    void settle_write_masks() {
        SceneTargets t = make_scene_targets(4, 4, 1);
        gfx::Pass p = render_target_pass(t.main, gfx::PassAction{});
        p.attachments.colors[1] = t.hdr.color_view;
        p.attachments.colors[2] = t.aux.color_view;
        gfx::begin_pass(p);
        gfx::apply_pipeline(course_pipeline(0, 0, 0, false, false, true));
        gfx::apply_pipeline(course_pipeline(0, 0, 0, true, false, false));
        gfx::end_pass();
        destroy_scene_targets(t);
    }

    // One triangle covering the whole picture at depth 0.5 when drawn with an identity view-projection.
    void load_cover(Course& c, uint16_t blend = 0) {
        test::CourseObject o;
        o.name = "COVER_ROAD_01";
        o.flags = 0x10000001;
        o.blend = blend;
        o.textures = {0x100};  // not in the library: the white texture stands in
        for (const auto& p : {std::array<float, 3>{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}}) {
            test::NudVertexSpec v;
            v.position = p;
            v.uvs = {{0, 0}, {0, 0}};
            o.vertices.push_back(v);
        }
        o.indices = {0, 1, 2};
        test::write_stage_model(game, kStage, "COMMON", "C.bin", test::course_model({o}));
        ASSERT_TRUE(c.load(kStage, "", {}));
        ASSERT_EQ(c.items.size(), 1u);
    }

    // Draws the course into fresh scene targets and reads the colour and the fogged colour at the centre.
    void draw(Course& c, const Lighting& light, int pass_kind, test::Rgba& colour, test::Rgba& fogged) {
        SceneTargets t = make_scene_targets(8, 8, 1);
        gfx::Pass p = render_target_pass(t.main, gfx::PassAction{});
        p.attachments.colors[1] = t.hdr.color_view;
        p.attachments.colors[2] = t.aux.color_view;
        gfx::begin_pass(p);
        c.draw(DMat4::identity(), Vec3{}, light, pass_kind, -1);
        gfx::end_pass();
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(readback_rgba8(t.main.color, 8, 8, a));
        ASSERT_TRUE(readback_rgba8(t.aux.color, 8, 8, b));
        colour = test::pixel(a, 8, 4, 4);
        fogged = test::pixel(b, 8, 4, 4);
        destroy_scene_targets(t);
    }

    test::GfxScope scope{gfx::Backend::gl};
    test::FakeGame game;
};

TEST_F(GlCourse, EveryCourseProgramLinks) {
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ(gfx::query_pipeline_state(course_pipeline(kind, 0, 0, true, false, false)), gfx::State::valid)
            << kind;
    EXPECT_EQ(test::gl_error(), 0u);
}

TEST_F(GlCourse, PlainItemWritesColourAndFoggedColour) {
    Course c;
    load_cover(c);
    set_draw_sink(nullptr);
    Lighting light;
    light.fog_far[2] = 1;  // blue fog
    light.fog_param[0] = 1e6f;  // fog starts far beyond the item
    light.fog_param[1] = 2e6f;
    test::Rgba colour, fogged;
    draw(c, light, 0, colour, fogged);
    EXPECT_EQ(colour, (test::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(fogged, (test::Rgba{255, 255, 255, 255}));

    // Full fog from the start: the fogged target takes the fog colour, the colour target does not.
    light.fog_param[0] = 0;
    light.fog_param[1] = 0.5f;
    light.fog_param[2] = 1;
    draw(c, light, 0, colour, fogged);
    EXPECT_EQ(colour, (test::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(fogged, (test::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(test::gl_error(), 0u);
}

TEST_F(GlCourse, ItemIdPictureWritesTheItemNumber) {
    Course c;
    load_cover(c, 0x21);
    // Item number 300: the 300th item of the list, the others hidden.
    const Course::Item cover = c.items[0];
    c.items.assign(300, cover);
    for (size_t i = 0; i + 1 < c.items.size(); ++i) c.items[i].shown = false;
    test::Rgba colour, fogged;
    draw(c, day_lighting(), 3, colour, fogged);
    EXPECT_EQ(colour, (test::Rgba{44, 1, 0, 255})) << "300 = 44 + 256";
    EXPECT_EQ(fogged, colour);
    EXPECT_EQ(test::gl_error(), 0u);
}

}  // namespace
}  // namespace vl
