// The UI renderer's stage placement, batching and vertex building (no GPU needed), its loading, atlas
// swap, vertex pool and depth-stencil cache on the GPU layer's dummy backend, and the pipelines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/lmb_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/ui_movie_kit.h"
#include "gpu/arena.h"
#include "platform/gfx.h"
#include "ui/ui_layer.h"
#include "ui/ui_pipelines.h"
#include "ui/ui_renderer.h"

namespace vl {
namespace {

// ---------------------------------------------------------------------------------------------------------
// Stage placement.

// Where stage x lands in pixels of a target w wide (and y in one h high).
float px(const UiStageFit& f, float x, int w) { return (x * f.scale[0] + f.offset[0] + 1) * 0.5f * w; }
// Clip y points up while pixel rows count down, so y is subtracted from 1 where px adds it: clip y
// 1 gives row 0 and clip y -1 gives row h.
float py(const UiStageFit& f, float y, int h) { return (1 - (y * f.scale[1] + f.offset[1])) * 0.5f * h; }

TEST(UiStageFit, PlacesTheStageByTheTargetsAspect) {
    struct Case {
        float stage_w, stage_h;
        int w, h;
        float left_px, top_px, right_px, bottom_px;  // the stage's corners in target pixels
        bool stretch;
    };
    const Case cases[] = {
        {1360, 768, 1920, 1080, 3.75f, 0, 1916.25f, 1080, true},  // fitted, margins left and right
        {1360, 768, 1360, 768, 0, 0, 1360, 768, false},
        {1360, 768, 2720, 1536, 0, 0, 2720, 1536, false},
        {1360, 768, 1770, 1000, 0, 0, 1770, 1000, false},  // 1.77: inside the tolerance, not fitted
        {1360, 768, 2560, 1600, 0, 77.17647f, 2560, 1522.8235f, false},  // bars above and below
        {640, 480, 1920, 1080, 0, 0, 1920, 1080, false},  // another stage: stretched over the target
    };
    for (const Case& c : cases) {
        const UiStageFit f = ui_stage_fit(c.stage_w, c.stage_h, c.w, c.h);
        // The checks below carry no message of their own; the trace adds the target's size to a
        // failure.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(px(f, 0, c.w), c.left_px, 0.01f);
        EXPECT_NEAR(px(f, c.stage_w, c.w), c.right_px, 0.01f);
        EXPECT_NEAR(py(f, 0, c.h), c.top_px, 0.01f);
        EXPECT_NEAR(py(f, c.stage_h, c.h), c.bottom_px, 0.01f);
        // Only side margins count as stretch; the case with bars above and below expects false.
        EXPECT_EQ(f.stretch(), c.stretch);
    }
    // 3.75 pixels at 1.40625 pixels a stage unit.
    const UiStageFit hd = ui_stage_fit(1360, 768, 1920, 1080);
    // The margins are kept in stage units, not in pixels: about 2.667 here.
    // FullWidthItemsReachIntoTheSideMargins relies on the same figure.
    EXPECT_NEAR(hd.left, 3.75f / 1.40625f, 1e-3f);
    EXPECT_NEAR(hd.right, 3.75f / 1.40625f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------------------
// Batching.

class UiBatchTest : public ::testing::Test {
protected:
    // Batching only compares and copies texture ids, so this fixture sets up no GPU layer. Each id
    // is different, which lets a test tell from a command's view which texture was chosen.
    UiBatchTest() {
        r.movie.colors = {{255, 255, 255, 255}, {255, 0, 0, 128}};
        tex_a.image.id = 11;
        tex_a.view.id = 12;
        tex_b.image.id = 21;
        tex_b.view.id = 22;
        r.textures = {tex_a, tex_b};
        r.white.image.id = 31;
        r.white.view.id = 32;
        glyphs.image.id = 41;
        glyphs.view.id = 42;
    }

    // Fill 0 is a solid colour, and atlas then indexes movie.colors; with fills 64 (repeating) and
    // 65 (clamped) atlas indexes the textures. Vertices 0 to 3 are the corners of a 10 x 10
    // square. Vertices 4 and 5 lie inside it and are used only by a test that passes its own
    // indices.
    static LmdGraphic graphic(uint32_t atlas, uint16_t fill, std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3}) {
        LmdGraphic g;
        g.atlas = atlas;
        g.fill = fill;
        g.vertices = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}, {5, 5, .5f, .5f}, {7, 7, .7f, .7f}};
        g.indices = std::move(indices);
        return g;
    }
    // The draw holds a pointer to g, so g must live until the batch is built. A temporary graphic
    // written inside the run call does, because it lasts to the end of that full expression.
    static UiDraw item(const LmdGraphic& g, UiBlend blend = UiBlend::normal) {
        UiDraw d;
        d.graphic = &g;
        // The translation puts vertex (10, 10) at (110, 210), so a transformed position is easily
        // told from a raw one.
        d.matrix = {1, 0, 0, 1, 100, 200};
        // Four multipliers, then four additions, with 256 standing for 1.0: this transform changes
        // nothing.
        d.cxform = {256, 256, 256, 256, 0, 0, 0, 0};
        d.blend = blend;
        return d;
    }
    // A glyph brings its own texture and corners instead of a graphic. The transform is chosen to
    // show clamping: 512 / 256 = 2 lies outside [-1, 1], and the addition 64 / 256 = 0.25 shows
    // whether additions survive.
    UiDraw glyph_quad() const {
        UiDraw d;
        d.texture = &glyphs;
        d.matrix = {1, 0, 0, 1, 0, 0};
        d.cxform = {512, 256, 256, 256, 64, 0, 0, 0};
        d.corners = {UiCorner{0, 0, 0.25f, 0.5f}, UiCorner{8, 0, 0.5f, 0.5f}, UiCorner{8, 8, 0.5f, 0.75f},
                     UiCorner{0, 8, 0.25f, 0.75f}};
        d.text = 1;
        return d;
    }
    // The default target has the stage's own size, so there are no margins; tests of the margins
    // pass another w and h.
    UiBatch run(const std::vector<UiDraw>& items, bool exact, float crisp = 0, int w = 1360, int h = 768) {
        UiBatch b;
        ui_batch(r, items, exact, ui_stage_fit(1360, 768, w, h), crisp, b);
        return b;
    }

    UiRenderer r;
    GpuTexture tex_a, tex_b, glyphs;
};

// Exact mode reads the first four indices a, b, c, d as the triangles (c, b, d) and (b, d, a) and
// ignores the rest. Otherwise the index list is used as it stands.
TEST_F(UiBatchTest, ExactGraphicsTakeTheirFirstFourIndicesAsTwoTriangles) {
    const LmdGraphic g = graphic(0, 65, {0, 1, 2, 3, 4, 5});
    // Takes the matrix's x translation off again, so that the results read as the graphic's own x
    // values.
    auto xs = [](const UiBatch& b) {
        std::vector<float> out;
        for (const UiVertex& v : b.vertices) out.push_back(v.pos[0] - 100);
        return out;
    };
    // Vertices 0..5 have x 0, 10, 10, 0, 5, 7.
    EXPECT_EQ(xs(run({item(g)}, true)), (std::vector<float>{10, 10, 0, 10, 0, 0}));  // (2, 1, 3), (1, 3, 0)
    EXPECT_EQ(xs(run({item(g)}, false)), (std::vector<float>{0, 10, 10, 0, 5, 7}));
    const UiBatch b = run({item(g)}, true);
    // Vertices 1 and 2 share x 10, so the x list alone can't tell them apart. Height 210 = 10 +
    // 200 and the texture corner (1, 1) show that vertex 2 comes first.
    EXPECT_FLOAT_EQ(b.vertices[0].pos[1], 210);
    EXPECT_FLOAT_EQ(b.vertices[0].uv[0], 1);
    EXPECT_FLOAT_EQ(b.vertices[0].uv[1], 1);
}

TEST_F(UiBatchTest, ItemsSharingTheirStateMergeAndATextQuadSplitsThem) {
    const LmdGraphic g = graphic(0, 65);
    EXPECT_EQ(run({item(g), item(g)}, true).commands.size(), 1u);
    // The last item has the same state as the first but may not join its call: the glyph between
    // them must be drawn in order.
    const UiBatch split = run({item(g), glyph_quad(), item(g)}, true, 2);
    ASSERT_EQ(split.commands.size(), 3u);
    EXPECT_EQ(split.commands[1].text, 1);
    // A command starts at a vertex index: six vertices of the first item and six of the glyph come
    // before it.
    EXPECT_EQ(split.commands[2].first, 12u);
    // Different atlas, blend or stencil reference each start a call.
    const LmdGraphic other = graphic(1, 65);
    UiDraw masked = item(g);
    masked.stencil = UiStencil::test;
    masked.stencil_ref = 3;
    EXPECT_EQ(run({item(g), item(other), item(g, UiBlend::additive), masked}, true).commands.size(), 4u);
    // Two glyph quads in a row share one call.
    EXPECT_EQ(run({glyph_quad(), glyph_quad()}, true, 2).commands.size(), 1u);
}

TEST_F(UiBatchTest, TexturesAndColoursOutOfReachAreSkippedOrWhite) {
    // Valid atlas indices are 0 and 1, so 2 is the first one out of range. The item is dropped
    // without adding vertices.
    const LmdGraphic beyond = graphic(2, 65);  // two textures only
    EXPECT_TRUE(run({item(beyond)}, true).vertices.empty());
    r.textures[1].cube = true;  // a cube map cannot be drawn flat
    // The changes to r.textures add up through this test. From here on neither atlas can be drawn,
    // yet the solid fills at the end still work because they use r.white.
    EXPECT_TRUE(run({item(graphic(1, 65))}, true).vertices.empty());
    r.textures[0] = GpuTexture{};  // no image
    EXPECT_TRUE(run({item(graphic(0, 65))}, true).vertices.empty());
    UiDraw no_texture = glyph_quad();
    no_texture.texture = nullptr;
    EXPECT_TRUE(run({no_texture}, true).vertices.empty());

    // Solid fills: the white texture tinted by the colour entry, plain white beyond the table.
    const LmdGraphic red = graphic(1, 0), missing = graphic(9, 0);
    // Atlas 1 picks colour entry 1, (255, 0, 0, 128), and atlas 9 lies beyond the two entries. A
    // missing colour is still drawn, unlike a missing texture: both items give six vertices.
    const UiBatch b = run({item(red), item(missing)}, true);
    ASSERT_EQ(b.vertices.size(), 12u);
    EXPECT_EQ(b.commands[0].view.id, 32u);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[0], 1);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[1], 0);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[3], 128 / 255.0f);
    // Vertex 6 is the first of the second item; a green of 1 tells white from the red before it.
    EXPECT_FLOAT_EQ(b.vertices[6].mult[1], 1);
}

TEST_F(UiBatchTest, ColourTransformsFlagsAndSamplers) {
    const LmdGraphic tex = graphic(0, 64), solid = graphic(0, 0);
    UiDraw bright = item(tex, UiBlend::multiply);
    // Divided by 256 the multipliers are 2, 0.5, 1, 1 and the additions 1.5, -2, 0, 0. Exact mode
    // clamps the 2 and the 1.5 to 1 and the -2 to -1, and leaves 0.5 as it is.
    bright.cxform = {512, 128, 256, 256, 384, -512, 0, 0};
    UiBatch b = run({bright}, true);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[0], 1);  // exact: clamped to [-1, 1]
    EXPECT_FLOAT_EQ(b.vertices[0].mult[1], 0.5f);
    EXPECT_FLOAT_EQ(b.vertices[0].add[0], 1);
    EXPECT_FLOAT_EQ(b.vertices[0].add[1], -1);
    EXPECT_EQ(b.commands[0].multiply, 1);
    EXPECT_EQ(b.commands[0].alpha_test, 1);
    EXPECT_EQ(b.commands[0].sampler, 3);  // repeat, exact
    // The same item without exact keeps the multiplier 2, drops the alpha test and takes the
    // repeating sampler 1 instead of 3.
    b = run({bright}, false);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[0], 2);
    EXPECT_EQ(b.commands[0].alpha_test, 0);
    EXPECT_EQ(b.commands[0].sampler, 1);
    EXPECT_EQ(run({item(solid, UiBlend::opaque)}, true).commands[0].alpha_test, 0);
    // A textured mask writes no colour: its multiplier keeps alpha alone.
    const LmdGraphic clamped = graphic(0, 65);
    UiDraw mask = item(clamped, UiBlend::mask);
    b = run({mask}, true);
    // The item's transform is the identity, so the three zeros come from the mask blend and not
    // from the input.
    EXPECT_EQ((std::vector<float>(b.vertices[0].mult, b.vertices[0].mult + 4)), (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(UiBatchTest, GlyphQuadsCarryTheirTexelRectangleOnlyWhenCrisp) {
    // With crisp above 0 each glyph vertex carries the quad's whole texture rectangle as smallest
    // u, smallest v, largest u, largest v. It is the same for all six vertices, while uv differs
    // from corner to corner.
    UiBatch b = run({glyph_quad()}, true, 2);
    ASSERT_EQ(b.vertices.size(), 6u);
    EXPECT_EQ((std::vector<float>(b.vertices[0].rect, b.vertices[0].rect + 4)),
              (std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f}));
    EXPECT_FLOAT_EQ(b.vertices[0].mult[0], 2);  // text: not clamped, additions kept
    EXPECT_FLOAT_EQ(b.vertices[0].add[0], 0.25f);
    EXPECT_FLOAT_EQ(b.commands[0].crisp, 2);
    // Corners 0, 1, 2, 0, 2, 3.
    EXPECT_FLOAT_EQ(b.vertices[2].pos[0], 8);
    // The sixth vertex is corner 3, the lower left one at (0, 8).
    EXPECT_FLOAT_EQ(b.vertices[5].pos[0], 0);
    EXPECT_FLOAT_EQ(b.vertices[5].pos[1], 8);
    b = run({glyph_quad()}, true, 0);
    // The third value is the largest u, 0.5 in the crisp batch above. With crisp 0 it stays 0.
    EXPECT_FLOAT_EQ(b.vertices[0].rect[2], 0);
    UiDraw picture = glyph_quad();
    // The same quad without the text mark follows the picture rules of exact mode, even though
    // crisp is 2: no crisp value on the command, the multiplier 2 clamped to 1 and the addition
    // 0.25 dropped.
    picture.text = 0;
    b = run({picture}, true, 2);
    EXPECT_FLOAT_EQ(b.commands[0].crisp, 0);
    EXPECT_FLOAT_EQ(b.vertices[0].mult[0], 1);
    EXPECT_FLOAT_EQ(b.vertices[0].add[0], 0);
}

TEST_F(UiBatchTest, FullWidthItemsReachIntoTheSideMargins) {
    LmdGraphic bar = graphic(0, 0);
    // Widens the square to the full stage; the inner vertices at x 5 and 7 move to the right edge
    // too.
    for (LmdVertex& v : bar.vertices) v.x = v.x > 0 ? 1360 : 0;
    UiDraw full = item(bar);
    // Without the usual translation by 100 the item spans exactly 0 to 1360, which is what makes
    // it a full-width item.
    full.matrix = {1, 0, 0, 1, 0, 0};
    const LmdGraphic small = graphic(0, 0);
    UiDraw narrow = item(small);
    const float margin = 3.75f / 1.40625f;
    const UiBatch b = run({full, narrow}, true, 0, 1920, 1080);
    float lo = 1e9f, hi = -1e9f;
    // The first six vertices belong to the full-width item. Their least and greatest x are
    // compared because exact mode changes the order of the corners.
    for (size_t i = 0; i < 6; ++i) {
        lo = std::min(lo, b.vertices[i].pos[0]);
        hi = std::max(hi, b.vertices[i].pos[0]);
    }
    EXPECT_NEAR(lo, -margin, 1e-3f);
    EXPECT_NEAR(hi, 1360 + margin, 1e-3f);
    // In exact mode an item's first vertex comes from its third index, here vertex 2 at x 10, and
    // the matrix adds 100.
    EXPECT_FLOAT_EQ(b.vertices[6].pos[0], 110);  // the narrow item stays
    // Without margins nothing moves.
    const UiBatch plain = run({full}, true, 0, 2560, 1600);
    // The 2560x1600 target has its bars above and below, so the edges must stay at exactly 0 and
    // 1360.
    for (const UiVertex& v : plain.vertices) EXPECT_TRUE(v.pos[0] == 0 || v.pos[0] == 1360);
}

// ---------------------------------------------------------------------------------------------------------
// Loading and drawing on the dummy backend.

class UiRendererDummy : public ::testing::Test {
protected:
    // The GPU layer must be up before the target is made. The target is a quarter of 1360x768 in
    // each direction and so has the same aspect.
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        target = make_render_target(340, 192, gfx::PixelFormat::rgba8, false, 1);
    }
    // A test's own renderers are destroyed when its body ends, before this runs, so they still
    // find the GPU layer up. The target has to go before the shutdown for the same reason.
    void TearDown() override {
        destroy_render_target(target);
        gfx::shutdown();
    }
    // Returns the .lmd path, which is all that load is given; the textures come from the .nut with
    // the same stem. A movie meant to have no atlas file needs a stem that the test has not used
    // before, since the folder lasts for the whole test.
    std::string write_movie(const std::string& stem, const test::UiMovieFiles& f, bool nut = true) {
        const std::string lmd = dir.file(stem + ".lmd");
        test::write_text(lmd, std::string(f.lmd.begin(), f.lmd.end()));
        if (nut) test::write_text(dir.file(stem + ".nut"), std::string(f.nut.begin(), f.nut.end()));
        return lmd;
    }

    test::TempDir dir;
    RenderTarget target;
};

TEST_F(UiRendererDummy, LoadsTheMovieWithItsAtlasAndDrawsItInFewCalls) {
    UiRenderer r;
    ASSERT_TRUE(r.load(write_movie("menu", test::ui_menu_movie())));
    ASSERT_EQ(r.textures.size(), 1u);
    EXPECT_EQ(r.textures[0].width, 4);
    EXPECT_FALSE(r.white.empty());
    r.draw(target, 0, true, true);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    EXPECT_EQ(r.last_draw_calls, 2u);  // solid bar and square share the white texture; the picture its own
    r.draw(target, 1, false, true);
    EXPECT_EQ(r.last_draw_calls, 3u);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();

    // Loading again starts from an empty model and replaces the textures instead of adding to them.
    const gfx::Counts before = gfx::pool_counts();
    const size_t strings = r.movie.strings.size(), colors = r.movie.colors.size();
    ASSERT_TRUE(r.load(write_movie("menu", test::ui_menu_movie())));
    // An unchanged count shows that the images of the first load were freed; if they were kept,
    // the count would grow with every load.
    EXPECT_EQ(gfx::pool_counts().images, before.images);
    EXPECT_EQ(r.movie.strings.size(), strings);
    EXPECT_EQ(r.movie.colors.size(), colors);

    r.release();
    EXPECT_TRUE(r.textures.empty());
    EXPECT_TRUE(r.white.empty());
    // A pool frame of -1 means that no frame has used the vertex pool, the same state a moved-from
    // renderer is left in.
    EXPECT_EQ(r.pool_frame, -1);
}

TEST_F(UiRendererDummy, MissingOrDamagedFilesFailOrLeaveTheAtlasUntextured) {
    UiRenderer r;
    // Capturing starts before the first load and ends before the drawing, so err holds the
    // messages of all three loads.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.load(dir.file("absent.lmd")));
    test::UiMovieFiles broken = test::ui_menu_movie();
    broken.lmd.resize(broken.lmd.size() / 2);
    EXPECT_FALSE(r.load(write_movie("broken", broken)));
    // A missing .nut is only reported and load still succeeds, whereas a missing or cut-off .lmd
    // makes it fail.
    ASSERT_TRUE(r.load(write_movie("bare", test::ui_menu_movie(), false)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ui: " + dir.file("absent.lmd") + ": "), std::string::npos) << err;
    EXPECT_NE(err.find("ui: " + dir.file("broken.lmd") + ": "), std::string::npos) << err;
    EXPECT_NE(err.find("ui: no .nut for 1 atlases"), std::string::npos) << err;
    // Solid fills still draw; the textured square is skipped.
    EXPECT_TRUE(r.textures.empty());
    r.draw(target, 0, true, true);
    // One call fewer than for the movie with its atlas: the white fills remain.
    EXPECT_EQ(r.last_draw_calls, 1u);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererDummy, ReplaceAtlasSwapsByNameWithoutOwningTheTexture) {
    UiRenderer r;
    ASSERT_TRUE(r.load(write_movie("menu", test::ui_menu_movie())));
    GpuTexture live = make_solid(1, 2, 3, 4);
    EXPECT_FALSE(r.replace_atlas("nothing", live));
    // The atlas is found by its name in the movie, and the slot then holds a copy of the handle,
    // not a new image.
    EXPECT_TRUE(r.replace_atlas(test::UiMovieLayout::kAtlas, live));
    EXPECT_EQ(r.textures[0].image.id, live.image.id);
    r.release();
    // The renderer must not destroy a texture it was lent. The caller does so below, while the GPU
    // layer is still up.
    EXPECT_EQ(gfx::query_image_state(live.image), gfx::State::valid);
    destroy_texture(live);
}

TEST_F(UiRendererDummy, ReplaceAtlasOfAnAtlasWithoutTextureAnswersFalse) {
    test::LmbMovie m = test::ui_menu_lmb();
    m.strings.push_back("second");
    m.strings.push_back("third");
    // The second number of each atlas is the index of its name in strings. The two names pushed
    // last are therefore at size - 2 and size - 1.
    m.atlases = {{0, 1, 4, 4}, {1, uint32_t(m.strings.size() - 2), 4, 4}, {2, uint32_t(m.strings.size() - 1), 4, 4}};
    test::NutSpec two;
    test::NutTexSpec t = test::nut_texture(1, test::kNutRgba, 4, 4);
    // Two textures for three atlases: slots 0 and 1 are filled and atlas 2, named "third", has
    // none.
    two.textures = {t, t};
    testing::internal::CaptureStderr();
    UiRenderer r;
    ASSERT_TRUE(r.load(write_movie("three", {test::lmd_file(test::make_lmb(m)), test::make_nut(two)})));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ui: 3 atlases, the .nut has 2 textures"), std::string::npos) << err;
    EXPECT_TRUE(r.replace_atlas("second", make_solid(0, 0, 0, 0)));
    // The name exists in the movie, but index 2 has no texture to replace, so the answer is the
    // same as for an unknown name.
    EXPECT_FALSE(r.replace_atlas("third", make_solid(0, 0, 0, 0)));
}

TEST_F(UiRendererDummy, LayersOfOneFrameTakeTheirOwnVertexBuffers) {
    UiRenderer r;
    ASSERT_TRUE(r.load(write_movie("menu", test::ui_menu_movie())));
    r.draw(target, 0, false, true);
    // No commit lies between the two draws, so both belong to one frame. The second needs a buffer
    // of its own, or it would disturb vertices that the first draw still refers to.
    r.draw(target, 0, false, true);
    ASSERT_EQ(r.vertex_buffers.size(), 2u);
    EXPECT_NE(r.vertex_buffers[0].id, r.vertex_buffers[1].id);
    EXPECT_EQ(r.vertex_buffers[0].capacity, 16384u);
    gfx::commit();
    r.draw(target, 0, false, true);  // a new frame starts the pool again
    EXPECT_EQ(r.vertex_buffers.size(), 2u);
    // pool_used counts the buffers taken in the current frame. After the commit it starts from
    // zero and the first buffer is used again, while both stay allocated.
    EXPECT_EQ(r.pool_used, 1u);
    // An empty list still runs the pass (and uploads nothing).
    std::vector<UiDraw> none;
    r.draw_items(target, none, true, true);
    EXPECT_EQ(r.last_draw_calls, 0u);
    // Still 1 from the draw before it in this frame: the empty list took no buffer.
    EXPECT_EQ(r.pool_used, 1u);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererDummy, DepthStencilAttachmentsAreKeptPerSizeOutsideTheArena) {
    UiRenderer r;
    r.fill(target, {1, 0, 0, 1});  // never loaded: the default stage
    RenderTarget other = make_render_target(64, 64, gfx::PixelFormat::rgba8, false, 1);
    GpuArena arena;
    arena.open();
    // This size is first needed while the arena is open, whereas the target's attachment was made
    // before. The release below must spare both.
    r.fill(other, {1, 0, 0, 1});
    r.fill(target, {1, 0, 0, 1});
    EXPECT_EQ(ui_depth_cache_live(), 2);
    arena.release();
    EXPECT_EQ(ui_depth_cache_live(), 2);  // not the arena's to destroy
    // Sizes unused for more than 120 frames give their place back.
    for (int i = 0; i < 122; ++i) gfx::commit();
    r.fill(target, {1, 0, 0, 1});
    // Both sizes went unused for 122 frames. After this fill only the attachment for the target's
    // size is live.
    EXPECT_EQ(ui_depth_cache_live(), 1);
    destroy_render_target(other);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

TEST_F(UiRendererDummy, MovesHandTheGpuObjectsOver) {
    UiRenderer a;
    ASSERT_TRUE(a.load(write_movie("menu", test::ui_menu_movie())));
    // Drawing first gives the renderer a vertex buffer, so the move has more than textures to hand
    // over.
    a.draw(target, 0, false, true);
    const uint32_t white = a.white.image.id;
    UiRenderer b(std::move(a));
    EXPECT_EQ(b.white.image.id, white);
    EXPECT_TRUE(a.white.empty());
    // The source must be left as if released; otherwise its destructor would destroy objects that
    // now belong to b.
    EXPECT_EQ(a.pool_frame, -1);
    EXPECT_TRUE(a.vertex_buffers.empty());
    UiRenderer c;
    ASSERT_TRUE(c.load(write_movie("menu", test::ui_menu_movie())));
    // The id is noted before the assignment, because afterwards c holds b's texture and the old
    // one can no longer be reached through it.
    const uint32_t old_white = c.white.image.id;
    c = std::move(b);
    EXPECT_EQ(gfx::query_image_state({old_white}), gfx::State::invalid);  // c's own were released first
    EXPECT_EQ(c.white.image.id, white);
    EXPECT_EQ(c.movie.characters.size(), 5u);
}

// ---------------------------------------------------------------------------------------------------------
// Pipelines.

TEST_F(UiRendererDummy, PipelinesAreMadeOncePerKey) {
    const gfx::Pipeline a = ui_pipeline(UiBlend::normal, UiStencil::test, 7);
    ASSERT_NE(a.id, 0u);
    EXPECT_EQ(ui_pipeline(UiBlend::normal, UiStencil::test, 7).id, a.id);
    EXPECT_NE(ui_pipeline(UiBlend::normal, UiStencil::test, 8).id, a.id);
    // Three requests, two pipelines: the stencil reference is part of the key, as the pipeline
    // itself carries it. The exact count also requires that pipelines made in other tests are not
    // included.
    EXPECT_EQ(ui_pipeline_count(), 2u);
    // Blend sits in the lowest bits, stencil mode from bit 8 and the reference from bit 16: 4 +
    // 256 + 327680 = 327940.
    EXPECT_EQ(ui_pipeline_key(UiBlend::mask, UiStencil::write, 5), 4u | 1u << 8 | 5u << 16);
}

TEST(UiPipelines, BlendAndStencilFollowTheItemsModes) {
    using F = gfx::BlendFactor;
    // A mask draws no colour and writes its reference into the stencil wherever it covers. Masked
    // items then pass only where the stored value equals their own reference.
    const gfx::PipelineDesc mask = ui_pipeline_desc(UiBlend::mask, UiStencil::write, 9, 1);
    EXPECT_EQ(mask.colors[0].write_mask, gfx::kColorMaskNone);
    EXPECT_FALSE(mask.colors[0].blend.enabled);
    EXPECT_TRUE(mask.stencil.enabled);
    EXPECT_EQ(mask.stencil.ref, 9);
    EXPECT_EQ(mask.stencil.front.compare, gfx::CompareFunc::always);
    EXPECT_EQ(mask.stencil.back.pass_op, gfx::StencilOp::replace);
    const gfx::PipelineDesc test = ui_pipeline_desc(UiBlend::normal, UiStencil::test, 9, 1);
    EXPECT_EQ(test.stencil.front.compare, gfx::CompareFunc::equal);
    // Keeping the value lets any number of items be drawn under the same mask.
    EXPECT_EQ(test.stencil.front.pass_op, gfx::StencilOp::keep);
    EXPECT_FALSE(ui_pipeline_desc(UiBlend::normal, UiStencil::off, 0, 1).stencil.enabled);
    struct Case {
        UiBlend blend;
        F src, dst;
    };
    for (const Case& c : {Case{UiBlend::normal, F::src_alpha, F::one_minus_src_alpha},
                          Case{UiBlend::additive, F::src_alpha, F::one}, Case{UiBlend::multiply, F::dst_color, F::zero},
                          Case{UiBlend::opaque, F::one, F::zero}}) {
        // With a source of 0.8 at alpha 0.5 over 0.4, normal gives 0.6, additive 0.8, multiply
        // 0.32 and opaque 0.8. The alpha channel uses the same factors in all four modes.
        const gfx::BlendState b = ui_pipeline_desc(c.blend, UiStencil::off, 0, 1).colors[0].blend;
        EXPECT_TRUE(b.enabled);
        EXPECT_EQ(b.src_factor_rgb, c.src);
        EXPECT_EQ(b.dst_factor_rgb, c.dst);
        EXPECT_EQ(b.src_factor_alpha, F::one);
        EXPECT_EQ(b.dst_factor_alpha, F::one_minus_src_alpha);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The full-screen layer.

TEST(UiLayerTime, TheFrameFollowsTheElapsedTime) {
    UiLayer layer;
    layer.frame = 10;
    layer.renderer.movie.frame_rate = 60;
    EXPECT_EQ(layer.current_frame(), 10);
    layer.elapsed = 0.25 + 0.25;
    // The start frame plus the elapsed time at the movie's rate: 10 + 0.5 * 60 = 40.
    EXPECT_EQ(layer.current_frame(), 40);
    layer.renderer.movie.frame_rate = 30;
    layer.elapsed = 0.999;
    // 0.999 * 30 = 29.97 counts as 29 whole frames; rounding to the nearest would give 40.
    EXPECT_EQ(layer.current_frame(), 39);
}

TEST(UiLayerTarget, SizeFollowsTheRenderResolution) {
    struct Case {
        int w, h, stage_w, stage_h, want_w, want_h;
    };
    // The scale is the smaller of w / 1360 and h / 768, whatever the stage's size, and it
    // multiplies the stage: 1920x1080 gives 1.40625 and 1360 * 1.40625 = 1912.5. An empty render
    // size still gives a target of one pixel each way.
    const Case cases[] = {
        {1920, 1080, 1360, 768, 1913, 1080},  // 1912.5 rounded half away from zero
        {2720, 1536, 1360, 768, 2720, 1536},
        {1360, 768, 680, 384, 680, 384},      // the stage's share of a 1360x768 picture
        {0, 0, 1360, 768, 1, 1},
        {2560, 1600, 1360, 768, 2560, 1446},  // s = 1.88235...: 1445.6 high
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ui_layer_target_size(c.w, c.h, c.stage_w, c.stage_h, w, h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
}

TEST(UiLayerPath, AnOpenableNameIsUsedAsItIsElseTheGamesFlashFolder) {
    test::TempDir dir;
    const std::string here = dir.file("x.lmd");
    // The content is no valid movie: the path is chosen by whether the file opens, not by what is
    // in it.
    test::write_text(here, "x");
    EXPECT_EQ(ui_layer_path(here), here);
    const std::string bare = ui_layer_path("no_such_movie_here.lmd");
    // Only the end of the path is compared, since what comes before it depends on where the game's
    // data lies.
    EXPECT_NE(bare.find("/data_jp/flash/no_such_movie_here.lmd"), std::string::npos) << bare;
}

}  // namespace
}  // namespace vl
