// The drawing list as data: stage mapping, vertices, batches, flushes on the dummy GPU layer, bitmap-font
// text through a fake font table, notices, and the game's font table reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/nuf_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/render_target.h"
#include "overlay/overlay.h"
#include "platform/gfx.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

using test::Bytes;

// The stage is 1360 x 768 units. Off its aspect, the scale is the smaller of width / 1360 and
// height / 768 and the rest becomes bars: for 2560 x 1080 the scale is 1080 / 768 = 1.40625, the
// stage is 1912.5 pixels wide, and each side bar gets (2560 - 1912.5) / 2 = 323.75. An empty
// target gives scale 0 and no bars.
TEST(StageMap, FillsTheStagesAspectAndLetterboxesOthers) {
    struct Case {
        int w, h;
        bool fills;
        double s, ox, oy;
    };
    const Case cases[] = {
        {1360, 768, true, 1.0, 0, 0},
        {2720, 1536, true, 2.0, 0, 0},
        {1920, 1080, false, 1.40625, 3.75, 0},    // exact 16:9 lies outside the band
        {2560, 1080, false, 1.40625, 323.75, 0},  // wide: bars left and right
        {1360, 1000, false, 1.0, 0, 116},         // tall: bars above and below
        {0, 0, true, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        const StageMap m = stage_map(c.w, c.h);
        EXPECT_EQ(m.fills, c.fills) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(m.s, c.s) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(m.ox, c.ox) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(m.oy, c.oy) << c.w << "x" << c.h;
        // The stage's corners land on the letterbox's corners in clip space.
        if (c.w > 0) {
            // Clip space runs from -1 to 1 with y pointing up, while stage y points down, hence
            // the swapped signs in the y checks. An empty target is skipped, as it would divide by
            // zero.
            EXPECT_NEAR(0 * m.x_scale + m.x_offset, 2 * c.ox / c.w - 1, 1e-6);
            EXPECT_NEAR(1360 * m.x_scale + m.x_offset, 1 - 2 * c.ox / c.w, 1e-6);
            EXPECT_NEAR(0 * m.y_scale + m.y_offset, 1 - 2 * c.oy / c.h, 1e-6);
            EXPECT_NEAR(768 * m.y_scale + m.y_offset, 2 * c.oy / c.h - 1, 1e-6);
        }
    }
}

TEST(OverlayVertices, RectanglesGradientsAndFreeQuadsBecomeSixVerticesEach) {
    Overlay o;
    // Position, size, top colour, bottom colour and slant. The slant moves only the top corners:
    // the left edge runs from x 16 at the top to x 10 at the bottom.
    o.gradient(10, 20, 100, 40, {1, 0, 0, 1}, {0, 0, 1, 0.5f}, 6);
    const float xs[4] = {1, 2, 3, 4}, ys[4] = {5, 6, 7, 8};
    const OverlayColor cs[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    o.quad(xs, ys, cs);
    std::vector<OverlayVertex> v;
    overlay_vertices(o.quads, stage_map(1360, 768), v);
    ASSERT_EQ(v.size(), 12u);
    // Corners 0, 1, 2, 0, 2, 3: the top edge 6 units right of the bottom edge.
    const float want[6][2] = {{16, 20}, {116, 20}, {110, 60}, {16, 20}, {110, 60}, {10, 60}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].pos[0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].pos[1], want[i][1]) << i;
    }
    // Vertex 0 is the top left corner and vertex 2 the bottom right, so these two cover both ends
    // of the gradient and of the texture coordinates.
    EXPECT_FLOAT_EQ(v[0].mult[0], 1);   // top: red
    EXPECT_FLOAT_EQ(v[2].mult[2], 1);   // bottom: blue
    EXPECT_FLOAT_EQ(v[2].mult[3], 0.5f);
    EXPECT_FLOAT_EQ(v[0].uv[0], 0);
    EXPECT_FLOAT_EQ(v[2].uv[1], 1);
    for (float r : v[0].rect) EXPECT_EQ(r, 0);  // no clamp rectangle outside glyphs
    // The free quad keeps its corners and colours and samples the middle of the white texture.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[6 + i].pos[0], xs[order[i]]);
        EXPECT_EQ(v[6 + i].pos[1], ys[order[i]]);
        EXPECT_EQ(v[6 + i].mult[3], cs[order[i]].a);
        EXPECT_EQ(v[6 + i].uv[0], 0.5f);
    }
}

TEST(OverlayVertices, OnlyFullWidthQuadsStretchIntoTheSideBars) {
    Overlay o;
    o.rect(0, 0, 1360, 20, {});   // reaches both edges
    o.rect(0, 30, 1359, 20, {});  // ends a unit short
    o.rect(0, 60, 1360, 20, {});
    std::vector<OverlayVertex> wide, fit;
    const StageMap m = stage_map(2560, 1080);
    overlay_vertices(o.quads, m, wide);
    // Vertices are in stage units, so the bar's 323.75 pixels are divided by the scale: about
    // 230.2 units on each side.
    const float bar = float(323.75 / 1.40625);
    EXPECT_FLOAT_EQ(wide[0].pos[0], -bar);
    EXPECT_FLOAT_EQ(wide[1].pos[0], 1360 + bar);
    EXPECT_FLOAT_EQ(wide[6].pos[0], 0);
    EXPECT_FLOAT_EQ(wide[7].pos[0], 1359);
    // The bar's left edge lands on the target's first column and its right edge on the last.
    EXPECT_NEAR(wide[0].pos[0] * m.x_scale + m.x_offset, -1.0, 1e-5);
    EXPECT_NEAR(wide[1].pos[0] * m.x_scale + m.x_offset, 1.0, 1e-5);
    // A target of the stage's aspect has no bars.
    overlay_vertices(o.quads, stage_map(1360, 768), fit);
    EXPECT_FLOAT_EQ(fit[0].pos[0], 0);
    EXPECT_FLOAT_EQ(fit[1].pos[0], 1360);
}

// A batch is a run of neighbouring quads that one draw can cover. Quads keep their order even
// where sorting would make longer runs, since a later quad has to land on top of an earlier one:
// texture a comes back after the rectangles and starts a new batch.
TEST(OverlayBatches, SplitOnlyWhereTheTextureOrTheGlyphFlagChanges) {
    GpuTexture a, b;
    a.width = b.width = 4;
    Overlay o;
    o.image(0, 0, 1, 1, &a, {});
    o.image(0, 0, 1, 1, &a, {});
    o.rect(0, 0, 1, 1, {});
    o.rect(0, 0, 1, 1, {});
    o.image(0, 0, 1, 1, &a, {});
    // image() queues a plain quad, so the glyph flag is set by hand on the one just added.
    o.quads.back().is_glyph = 1;
    o.image(0, 0, 1, 1, &a, {});
    o.quads.back().is_glyph = 1;
    o.image(0, 0, 1, 1, &b, {});
    GpuTexture same_id = a;  // another texture object of the same image is another batch
    o.image(0, 0, 1, 1, &same_id, {});
    std::vector<OverlayBatch> batches;
    overlay_batches(o.quads, batches);
    ASSERT_EQ(batches.size(), 5u);
    const struct {
        const GpuTexture* tex;
        bool glyph;
        int first, count;
    } want[] = {{&a, false, 0, 2}, {nullptr, false, 2, 2}, {&a, true, 4, 2}, {&b, false, 6, 1}, {&same_id, false, 7, 1}};
    for (size_t i = 0; i < batches.size(); ++i) {
        EXPECT_EQ(batches[i].tex, want[i].tex) << i;
        EXPECT_EQ(batches[i].glyph, want[i].glyph) << i;
        EXPECT_EQ(batches[i].first, want[i].first) << i;
        EXPECT_EQ(batches[i].count, want[i].count) << i;
    }
}

TEST(OverlayQueue, ImagesWithoutATextureOrWidthAreIgnored) {
    Overlay o;
    GpuTexture empty;
    o.image(0, 0, 10, 10, nullptr, {});
    o.image_uv(0, 0, 10, 10, &empty, 0, 0, 1, 1, {});
    EXPECT_TRUE(o.quads.empty());
    GpuTexture t;
    t.width = 8;
    o.image_uv(1, 2, 3, 4, &t, 0.25f, 0.5f, 0.75f, 1, {});
    ASSERT_EQ(o.quads.size(), 1u);
    EXPECT_EQ(o.quads[0].x1, 4);
    EXPECT_EQ(o.quads[0].y1, 6);
    EXPECT_EQ(o.quads[0].tu0, 0.25f);
    EXPECT_LT(o.quads[0].color2.r, 0);
}

// Runs flush against the dummy backend, which takes the calls without a real GPU, so the tests can
// count pool objects and errors. Each test gets a new overlay, target and GPU layer.
class OverlayFlush : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        target = make_render_target(136, 77, gfx::PixelFormat::rgba8, false, 1);
    }
    void TearDown() override {
        // The overlay's objects and the target belong to the GPU layer and must go while it is
        // still up, so shutdown comes last.
        o.release_gpu();
        destroy_render_target(target);
        gfx::shutdown();
    }
    Overlay o;
    RenderTarget target;
};

TEST_F(OverlayFlush, AnEmptyListDrawsNothingAndTakesNoBuffer) {
    const int buffers_before = gfx::pool_counts().buffers;
    o.flush(target);
    EXPECT_EQ(o.flushes, 0u);
    EXPECT_EQ(o.last_flush.buffer, -1);
    EXPECT_EQ(gfx::pool_counts().buffers, buffers_before);
}

TEST_F(OverlayFlush, EachFlushOfAFrameTakesTheNextOfEightBuffersAndDrawsOncePerBatch) {
    GpuTexture t = make_solid(1, 2, 3, 4);
    const uint64_t errors = gfx::error_count();
    int after_first = 0;  // the first flush may also bring up shared objects (samplers and what they keep)
    for (int i = 0; i < 9; ++i) {
        o.rect(0, 0, 10, 10, {});
        o.image(0, 0, 10, 10, &t, {});
        o.image(20, 0, 10, 10, &t, {});
        o.rect(0, 0, 10, 10, {});
        o.flush(target);
        EXPECT_TRUE(o.quads.empty());
        EXPECT_EQ(o.last_flush.buffer, i % 8) << "flush " << i;
        // Rectangle, two images of one texture, rectangle: three batches from four quads of six
        // vertices each.
        EXPECT_EQ(o.last_flush.draws, 3);
        EXPECT_EQ(o.last_flush.vertices, 24);
        if (i == 0) after_first = gfx::pool_counts().buffers;
    }
    EXPECT_EQ(o.flushes, 9u);
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
    EXPECT_EQ(gfx::pool_counts().buffers - after_first, 7);  // eight buffers in all, the ninth flush reuses one
    o.flushes = 0;                                             // the shell's end of frame
    o.rect(0, 0, 1, 1, {});
    o.flush(target);
    // The flush count picks the buffer, so without the reset this tenth flush would have taken
    // buffer 1 (9 % 8).
    EXPECT_EQ(o.last_flush.buffer, 0);
    EXPECT_EQ(gfx::pool_counts().buffers - after_first, 7);
    destroy_texture(t);
}

TEST_F(OverlayFlush, AfterTheGpuLayerIsSetUpAnewItsObjectsAreMadeAgainAndOthersLeftAlone) {
    o.rect(0, 0, 10, 10, {});
    o.flush(target);
    // The overlay isn't told of the restart: release_gpu is not called, so it still holds ids from
    // the old layer.
    destroy_render_target(target);
    gfx::shutdown();
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    // Ids start over: other objects now carry the ids the overlay's had.
    std::vector<gfx::Buffer> others;
    // These take the first ids of the new layer. If the overlay used or destroyed its stale ids,
    // it would hit one of these buffers instead.
    for (int i = 0; i < 4; ++i) {
        gfx::BufferDesc b;
        b.size = 64;
        b.usage = gfx::Usage::stream;
        others.push_back(gfx::make_buffer(b));
    }
    target = make_render_target(136, 77, gfx::PixelFormat::rgba8, false, 1);
    const uint64_t errors = gfx::error_count();
    o.rect(0, 0, 10, 10, {});
    o.flush(target);
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
    EXPECT_EQ(o.last_flush.draws, 1);
    o.release_gpu();
    o.rect(0, 0, 10, 10, {});
    o.flush(target);  // made once more after the release
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
    for (const gfx::Buffer b : others) EXPECT_EQ(gfx::query_buffer_size(b), 64u);
}

TEST_F(OverlayFlush, ABufferGrowsToTheLargestFlush) {
    for (int i = 0; i < 5000; ++i) o.rect(float(i % 100), 0, 1, 1, {});  // 5000 x 384 bytes > 256 KiB
    o.flush(target);
    // 5000 quads of six vertices, 1,920,000 bytes in all, must go through in one flush rather than
    // be cut short.
    EXPECT_EQ(o.last_flush.vertices, 30000);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap-font text through a fake font table.

struct FakeFonts {
    UiFont small, large, antq;  // 5 "20x20", 2 "28x28", 6 the fallback
    GpuTexture page;
    bool present = true;
    FakeFonts() {
        page.width = page.height = 64;
        small.size = 20;
        large.size = 28;
        antq.size = 28;
        UiGlyph a;
        a.x = 8, a.y = 16, a.width = 10, a.height = 12;
        a.x_offset = 1, a.y_offset = 15, a.advance = 11;
        // The small font's A has no texture pointer, only page number 7, so drawing it has to go
        // through the font's page library. The other glyphs point at page directly.
        a.texture_index = 7;
        small.glyphs['A'] = a;
        small.textures.textures[7] = page;
        UiGlyph big = a;
        big.advance = 14;
        // Points into this very object, so a FakeFonts must not be copied or moved after
        // construction.
        big.texture = &page;
        large.glyphs['A'] = big;
        UiGlyph dense = a;
        dense.scale = 2;  // two texels a pixel
        dense.texture = &page;
        small.glyphs['D'] = dense;
        UiGlyph e = a;
        e.advance = 7;
        e.texture = &page;
        antq.glyphs[0xE9] = e;
        // z exists only in the fallback, so a test can show that ASCII isn't looked up there.
        antq.glyphs['z'] = e;
    }
};
// The font source is a plain function that gets only an index, so it reaches the fixture's fonts
// through this pointer. The fixture sets it before each test and clears it afterwards.
FakeFonts* g_fonts = nullptr;
UiFont* fake_font(int index) {
    if (!g_fonts || !g_fonts->present) return nullptr;
    return index == 5 ? &g_fonts->small : index == 2 ? &g_fonts->large : index == 6 ? &g_fonts->antq : nullptr;
}

class BitmapText : public ::testing::Test {
protected:
    void SetUp() override {
        g_fonts = &fonts;
        o.font_source = fake_font;
    }
    void TearDown() override { g_fonts = nullptr; }
    FakeFonts fonts;
    Overlay o;
};

TEST_F(BitmapText, AGlyphIsPlacedFromItsOffsetsAndTexelsAndAdvancesThePen) {
    const float w = o.text(100, 50, "AA", 20, {1, 0, 0, 1});
    EXPECT_FLOAT_EQ(w, 22);
    ASSERT_EQ(o.quads.size(), 2u);
    const Overlay::Quad& q = o.quads[0];
    EXPECT_EQ(q.tex, fonts.small.textures.get(7));  // through the font's page library
    // Pen x 100 plus offset 1; the far edge adds the width 10. The next glyph starts at 100 + 11 +
    // 1 = 112.
    EXPECT_FLOAT_EQ(q.x0, 101);
    EXPECT_FLOAT_EQ(q.y0, 55);  // the em box's bottom (70) less the offset
    EXPECT_FLOAT_EQ(q.x1, 111);
    EXPECT_FLOAT_EQ(q.y1, 67);
    // Texels over the 64-texel page: left 8, right 8 + 10, top 16, bottom 16 + 12.
    EXPECT_FLOAT_EQ(q.tu0, 8.0f / 64);
    EXPECT_FLOAT_EQ(q.tv0, 16.0f / 64);
    EXPECT_FLOAT_EQ(q.tu1, 18.0f / 64);
    EXPECT_FLOAT_EQ(q.tv1, 28.0f / 64);
    EXPECT_EQ(q.is_glyph, 1);
    EXPECT_FLOAT_EQ(o.quads[1].x0, 112);
    EXPECT_FLOAT_EQ(o.text_width("AA", 20), 22);
    EXPECT_EQ(o.quads.size(), 2u) << "measuring queues nothing";
}

TEST_F(BitmapText, TheSizePicksTheFontAndScalesIt) {
    // Size 23.9 still takes the smaller font, and 24, halfway between 20 and 28, already takes the
    // larger. The advance scales from the chosen font's own size: 14 * 24 / 28 = 12.
    EXPECT_FLOAT_EQ(o.text_width("A", 23.9f), 11 * 23.9f / 20);  // the 20x20 font
    EXPECT_FLOAT_EQ(o.text_width("A", 24), 14 * 24.0f / 28);      // the 28x28 font
    o.text(0, 0, "D", 40, {});  // 28x28 lacks D: nothing
    EXPECT_TRUE(o.quads.empty());
    o.text(0, 0, "D", 10, {});
    ASSERT_EQ(o.quads.size(), 1u);
    // The 10 texels make 5 units at density 2, halved again by drawing the 20 font at size 10:
    // 2.5.
    EXPECT_FLOAT_EQ(o.quads[0].x1 - o.quads[0].x0, 10 * 0.5f / 2);  // texels over the density
}

TEST_F(BitmapText, MissingGlyphsAdvanceByTheirKindAndTheFallbackServesOnlyNonAscii) {
    // The last text is split into two literals because a hex escape takes in all hex digits that
    // follow: in one literal, \xAD and A would be read as \xADA. Its width is 11 + 20 + 11 = 42.
    struct Case {
        const char* text;
        float width;
    } cases[] = {
        {"z", 0},                        // ASCII: no fallback, no advance
        {"\xE4\xB8\xAD", 20},            // U+4E2D missing everywhere: one em
        {"\xC3\xA9", 7 * 20.0f / 28},    // U+00E9 from the fallback font at its own scale
        {"A\xE4\xB8\xAD" "A", 11 + 20 + 11},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(o.text_width(c.text, 20), c.width) << c.text;
}

TEST_F(BitmapText, WithoutTheFontNothingIsQueued) {
    fonts.present = false;
    // Without a font there isn't even the one-em advance that a missing glyph gets.
    EXPECT_EQ(o.text(0, 0, "AAA", 20, {}), 0);
    EXPECT_EQ(o.text_width("AAA", 30), 0);
    EXPECT_TRUE(o.quads.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Notices.

UiFont* no_font(int) { return nullptr; }

TEST(Notices, TheFourNewestStayAndARepeatRestartsItsTimerInPlace) {
    Overlay o;
    o.font_source = no_font;
    // Each notice is also logged to stderr. Capturing that lets the test see that n1 was logged
    // although it is no longer in the list.
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 6; ++i) o.notice("n" + std::to_string(i), 3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vorlyn: n1\n"), std::string::npos);
    EXPECT_NE(log.find("vorlyn: n6\n"), std::string::npos);
    ASSERT_EQ(o.notices().size(), 4u);
    EXPECT_EQ(o.notices().front().text, "n3");

    // The first draw starts the timers: time 100 plus 3 seconds gives 103 for n4 at index 1.
    o.draw_notices(100);
    EXPECT_DOUBLE_EQ(o.notices()[1].until, 103);
    testing::internal::CaptureStderr();
    o.notice("n4", 9);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(o.notices().size(), 4u);
    EXPECT_EQ(o.notices()[1].text, "n4");  // same place
    EXPECT_EQ(o.notices()[1].seconds, 9);
    EXPECT_EQ(o.notices()[1].until, 0);  // restarts when drawn next
}

TEST(Notices, BoxesStackUpFromTheBottomAndFadeOverTheLastMoment) {
    Overlay o;
    o.font_source = no_font;
    testing::internal::CaptureStderr();
    o.notice("a", 1);
    o.notice("b", 2);
    testing::internal::GetCapturedStderr();
    o.draw_notices(10);  // timers start at the first draw
    ASSERT_EQ(o.quads.size(), 2u);  // boxes only: no font
    // The newest box is at the bottom, 30 high from 710; the older one sits 34 higher, at 676.
    EXPECT_EQ(o.quads[0].y0, 744 - 68);
    EXPECT_EQ(o.quads[1].y0, 710);
    EXPECT_EQ(o.quads[1].y1, 740);
    EXPECT_EQ(o.quads[0].x0, 24);
    EXPECT_FLOAT_EQ(o.quads[0].color.a, 0.7f);
    o.quads.clear();
    o.draw_notices(10.8);  // "a" has 0.2 s left: half faded
    // Half of 0.7 with 0.2 s left: the fade takes the last 0.4 s.
    EXPECT_NEAR(o.quads[0].color.a, 0.35f, 1e-5);
    o.quads.clear();
    o.draw_notices(11.0);  // "a" expired
    ASSERT_EQ(o.notices().size(), 1u);
    EXPECT_EQ(o.notices()[0].text, "b");
    EXPECT_EQ(o.quads[0].y0, 710);
}

// ---------------------------------------------------------------------------------------------------------
// The game's font tables.

TEST(UiFontTable, ParsesRecordsAndRefusesShortOrForeignTables) {
    UiFont f;
    const Bytes empty = test::make_nuf(20, {});
    EXPECT_TRUE(f.parse(empty.data(), empty.size()));
    EXPECT_EQ(f.size, 20);
    EXPECT_TRUE(f.glyphs.empty());

    Bytes short_one = test::make_nuf(20, {}, 1);  // one glyph recorded, none there
    UiFont g;
    EXPECT_FALSE(g.parse(short_one.data(), short_one.size()));
    Bytes foreign = empty;
    // Only the second byte differs from the table accepted above, so the refusal comes from the
    // header check.
    foreign[1] = 'X';
    EXPECT_FALSE(g.parse(foreign.data(), foreign.size()));

    test::NufGlyph a{0x4E2D, 3, 10, 20, 16, 18, 1.5f, 17.25f, 20};
    test::NufGlyph again = a;
    again.advance = 19;
    const Bytes two = test::make_nuf(28, {a, again, {'B', 0, 0, 0, 1, 1, 0, 0, 9}});
    UiFont h;
    ASSERT_TRUE(h.parse(two.data(), two.size()));
    EXPECT_EQ(h.cjk_count, 2);  // duplicates counted
    const UiGlyph* g1 = h.glyph(0x4E2D);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->advance, 19);  // the later record wins
    EXPECT_EQ(g1->texture_index, 3u);
    EXPECT_EQ(g1->x, 10u);
    EXPECT_EQ(g1->width, 16u);
    EXPECT_EQ(g1->x_offset, 1.5f);
    EXPECT_EQ(g1->y_offset, 17.25f);
    // None of the codes looked up from here on is in the table. The spaces are made from the font
    // size, 28: the no-break space gets half, 14, and the ideographic space U+3000 the full 28.
    // Tab gets no advance, while an ordinary missing letter gives null.
    EXPECT_EQ(h.glyph(0xA0), &h.space);
    EXPECT_EQ(h.space.advance, 14);
    EXPECT_EQ(h.glyph(0x3000)->advance, 28);
    EXPECT_EQ(h.glyph(9)->advance, 0);
    EXPECT_EQ(h.glyph('C'), nullptr);
}

TEST(UiFontTable, LoadsTheTableAndItsPagesFromTheGameFolder) {
    EXPECT_EQ(ui_font(0), nullptr);
    EXPECT_EQ(ui_font(22), nullptr);
    // load turns the font's pages into textures, so the GPU layer has to be up first.
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    test::TempDir dir;
    // The glyph names page 5 and the .nut file holds a texture with id 5, so pages are found by id
    // and not by position.
    const Bytes nuf = test::make_nuf(20, {{'A', 5, 0, 0, 4, 4, 0, 4, 5}});
    test::NutSpec nut;
    nut.textures.push_back(test::nut_texture(5, test::kNutRgba, 8, 8));
    const Bytes nut_bytes = test::make_nut(nut);
    test::write_text(dir.file("data_jp/font/FONT_T.nuf"), std::string(nuf.begin(), nuf.end()));
    test::write_text(dir.file("data_jp/font/FONT_T.nut"), std::string(nut_bytes.begin(), nut_bytes.end()));
    set_game_root(dir.path());
    UiFont f;
    EXPECT_TRUE(f.load("FONT_T"));
    ASSERT_NE(f.textures.get(5), nullptr);
    EXPECT_EQ(f.textures.get(5)->width, 8);
    UiFont missing;
    EXPECT_FALSE(missing.load("FONT_NONE"));
    // The game root is shared by the process, so it is cleared again for later tests.
    set_game_root("");
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
