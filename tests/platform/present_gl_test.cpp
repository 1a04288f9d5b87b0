// Presentation on the real GL backend: the picture lands in its rectangle of the window, upright, with black
// around it; brightness scales it; saved pictures keep their top row on top; the stage edges are filled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/present.h"
#include "app/renderer.h"
#include "base/output_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "gpu/render_target.h"
#include "gpu_harness.h"
#include "platform/window.h"

namespace vl {
namespace {

using test::pixel;
using test::Rgba;

// Paints rectangles of solid colour into a target (scissored full-target triangles).
class Painter {
public:
    Painter() {
        gfx::ShaderDesc d;
        // One triangle covers the whole target without a vertex buffer: vertex ids 0, 1 and 2 give
        // p = (0,0), (2,0) and (0,2), so the corners land at (-1,-1), (3,-1) and (-1,3), and the
        // -1 to 1 square lies inside.
        d.vertex_source =
            "#version 330\nvoid main() {\n"
            "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
            "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
        d.fragment_source =
            "#version 330\nlayout(std140) uniform fs_params { vec4 color; };\n"
            "layout(location = 0) out vec4 o;\nvoid main() { o = color; }\n";
        // Slot 1 is the one paint() fills with apply_uniforms, and the 16 bytes are the four
        // floats of `color`; slot, size and block name have to change together with the shader
        // text and paint().
        d.uniform_blocks[1] = {gfx::Stage::fragment, 16, "fs_params"};
        gfx::PipelineDesc pd;
        pd.shader = gfx::make_shader(d);
        // The passes in paint() attach a colour view and no depth view, and the pipeline's formats
        // have to match the pass it is used in.
        pd.depth.format = gfx::PixelFormat::none;
        pipe_ = gfx::make_pipeline(pd);
    }
    // Position and size are in target pixels with y counted from the top row; colour parts run
    // from 0 to 1.
    struct Box {
        int x, y, w, h;
        float r, g, b, a;
    };
    // The clear covers the whole target, so pixels outside every box keep `clear_alpha`. Boxes are
    // drawn in list order, and a later one overwrites an earlier one where they overlap.
    void paint(const RenderTarget& t, float clear_alpha, const std::vector<Box>& boxes) {
        gfx::Pass p;
        p.attachments.colors[0] = t.color_view;
        p.action.colors[0].clear_value[3] = clear_alpha;
        gfx::begin_pass(p);
        gfx::apply_pipeline(pipe_);
        for (const Box& b : boxes) {
            // The triangle always spans the full target; the scissor alone cuts it down to the
            // box.
            gfx::apply_scissor_rect(b.x, b.y, b.w, b.h);
            const float c[4] = {b.r, b.g, b.b, b.a};
            gfx::apply_uniforms(1, {c, sizeof c});
            gfx::draw(0, 3);
        }
        gfx::end_pass();
    }

private:
    gfx::Pipeline pipe_;
};

// Brings up the GL backend and the presentation pipelines anew for each test. The checks sit in
// SetUp because a fatal failure there keeps the test body from running, which a constructor cannot
// do with ASSERT.
class PresentGl : public ::testing::Test {
protected:
    explicit PresentGl(int window_w = 64, int window_h = 64) : scope(gfx::Backend::gl, {}, window_w, window_h) {}
    void SetUp() override {
        ASSERT_TRUE(scope.ok());
        ASSERT_TRUE(make_blit(pipes)) << gfx::last_error();
    }
    // Runs before the members are destroyed, so the pipelines are released while `scope` still
    // holds the GPU layer up.
    void TearDown() override { release_present(pipes); }
    std::vector<uint8_t> window_pixels() {
        const int w = window::width(), h = window::height();
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        // A failed read gives an empty vector, which the tests assert against before they look at
        // pixels.
        if (!gfx::read_swapchain(0, 0, w, h, px.data())) px.clear();
        return px;
    }
    // present() commits; the picture is read back before the window shows it.
    std::vector<uint8_t> present_and_read(const RenderTarget& t, const PresentFrame& f) {
        // Stays empty if present() never calls the hook, so a skipped hook shows up as a failed
        // read. The hook set here replaces any `before_commit` the caller put in `f`; the other
        // fields pass through the copy unchanged.
        std::vector<uint8_t> px;
        PresentFrame frame = f;
        frame.before_commit = [&] { px = window_pixels(); };
        present(t, frame, pipes);
        return px;
    }
    // Declaration order matters: `scope` is built first because Painter's constructor already
    // makes a shader and a pipeline, and it is destroyed last, after everything that uses the GPU
    // layer.
    test::GfxScope scope;
    PresentPipelines pipes;
    Painter painter;
};

// A 180x110 window.
class PresentGlWide : public PresentGl {
protected:
    // Scale 2 is the largest whole scale that fits an 85x48 picture here (170x96; scale 3 would
    // need 255 columns), and the uneven margins of 5 and 7 pixels would expose swapped axes.
    PresentGlWide() : PresentGl(180, 110) {}
};

TEST_F(PresentGlWide, IntegerFilterPlacesTheUprightPictureWithBlackAround) {
    ASSERT_EQ(window::width(), 180);
    // 85x48 has the stage's own aspect (1360:768).
    RenderTarget t = make_render_target(85, 48, gfx::PixelFormat::rgba8, false, 1);
    // Four different quadrants, red and green above blue and white, so that a flip or a mirroring
    // changes the corner colours. The width is odd, hence 42 columns on the left and 43 on the
    // right.
    painter.paint(t, 1, {{0, 0, 42, 24, 1, 0, 0, 1}, {42, 0, 43, 24, 0, 1, 0, 1},
                         {0, 24, 42, 24, 0, 0, 1, 1}, {42, 24, 43, 24, 1, 1, 1, 1}});
    PresentFrame f;
    f.filter = ScaleFilter::integer;
    int layers = 0, after = 0;
    // Counts a call only when it is handed the 85-pixel picture target, so a call with some other
    // target would leave the count at 0.
    f.layers = [&](const RenderTarget& target) { layers += target.width == 85; };
    f.after_commit = [&](const RenderTarget&) { ++after; };
    const uint32_t frame = gfx::frame_index();
    const std::vector<uint8_t> px = present_and_read(t, f);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(gfx::frame_index(), frame + 1);  // committed
    // Scale 2: 170x96 at (5, 7).
    EXPECT_EQ(pixel(px, 180, 5, 7), (Rgba{255, 0, 0, 255})) << test::picture(px, 180, 110);
    // The picture's last column is 5 + 170 - 1 = 174 and its last row 7 + 96 - 1 = 102; the black
    // checks below take the pixels just outside, at column 4 and at (175, 103).
    EXPECT_EQ(pixel(px, 180, 174, 7), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(px, 180, 5, 102), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(px, 180, 174, 102), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(px, 180, 4, 7), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(px, 180, 175, 103), (Rgba{0, 0, 0, 255}));
    const PresentRect stage = picture_rect();
    EXPECT_FLOAT_EQ(stage.x, 5);
    EXPECT_FLOAT_EQ(stage.y, 7);
    EXPECT_FLOAT_EQ(stage.width, 170);
    EXPECT_TRUE(stage.nearest);
    destroy_render_target(t);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(PresentGl, BrightnessIsHalfToOneAndAHalfTimes) {
    RenderTarget t = make_render_target(16, 16, gfx::PixelFormat::rgba8, false, 1);
    // A grey of 100 out of 255 makes the expected byte equal to the brightness in percent.
    const float grey = 100.0f / 255.0f;
    painter.paint(t, 1, {{0, 0, 16, 16, grey, grey, grey, 1}});
    struct Case {
        int brightness, expect;
    };
    gfx::Pipeline made;
    // 40 and 200 lie outside the range and come out as 50 and 150, the limits. 120 has to come
    // before 130, since its pipeline is kept in `made` for comparison with the next one.
    for (const Case& c : std::vector<Case>{{100, 100}, {40, 50}, {75, 75}, {200, 150}, {120, 120}, {130, 130}}) {
        PresentFrame f;
        f.brightness = c.brightness;
        const std::vector<uint8_t> px = present_and_read(t, f);
        ASSERT_FALSE(px.empty());
        const Rgba p = pixel(px, 64, 30, 30);
        // One step of tolerance allows for rounding when the scaled colour is stored in 8 bits.
        EXPECT_NEAR(p.r, c.expect, 1) << "brightness " << c.brightness;
        EXPECT_EQ(p.r, p.b);
        EXPECT_EQ(p.a, 255);
        if (c.brightness == 120) made = pipes.brightness;
        if (c.brightness == 130) {
            EXPECT_NE(pipes.brightness.id, made.id);  // another level: a new pipeline
        }
    }
    EXPECT_EQ(pipes.brightness_level, 130);
    EXPECT_EQ(gfx::query_pipeline_state(made), gfx::State::invalid);  // the old one was destroyed
    destroy_render_target(t);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(PresentGl, SavedPicturesKeepTheirTopRowOnTop) {
    test::TempDir dir;
    RenderTarget t = make_render_target(6, 4, gfx::PixelFormat::rgba8, false, 1);
    // Only row 0 is red, so a picture saved upside down would have green there. The alpha of one
    // half is stored as 128, which tells the two save modes apart.
    painter.paint(t, 0.5f, {{0, 0, 6, 1, 1, 0, 0, 0.5f}, {0, 1, 6, 3, 0, 1, 0, 0.5f}});
    for (bool opaque : {true, false}) {
        const std::string path = dir.file(opaque ? "a.png" : "b.png");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_rt(t, path, opaque));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrote " + path + " (6x4)\n");
        const test::PictureFile pic = test::read_picture(path);
        ASSERT_FALSE(pic.empty());
        const std::vector<uint8_t>& px = pic.rgba;
        EXPECT_EQ(pic.w, 6);
        EXPECT_EQ(pic.h, 4);
        // An opaque save replaces alpha with 255, the other keeps 128; the colours stay at full
        // 255 in both, so they are not multiplied by alpha.
        EXPECT_EQ(pixel(px, 6, 3, 0), (Rgba{255, 0, 0, opaque ? 255 : 128}));
        EXPECT_EQ(pixel(px, 6, 3, 1), (Rgba{0, 255, 0, opaque ? 255 : 128}));
    }
    // A file that cannot be made, and devices that take no whole file: never "wrote".
    const struct {
        // The three fail at different points: the first cannot be opened because its folder does
        // not exist, while the two devices open and then refuse the data. The reason expected in
        // the message is the system's text for each error.
        std::string path, why;
    } unwritable[] = {{dir.file("missing/c.png"), "No such file or directory"},
                      {"/dev/full", "No space left on device"},
                      {"/proc/self/mem", "Input/output error"}};
    for (const auto& u : unwritable) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(save_rt(t, u.path, true));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not write " + u.path + " (" + u.why + ")\n");
    }
    // The failures are remembered after the save_rt calls that met them have returned.
    EXPECT_TRUE(output_failures()) << "the run ends as a failed one";
    destroy_render_target(t);
}

TEST_F(PresentGl, WidePicturesGetTheirStageEdgeColumnsInTheMargins) {
    // 256x108: the stage is 191.25 wide at scale 0.140625, margins of 32.375; the edge columns used are
    // x = 33 on the left and x = 222 on the right.
    RenderTarget wide = make_render_target(256, 108, gfx::PixelFormat::rgba8, false, 1);
    // Columns 0 to 32 and 223 to 255 are left unpainted, so red or blue found there can only come
    // from the fill. The stage spans 32.375 to 223.625, which makes 33 and 222 the outermost
    // columns lying wholly inside it.
    painter.paint(wide, 1, {{33, 0, 1, 108, 1, 0, 0, 1}, {34, 0, 188, 108, 0, 1, 0, 1},
                            {222, 0, 1, 108, 0, 0, 1, 1}});
    const RenderTarget& out = fill_stage_edges(wide, pipes);
    ASSERT_NE(&out, &wide);
    const std::vector<uint8_t> px = test::read_rgba(out.color, 256, 108);
    ASSERT_FALSE(px.empty());
    for (int y : {0, 54, 107}) {
        EXPECT_EQ(pixel(px, 256, 0, y), (Rgba{255, 0, 0, 255})) << y;
        // Columns 32 and 223 are partly covered by the stage, yet they are filled like the rest of
        // the margins.
        EXPECT_EQ(pixel(px, 256, 32, y), (Rgba{255, 0, 0, 255})) << y;
        EXPECT_EQ(pixel(px, 256, 100, y), (Rgba{0, 255, 0, 255})) << y;
        EXPECT_EQ(pixel(px, 256, 223, y), (Rgba{0, 0, 255, 255})) << y;
        EXPECT_EQ(pixel(px, 256, 255, y), (Rgba{0, 0, 255, 255})) << y;
    }
    // The same target serves the next picture of that size; others are shown as they are.
    EXPECT_EQ(fill_stage_edges(wide, pipes).color.id, out.color.id);
    // At 77 rows the stage would be about 136.35 wide, so 136 columns leave no margin, and the
    // 100x100 picture is narrower still. Both calls must return the very object passed in, hence
    // the comparison of addresses.
    RenderTarget stage = make_render_target(136, 77, gfx::PixelFormat::rgba8, false, 1);
    RenderTarget narrow = make_render_target(100, 100, gfx::PixelFormat::rgba8, false, 1);
    EXPECT_EQ(&fill_stage_edges(stage, pipes), &stage);
    EXPECT_EQ(&fill_stage_edges(narrow, pipes), &narrow);
    destroy_render_target(wide);
    destroy_render_target(stage);
    destroy_render_target(narrow);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

}  // namespace
}  // namespace vl
