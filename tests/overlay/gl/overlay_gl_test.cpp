// The overlay drawn for real (Mesa's software renderer): rectangles, gradients, images, side bars, shapes
// and text, read back pixel by pixel with asymmetric pictures that pin the orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "overlay/overlay.h"
#include "overlay/vector_shapes.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"
#include "test_fonts.h"
#include "ui/text_filter.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

using test::pixel;
using test::Rgba;

constexpr Rgba kBlack{0, 0, 0, 255};

class OverlayGl : public ::testing::Test {
protected:
    void make(int w, int h) {
        width = w;
        height = h;
        target = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
        clear(0, 0, 0);
    }
    void clear(float r, float g, float b) {
        gfx::PassAction a;
        a.colors[0].load = gfx::LoadAction::clear;
        a.colors[0].clear_value[0] = r;
        a.colors[0].clear_value[1] = g;
        a.colors[0].clear_value[2] = b;
        a.colors[0].clear_value[3] = 1;
        gfx::begin_pass(render_target_pass(target, a));
        gfx::end_pass();
    }
    std::vector<uint8_t> read() { return test::read_rgba(target.color, width, height); }
    void TearDown() override {
        o.release_gpu();
        destroy_render_target(target);
        set_render_res(1360, 768, 1);
    }

    test::GfxScope gpu{gfx::Backend::gl};
    Overlay o;
    RenderTarget target;
    int width = 0, height = 0;
};

// A stage of 170 x 96 pixels: eight stage units a pixel.
TEST_F(OverlayGl, RectanglesGradientsAndImagesLandWhereTheStageSays) {
    ASSERT_TRUE(gpu.ok());
    make(170, 96);
    o.rect(0, 0, 400, 240, {1, 0, 0, 1});
    o.gradient(680, 400, 600, 320, {0, 1, 0, 1}, {0, 0, 1, 1}, 0);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GpuTexture tex = make_texture_rgba(2, 2, texels);
    o.image(800, 40, 160, 160, &tex, {1, 1, 1, 1});
    o.flush(target);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    const std::vector<uint8_t> p = read();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(pixel(p, 170, 10, 10), (Rgba{255, 0, 0, 255})) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 49, 29), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 51, 31), kBlack);
    // The gradient: green at its top, blue at its bottom.
    const Rgba top = pixel(p, 170, 120, 51), bottom = pixel(p, 170, 120, 88);
    EXPECT_GT(top.g, 200);
    EXPECT_LT(top.b, 55);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.g, 55);
    // The image's texel (0, 0) at its top left.
    EXPECT_EQ(pixel(p, 170, 102, 7), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 117, 7), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 102, 22), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(p, 170, 117, 22), (Rgba{255, 255, 255, 255}));
    destroy_texture(tex);
}

TEST_F(OverlayGl, ASlantedGradientIsAParallelogramLeaningRight) {
    ASSERT_TRUE(gpu.ok());
    make(170, 96);
    o.gradient(400, 400, 400, 160, {1, 1, 1, 1}, {1, 1, 1, 1}, 80);  // top edge 10 pixels to the right
    o.flush(target);
    const std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 52, 51), kBlack) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 52, 68).r, 255);
    EXPECT_EQ(pixel(p, 170, 108, 51).r, 255);
    EXPECT_EQ(pixel(p, 170, 108, 68), kBlack);
}

TEST_F(OverlayGl, FullWidthBackgroundsCoverTheSideBars) {
    ASSERT_TRUE(gpu.ok());
    make(256, 108);  // letterboxed: 32.375-pixel bars left and right
    o.rect(0, 0, 1360, 384, {1, 1, 1, 1});
    o.rect(0, 384, 1359, 384, {1, 1, 1, 1});
    o.flush(target);
    const std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 256, 0, 10).r, 255) << test::picture(p, 256, 108);
    EXPECT_EQ(pixel(p, 256, 255, 10).r, 255);
    EXPECT_EQ(pixel(p, 256, 0, 80), kBlack);
    EXPECT_EQ(pixel(p, 256, 255, 80), kBlack);
    EXPECT_EQ(pixel(p, 256, 100, 80).r, 255);
    EXPECT_EQ(pixel(p, 256, 31, 80), kBlack);
    EXPECT_EQ(pixel(p, 256, 33, 80).r, 255);
}

TEST_F(OverlayGl, AnEmptyFlushLeavesTheTargetAlone) {
    ASSERT_TRUE(gpu.ok());
    make(34, 19);
    clear(0, 0, 1);
    o.flush(target);
    EXPECT_EQ(o.flushes, 0u);
    const std::vector<uint8_t> p = read();
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 34; ++x) ASSERT_EQ(pixel(p, 34, x, y), (Rgba{0, 0, 255, 255}));
}

TEST_F(OverlayGl, ShapesAreFilledOnTheirSideOfTheEdge) {
    ASSERT_TRUE(gpu.ok());
    make(170, 96);
    vd::triangle(o, {100, 100}, {500, 100}, {100, 500}, vd::solid({1, 1, 1, 1}));  // right angle at the top left
    vd::circle(o, 1000, 400, 200, vd::solid({1, 0, 0, 1}));
    o.flush(target);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    const std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 20, 20).r, 255) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 55, 15).r, 255);
    EXPECT_EQ(pixel(p, 170, 15, 55).r, 255);
    EXPECT_EQ(pixel(p, 170, 55, 55), kBlack);
    EXPECT_EQ(pixel(p, 170, 125, 50), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 145, 50), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 152, 50), kBlack);
    // The circle's top (pixel centres 8 units apart: 172 and 220 units from its centre).
    EXPECT_EQ(pixel(p, 170, 125, 28), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 170, 125, 22), kBlack);
}

TEST_F(OverlayGl, TrueTypeTextStandsOnItsBaseline) {
    ASSERT_TRUE(gpu.ok());
    test::use_overlay_cjk_font();
    make(340, 192);  // a quarter pixel a unit
    set_render_res(340, 192, 1);
    o.ttf_text = true;
    // "L" at 200 units: 48 pixels, the L 24 x 34 pixels from (100, 37); its bar 4.8 wide, its foot 4.8 high.
    o.text(400, 100, "L", 200, {1, 1, 1, 1});
    o.flush(target);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    const std::vector<uint8_t> p = read();
    EXPECT_GT(pixel(p, 340, 102, 45).r, 200) << test::picture(p, 340, 192);
    EXPECT_GT(pixel(p, 340, 102, 69).r, 200);
    EXPECT_GT(pixel(p, 340, 115, 69).r, 200);
    EXPECT_EQ(pixel(p, 340, 115, 45), kBlack);
    EXPECT_EQ(pixel(p, 340, 102, 33), kBlack);
    EXPECT_EQ(pixel(p, 340, 97, 60), kBlack);
    EXPECT_EQ(pixel(p, 340, 102, 73), kBlack);

    // A glyph new to the atlas after its first upload reaches the GPU at the next flush; the earlier text
    // stays (the flush draws over the target). "Q": a 400-unit square at 50 units, 20 x 20 pixels from
    // (202, 51).
    o.text(800, 100, "Q", 200, {1, 1, 1, 1});
    o.flush(target);
    const std::vector<uint8_t> q = read();
    EXPECT_GT(pixel(q, 340, 212, 60).r, 200) << test::picture(q, 340, 192);
    EXPECT_GT(pixel(q, 340, 203, 70).r, 200);
    EXPECT_EQ(pixel(q, 340, 212, 49), kBlack);
    EXPECT_EQ(pixel(q, 340, 224, 60), kBlack);
    EXPECT_GT(pixel(q, 340, 102, 45).r, 200) << "the L drawn before";
}

// Bitmap-font glyphs go through the crisp text filter above one pixel a unit: both forms keep a glyph's
// left half opaque and its right half clear.
const GpuTexture* g_page = nullptr;
UiFont* half_font(int index) {
    static UiFont f = [] {
        UiFont u;
        u.size = 20;
        UiGlyph g;
        g.width = g.height = 8;
        g.y_offset = 20;
        g.advance = 20;
        u.glyphs['H'] = g;
        return u;
    }();
    f.glyphs['H'].texture = g_page;
    return index == 5 ? &f : nullptr;
}

TEST_F(OverlayGl, BitmapGlyphsKeepTheirShapeThroughTheCrispFilter) {
    ASSERT_TRUE(gpu.ok());
    std::vector<uint8_t> texels(8 * 8 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) texels[size_t(y * 8 + x) * 4 + c] = 255;
    const GpuTexture page = make_texture_rgba(8, 8, texels.data());
    g_page = &page;
    make(2040, 1152);  // 1.5 pixels a unit
    for (const UiTextFilter filter : {kUiTextPixels, kUiTextSmooth}) {
        set_ui_text_filter(filter);
        clear(0, 0, 0);
        o.font_source = half_font;
        o.text(100, 100, "H", 20, {1, 1, 1, 1});  // 8 x 8 texels over 8 x 8 units: 12 x 12 pixels at (150, 150)
        ASSERT_EQ(o.quads.size(), 1u);
        EXPECT_EQ(o.quads[0].is_glyph, 1);
        o.flush(target);
        EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
        std::vector<uint8_t> p(16 * 16 * 4);
        ASSERT_TRUE(gfx::read_image(target.color, 148, 148, 16, 16, p.data()));
        EXPECT_GT(pixel(p, 16, 4, 8).r, 200) << ui_text_filter_name(filter) << test::picture(p, 16, 16);
        EXPECT_LT(pixel(p, 16, 12, 8).r, 55) << ui_text_filter_name(filter);
        EXPECT_EQ(pixel(p, 16, 0, 8), kBlack);
    }
    set_ui_text_filter(kUiTextPixels);
    g_page = nullptr;
    destroy_texture(page);
}

}  // namespace
}  // namespace vl
