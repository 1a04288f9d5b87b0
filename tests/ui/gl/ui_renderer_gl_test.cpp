// The UI renderer drawn for real (Mesa's software renderer): a layout movie's shapes and atlas picture at
// their stage places, letterboxing with full-width items stretched into the margins, masks through the
// stencil, the multiply preparation and text colouring, read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/ui_movie_kit.h"
#include "gpu/render_target.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"
#include "platform/pass_stats.h"
#include "ui/text_filter.h"
#include "ui/ui_renderer.h"

namespace vl {
namespace {

using test::pixel;
using test::Rgba;

constexpr Rgba kNone{0, 0, 0, 0};
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

class UiRendererGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        const test::UiMovieFiles f = test::ui_menu_movie();
        test::write_text(dir.file("menu.lmd"), std::string(f.lmd.begin(), f.lmd.end()));
        test::write_text(dir.file("menu.nut"), std::string(f.nut.begin(), f.nut.end()));
        ASSERT_TRUE(r.load(dir.file("menu.lmd")));
    }
    void TearDown() override {
        r.release();
        destroy_render_target(target);
    }
    void make(int w, int h) {
        destroy_render_target(target);
        target = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
    }
    std::vector<uint8_t> read() { return test::read_rgba(target.color, target.width, target.height); }

    test::GfxScope gpu{gfx::Backend::gl};
    test::TempDir dir;
    UiRenderer r;
    RenderTarget target;
};

// 170 x 96 pixels: eight stage units a pixel.
TEST_F(UiRendererGl, ShapesAndTheAtlasPictureLandAtTheirStagePlaces) {
    make(170, 96);
    r.draw(target, 0, true, true);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    std::vector<uint8_t> p = read();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(pixel(p, 170, 1, 1), kBlue) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 168, 10), kBlue);
    EXPECT_EQ(pixel(p, 170, 85, 13), kNone);
    EXPECT_EQ(pixel(p, 170, 14, 27), kRed);   // the red square: x 12.5..37.5, y 25..50
    EXPECT_EQ(pixel(p, 170, 36, 48), kRed);
    EXPECT_EQ(pixel(p, 170, 11, 27), kNone);
    // The picture's quadrants keep their orientation: red, green over blue, white.
    EXPECT_EQ(pixel(p, 170, 80, 30), kRed);
    EXPECT_EQ(pixel(p, 170, 95, 30), kGreen);
    EXPECT_EQ(pixel(p, 170, 80, 45), kBlue);
    EXPECT_EQ(pixel(p, 170, 95, 45), kWhite);
    EXPECT_EQ(pixel(p, 170, 137, 75), kNone);  // not before frame 1
    r.draw(target, 1, true, true);
    p = read();
    EXPECT_EQ(pixel(p, 170, 137, 75), kGreen);
    EXPECT_EQ(pixel(p, 170, 14, 27), kRed);
}

TEST_F(UiRendererGl, FillCoversTheDefaultStageAndAnEmptyListStillClears) {
    make(170, 96);
    UiRenderer fresh;  // never loaded
    fresh.fill(target, {0, 1, 0, 1});
    std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 0, 0), kGreen) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 169, 95), kGreen);
    const std::vector<UiDraw> none;
    fresh.draw_items(target, none, true, true);
    p = read();
    EXPECT_EQ(pixel(p, 170, 85, 48), kNone);
    fresh.release();
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererGl, OtherAspectsAreLetterboxedWithFullWidthItemsStretched) {
    // 300 x 100: the stage is 177 x 100 in the middle, 61.5 pixels of margin each side.
    make(300, 100);
    r.draw(target, 0, true, true);
    std::vector<uint8_t> p = read();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(pixel(p, 300, 2, 5), kBlue) << test::picture(p, 300, 100);  // the bar reaches the edges
    EXPECT_EQ(pixel(p, 300, 297, 5), kBlue);
    EXPECT_EQ(pixel(p, 300, 61 + 22, 40), kRed);  // stage x 170 of the red square
    EXPECT_EQ(pixel(p, 300, 30, 40), kNone);       // squares are not stretched
    // 200 x 200: the stage is 200 x 113 with bars above and below.
    make(200, 200);
    r.draw(target, 0, true, true);
    p = read();
    EXPECT_EQ(pixel(p, 200, 100, 20), kNone) << test::picture(p, 200, 200);
    EXPECT_EQ(pixel(p, 200, 100, 48), kBlue);
    EXPECT_EQ(pixel(p, 200, 100, 180), kNone);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererGl, MasksLimitTheItemsUnderThemAndChangeNoColour) {
    make(170, 96);
    r.fill(target, {0, 0, 1, 1});
    LmdGraphic half;  // solid, the left half of the stage
    half.atlas = 2;   // red: a mask must not show it
    half.vertices = {{0, 0, 0, 0}, {680, 0, 1, 0}, {680, 768, 1, 1}, {0, 768, 0, 1}};
    half.indices = {3, 0, 1, 2, 3, 1};  // a quad: corners i0..i3 = 3, 0, 1, 2
    LmdGraphic whole = half;
    whole.atlas = 3;  // green
    for (LmdVertex& v : whole.vertices) v.x *= 2;
    UiDraw mask;
    mask.graphic = &half;
    mask.matrix = {1, 0, 0, 1, 0, 0};
    mask.cxform = {256, 256, 256, 256, 0, 0, 0, 0};
    mask.blend = UiBlend::mask;
    mask.stencil = UiStencil::write;
    mask.stencil_ref = 5;
    UiDraw under = mask;
    under.graphic = &whole;
    under.blend = UiBlend::normal;
    under.stencil = UiStencil::test;
    std::vector<UiDraw> items{mask};
    r.draw_items(target, items, false, true);
    std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 20, 50), kBlue) << "a mask writes no colour";
    items.push_back(under);
    r.draw_items(target, items, false, true);
    p = read();
    EXPECT_EQ(pixel(p, 170, 20, 50), kGreen) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 150, 50), kBlue);

    // Only a pass with masks clears the stencil (the depth beside it is never read); a pass without leaves
    // it, and its items draw as they are.
    UiDraw unmasked = under;
    unmasked.stencil = UiStencil::off;
    const std::vector<UiDraw> plain{unmasked};
    gfx::set_pass_stats(true);
    r.draw_items(target, items, false, true);
    r.draw_items(target, plain, false, true);
    const std::vector<gfx::PassStats> passes = gfx::take_pass_stats();
    gfx::set_pass_stats(false);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].cleared_pixels, 170 * 96);
    EXPECT_EQ(passes[1].cleared_pixels, 0);
    EXPECT_EQ(pixel(read(), 170, 150, 50), kGreen);

    // A textured mask writes the reference only where its texels are not fully transparent.
    const uint8_t texels[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    GpuTexture half_clear = make_texture_rgba(2, 1, texels);
    ASSERT_TRUE(r.replace_atlas(test::UiMovieLayout::kAtlas, half_clear));
    LmdGraphic textured = whole;
    textured.atlas = 0;
    textured.fill = 65;
    mask.graphic = &textured;
    mask.stencil_ref = 6;
    under.stencil_ref = 6;
    r.fill(target, {0, 0, 1, 1});
    items = {mask, under};
    r.draw_items(target, items, false, true);
    p = read();
    EXPECT_EQ(pixel(p, 170, 20, 50), kGreen) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 150, 50), kBlue);
    destroy_texture(half_clear);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererGl, MultiplyLeavesTheDestinationWhereTheSourceIsTransparent) {
    make(170, 96);
    r.fill(target, {1, 1, 0, 1});
    LmdGraphic box;
    box.atlas = 2;  // red
    box.vertices = {{0, 0, 0, 0}, {1360, 0, 1, 0}, {1360, 768, 1, 1}, {0, 768, 0, 1}};
    box.indices = {3, 0, 1, 2, 3, 1};  // a quad: corners i0..i3 = 3, 0, 1, 2
    UiDraw seen;
    seen.graphic = &box;
    seen.matrix = {1, 0, 0, 1, 0, 0};
    seen.cxform = {256, 256, 256, 256, 0, 0, 0, 0};
    seen.blend = UiBlend::multiply;
    UiDraw clear_one = seen;
    clear_one.cxform[3] = 0;
    clear_one.matrix[4] = 680;  // the right half only
    std::vector<UiDraw> items{clear_one};
    r.draw_items(target, items, false, false);
    std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 150, 50), (Rgba{255, 255, 0, 255})) << "alpha 0 multiplies by one";
    seen.matrix[4] = -680;  // the left half
    items = {seen};
    r.draw_items(target, items, false, true);
    p = read();
    EXPECT_EQ(pixel(p, 170, 20, 50), (Rgba{255, 0, 0, 255})) << "yellow times red";
    EXPECT_EQ(pixel(p, 170, 150, 50), (Rgba{255, 255, 0, 255}));
}

TEST_F(UiRendererGl, TextQuadsColourTheGlyphsCoverage) {
    make(170, 96);
    // Coverage in red: full on the left texel, none on the right one.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 0, 0};
    GpuTexture glyph = make_texture_rgba(2, 1, texels);
    UiDraw q;
    q.texture = &glyph;
    q.matrix = {1, 0, 0, 1, 0, 0};
    q.cxform = {0, 256, 0, 256, 0, 0, 64, 0};  // green, a little blue added
    q.corners = {UiCorner{0, 0, 0, 0}, UiCorner{800, 0, 0.5f, 0}, UiCorner{800, 768, 0.5f, 1},
                 UiCorner{0, 768, 0, 1}};
    q.text = 1;
    std::vector<UiDraw> items{q};
    r.draw_items(target, items, true, true);
    const std::vector<uint8_t> p = read();
    EXPECT_EQ(pixel(p, 170, 20, 50), (Rgba{0, 255, 64, 255})) << test::picture(p, 170, 96);
    EXPECT_EQ(pixel(p, 170, 150, 50), kNone);
    destroy_texture(glyph);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

// Enlarged glyphs keep hard texel edges (pixels) or are resharpened (smooth) instead of being blurred.
TEST_F(UiRendererGl, EnlargedGlyphsAreSampledCrisply) {
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 0, 0};  // covered, then empty
    GpuTexture glyph = make_texture_rgba(2, 1, texels);
    UiDraw q;
    q.texture = &glyph;
    q.matrix = {1, 0, 0, 1, 100, 100};
    q.cxform = {0, 256, 0, 256, 0, 0, 0, 0};
    q.corners = {UiCorner{0, 0, 0, 0}, UiCorner{200, 0, 1, 0}, UiCorner{200, 200, 1, 1}, UiCorner{0, 200, 0, 1}};
    q.text = 1;
    const std::vector<UiDraw> items{q};
    // Stage x 180 and 220 (u 0.4 and 0.6) on either side of the texel edge, y 200.
    struct Case {
        int w, h;
        UiTextFilter filter;
        bool crisp;
    };
    for (const Case& c : {Case{1400, 791, kUiTextPixels, true}, Case{1400, 791, kUiTextSmooth, true},
                          Case{1360, 768, kUiTextPixels, false}}) {
        set_ui_text_filter(c.filter);
        make(c.w, c.h);
        r.draw_items(target, items, true, true);
        const std::vector<uint8_t> p = read();
        ASSERT_FALSE(p.empty());
        const float kx = c.w / 1360.0f, ky = c.h / 768.0f;
        const Rgba in = pixel(p, c.w, int(180 * kx), int(200 * ky)), out = pixel(p, c.w, int(220 * kx), int(200 * ky));
        SCOPED_TRACE(std::to_string(c.w) + " " + ui_text_filter_name(c.filter));
        if (c.crisp) {
            EXPECT_EQ(in, kGreen);
            EXPECT_EQ(out.a, 0);
        } else {  // one stage unit a pixel: plain filtering blends across the edge
            EXPECT_GT(in.a, 150);
            EXPECT_LT(in.a, 220);
            EXPECT_GT(out.a, 35);
        }
    }
    set_ui_text_filter(kUiTextPixels);
    destroy_texture(glyph);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

}  // namespace
}  // namespace vl
