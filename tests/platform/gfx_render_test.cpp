// The OpenGL backend draws what the layer's conventions promise: top-left origin in targets, textures and
// the window, depth 0..1, clip-space winding, multisampled resolves, every texture format with its mip
// levels and cube faces, stencil, and uniform blocks that survive the uniform ring refilling.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gpu_harness.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace vl {
namespace {

using namespace gfx;
using test::GfxScope;
using test::pixel;
using test::Rgba;

// Vertices of the top-left corner triangle in clip space: (-1, 1), (0, 1), (-1, 0); z from a uniform-free
// constant so that tests can place it in depth.
const char* kCornerVs =
    "#version 330\n"
    "uniform float unused;\n"
    "void main() {\n"
    "    vec2 p[3] = vec2[3](vec2(-1.0, 1.0), vec2(0.0, 1.0), vec2(-1.0, 0.0));\n"
    "    gl_Position = vec4(p[gl_VertexID], 0.5, 1.0);\n"
    "}\n";

// A full-window triangle at a depth given by the vertex block.
const char* kFullVs =
    "#version 330\n"
    "layout(std140) uniform vs_params { vec4 depth; };\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, depth.x, 1.0);\n"
    "}\n";

// Shared by the plain-colour shaders; the block name has to match the fs_params entry that goes
// with slot 1, which set_colour fills.
const char* kColorFs =
    "#version 330\n"
    "layout(std140) uniform fs_params { vec4 color; };\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = color; }\n";

// The fragment block goes in slot 1 for both vertex sources, so set_colour works with either. Slot
// 0 holds the depth block and exists only with kFullVs.
Shader colour_shader(const char* vs) {
    ShaderDesc d;
    d.vertex_source = vs;
    d.fragment_source = kColorFs;
    d.uniform_blocks[0] = {Stage::vertex, 16, "vs_params"};
    d.uniform_blocks[1] = {Stage::fragment, 16, "fs_params"};
    // This compares addresses, not text, so the corner source has to be passed as kCornerVs
    // itself. That source declares no block, and its slot 0 entry is emptied to match.
    if (vs == kCornerVs) d.uniform_blocks[0] = {};
    return make_shader(d);
}

// The four floats are exactly the 16 bytes declared for slot 1. The value applies to draws that
// follow, so the tests call it after apply_pipeline and before draw.
void set_colour(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    apply_uniforms(1, {c, sizeof c});
}

// Only for shaders built from kFullVs, since the corner shader has nothing in slot 0. The shader
// reads x alone; the three zeros fill the vec4 up to the declared 16 bytes.
void set_depth(float z) {
    const float d[4] = {z, 0, 0, 0};
    apply_uniforms(0, {d, sizeof d});
}

// Three draws go into one multisampled pass, and the resolved images are then read back. The
// corner triangle covers the pixels where x + y is below 32, so each checked position tells which
// draw won there, and whether the image is upside down.
TEST(GfxRender, MultisampledThreeTargetPassResolvesInTopLeftOrientation) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const int n = 64, samples = 4;
    // Checked first because target b is multisampled in this format, and a missing capability
    // should stop the test before any drawing hides the cause.
    ASSERT_TRUE(supports_samples(PixelFormat::rgba16f, samples));
    const test::Target a = test::make_target(n, n, PixelFormat::rgba8, samples);
    const test::Target b = test::make_target(n, n, PixelFormat::rgba16f, samples);
    const test::Target c = test::make_target(n, n, PixelFormat::rgba8, samples);
    const View depth = test::make_depth(n, n, samples);

    // The corner triangle writes three outputs (the middle one beyond 1.0) at depth 0.5; a full quad at
    // depth 0.7 drawn afterwards loses the depth test there. A triangle at depth -0.25 lies before the near
    // plane when depth runs 0..1 and must not appear.
    ShaderDesc sd;
    // One shader serves both shapes: shape.x above 0.5 takes the full-window triangle, otherwise
    // the corner. Vertex numbers 0, 1, 2 give (-1, -1), (3, -1), (-1, 3) for the full one, which
    // covers the whole clip square with a single triangle.
    sd.vertex_source =
        "#version 330\n"
        "layout(std140) uniform vs_params { vec4 depth; vec4 shape; };\n"
        "void main() {\n"
        "    vec2 corner[3] = vec2[3](vec2(-1.0, 1.0), vec2(0.0, 1.0), vec2(-1.0, 0.0));\n"
        "    vec2 full = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;\n"
        "    gl_Position = vec4(shape.x > 0.5 ? full : corner[gl_VertexID], depth.x, 1.0);\n"
        "}\n";
    sd.fragment_source =
        "#version 330\n"
        "layout(std140) uniform fs_params { vec4 c0; vec4 c1; vec4 c2; };\n"
        "layout(location = 0) out vec4 o0;\n"
        "layout(location = 1) out vec4 o1;\n"
        "layout(location = 2) out vec4 o2;\n"
        "void main() { o0 = c0; o1 = c1; o2 = c2; }\n";
    // Under std140 each vec4 takes 16 bytes, so two of them make 32 here and the three output
    // colours make 48 below.
    sd.uniform_blocks[0] = {Stage::vertex, 32, "vs_params"};
    sd.uniform_blocks[1] = {Stage::fragment, 48, "fs_params"};
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.color_count = 3;
    // Only the middle target differs from the default colour format; a pipeline's formats have to
    // agree with the attachments it draws into.
    pd.colors[1].format = PixelFormat::rgba16f;
    // Where the corner triangle has stored 0.5, the later 0.7 is not less and is rejected;
    // elsewhere it passes against the cleared depth.
    pd.depth.compare = CompareFunc::less;
    pd.depth.write_enabled = true;
    pd.sample_count = samples;
    const Pipeline pip = make_pipeline(pd);
    ASSERT_NE(pip.id, 0u) << last_error();

    // Resolve views pair with colour views by index, so slot i of the resolves receives the mixed
    // samples of slot i of the colours.
    Pass pass;
    pass.attachments.colors[0] = a.color;
    pass.attachments.colors[1] = b.color;
    pass.attachments.colors[2] = c.color;
    pass.attachments.resolves[0] = a.resolve;
    pass.attachments.resolves[1] = b.resolve;
    pass.attachments.resolves[2] = c.resolve;
    pass.attachments.depth_stencil = depth;
    begin_pass(pass);
    apply_pipeline(pip);
    // Fills both blocks and then draws, so every call carries its own values. v[0] lands in
    // depth.x and v[4] in shape.x, the first floats of the two vec4s.
    auto shape = [](float z, float full, std::array<float, 12> colours) {
        const float v[8] = {z, 0, 0, 0, full, 0, 0, 0};
        apply_uniforms(0, {v, sizeof v});
        apply_uniforms(1, {colours.data(), sizeof(float) * 12});
        draw(0, 3);
    };
    shape(0.5f, 0, {1, 0, 0, 1, 0, 2.0f, 0, 1, 0, 0, 1, 1});       // red / green 2.0 / blue
    shape(0.7f, 1, {0, 1, 0, 1, 0.25f, 0, 0, 1, 1, 1, 1, 1});      // green / red 0.25 / white
    // With a depth range of -1..1 this draw would be visible: -0.25 would map to 0.375, nearer
    // than the 0.75 that 0.5 maps to, and yellow would cover all three targets.
    shape(-0.25f, 1, {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1});        // yellow, before the near plane
    end_pass();
    EXPECT_EQ(error_count(), 0u) << last_error();

    const std::vector<uint8_t> pa = test::read_rgba(a.image, n, n);
    const std::vector<uint8_t> pc = test::read_rgba(c.image, n, n);
    ASSERT_FALSE(pa.empty());
    // 2 + 2 is below 32, so this pixel is in the triangle. An image flipped vertically would show
    // red at (2, 61) instead, which is checked to be green.
    EXPECT_EQ(pixel(pa, n, 2, 2), (Rgba{255, 0, 0, 255})) << test::picture(pa, n, n);
    EXPECT_EQ(pixel(pa, n, 61, 2), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(pa, n, 2, 61), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(pa, n, 61, 61), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(pc, n, 2, 2), (Rgba{0, 0, 255, 255}));
    // 40 + 40 is beyond the triangle's edge at 32, so the third colour of the full draw shows
    // here.
    EXPECT_EQ(pixel(pc, n, 40, 40), (Rgba{255, 255, 255, 255}));
    // Along the triangle's edge the resolve mixes the samples.
    const Rgba edge = pixel(pa, n, 16, 15);
    // Pixel (16, 15) spans x + y from 31 to 33, and the edge at 32 runs along its diagonal. Some
    // samples are red and some green; without multisampling one channel would be zero.
    EXPECT_TRUE(edge.r > 0 && edge.g > 0) << "no multisampled edge at 16,15: " << edge.r << " " << edge.g;

    // The float target keeps values beyond 1: copy it scaled by 1/4 into an RGBA8 target to look at it.
    const test::Target out = test::make_target(n, n);
    ShaderDesc cd;
    // The flip of v puts texture row 0 at the top: clip y = 1 has p.y = 1 and so v = 0. The copy
    // therefore keeps the orientation of its source.
    cd.vertex_source =
        "#version 330\nout vec2 uv;\n"
        "void main() {\n"
        "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
        "    uv = vec2(p.x, 1.0 - p.y);\n"
        "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    cd.fragment_source =
        "#version 330\nin vec2 uv;\nuniform sampler2D tex;\nlayout(location = 0) out vec4 o;\n"
        "void main() { o = texture(tex, uv) * 0.25; }\n";
    cd.textures[0].stage = Stage::fragment;
    cd.samplers[0].stage = Stage::fragment;
    // Joins texture slot 0 and sampler slot 0 under the GLSL name tex; the bindings below fill
    // these same two slots.
    cd.texture_samplers[0] = {Stage::fragment, 0, 0, "tex"};
    PipelineDesc cp;
    cp.shader = make_shader(cd);
    // The copy pass has no depth attachment, so its pipeline must not name a depth format.
    cp.depth.format = PixelFormat::none;
    const Pipeline copy = make_pipeline(cp);
    Pass p2;
    p2.attachments.colors[0] = out.color;
    begin_pass(p2);
    apply_pipeline(copy);
    Bindings bind;
    bind.textures[0] = b.texture;
    bind.samplers[0] = make_sampler({});
    apply_bindings(bind);
    draw(0, 3);
    end_pass();
    const std::vector<uint8_t> pb = test::read_rgba(out.image, n, n);
    // 2.0 * 0.25 is 0.5, or 127.5 of 255, stored as 128. Had the target clamped green to 1.0, 64
    // would come out, the same as alpha.
    EXPECT_EQ(pixel(pb, n, 2, 2), (Rgba{0, 128, 0, 64})) << test::picture(pb, n, n);   // 2.0 / 4
    // 0.25 * 0.25 is 0.0625, which is 15.9 of 255 and rounds to 16.
    EXPECT_EQ(pixel(pb, n, 50, 50), (Rgba{16, 0, 0, 64}));                              // 0.25 / 4
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// The same two draws run once in the window and once in a target, and both must give a red corner
// on blue. With winding reversed in either place the wrong pipeline would draw and the corner
// would be green.
TEST(GfxRender, TheWindowAndTargetsAgreeOnOrientationAndWinding) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const Swapchain sc = window::swapchain();
    // The read-back sizes and pixel positions below are written for a window of 64 by 64.
    ASSERT_EQ(sc.width, 64);
    // The corner triangle runs clockwise with y up: with back faces culled only the pipeline whose front
    // faces are clockwise draws it, in a target as in the window.
    PipelineDesc pd;
    pd.shader = colour_shader(kCornerVs);
    pd.cull_mode = CullMode::back;
    pd.face_winding = FaceWinding::cw;
    // A copy that differs in the winding alone, so any difference in what is drawn comes from
    // culling.
    PipelineDesc culled_d = pd;
    culled_d.face_winding = FaceWinding::ccw;
    const Pipeline pip = make_pipeline(pd), culled = make_pipeline(culled_d);
    PipelineDesc off_d = pd, off_culled_d = culled_d;
    // The target pass has no depth attachment while the window pipelines keep the default depth
    // format, so each place needs its own pair.
    off_d.depth.format = off_culled_d.depth.format = PixelFormat::none;
    const Pipeline off_pip = make_pipeline(off_d), off_culled = make_pipeline(off_culled_d);
    // The pass is taken by value, so the clear colour set here does not reach the caller's copy.
    // Both pipelines draw the same triangle, and only the colour that remains tells which one got
    // through.
    auto run = [&](Pass pass, Pipeline drawn, Pipeline hidden) {
        pass.action.colors[0].clear_value[2] = 1;  // blue
        begin_pass(pass);
        apply_pipeline(hidden);
        set_colour(0, 1, 0, 1);
        draw(0, 3);
        apply_pipeline(drawn);
        set_colour(1, 0, 0, 1);
        draw(0, 3);
        end_pass();
    };
    Pass win;
    win.swapchain = sc;
    run(win, pip, culled);
    std::vector<uint8_t> px(64 * 64 * 4);
    ASSERT_TRUE(read_swapchain(0, 0, 64, 64, px.data())) << last_error();
    EXPECT_EQ(pixel(px, 64, 1, 1), (Rgba{255, 0, 0, 255})) << test::picture(px, 64, 64);
    EXPECT_EQ(pixel(px, 64, 62, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(px, 64, 1, 62), (Rgba{0, 0, 255, 255}));
    // A read that counted from the bottom would return rows 62 and 63, which are blue, so a small
    // part catches an origin mistake that a full-size read may not.
    std::vector<uint8_t> part(4 * 2 * 4);  // a part read from the top left
    ASSERT_TRUE(read_swapchain(0, 0, 4, 2, part.data()));
    EXPECT_EQ(pixel(part, 4, 0, 0), (Rgba{255, 0, 0, 255}));

    const test::Target t = test::make_target(16, 16);
    Pass off;
    off.attachments.colors[0] = t.color;
    run(off, off_pip, off_culled);
    const std::vector<uint8_t> tp = test::read_rgba(t.image, 16, 16);
    // In a 16 by 16 target the corner covers x + y below 8: (1, 1) is inside, while (14, 1) and
    // (1, 14) keep the blue clear.
    EXPECT_EQ(pixel(tp, 16, 1, 1), (Rgba{255, 0, 0, 255})) << test::picture(tp, 16, 16);
    EXPECT_EQ(pixel(tp, 16, 14, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(tp, 16, 1, 14), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// Uneven rectangles make a flipped origin visible: the first draw is confined by the viewport
// alone, the second by the scissor alone. Pixels on both sides of the borders are read to catch
// errors of one pixel.
TEST(GfxRender, ViewportAndScissorCountFromTheTopLeft) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(16, 16);
    PipelineDesc pd;
    pd.shader = colour_shader(kFullVs);
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    auto run = [&](Pass pass) {
        begin_pass(pass);
        // Columns 0..7 and rows 0..3 are covered, so (7, 3) is the last red pixel while (8, 0) and
        // (0, 4) stay clear.
        apply_viewport(0, 0, 8, 4);  // top band, left half
        apply_pipeline(pip);
        set_depth(0);
        set_colour(1, 0, 0, 1);
        draw(0, 3);
        // The viewport goes back to full size first, otherwise the green draw would still be
        // squeezed into the top band. A pass with a swapchain width or height of zero uses 16, the
        // target's size.
        apply_viewport(0, 0, pass.swapchain.width ? pass.swapchain.width : 16,
                       pass.swapchain.height ? pass.swapchain.height : 16);
        // Rows and columns 12..15 stay open. Counted from the bottom, green would land in rows
        // 0..3 and (15, 15) would stay black.
        apply_scissor_rect(12, 12, 4, 4);  // bottom-right corner
        set_colour(0, 1, 0, 1);
        draw(0, 3);
        end_pass();
    };
    Pass off;
    off.attachments.colors[0] = t.color;
    run(off);
    const std::vector<uint8_t> px = test::read_rgba(t.image, 16, 16);
    EXPECT_EQ(pixel(px, 16, 0, 0), (Rgba{255, 0, 0, 255})) << test::picture(px, 16, 16);
    EXPECT_EQ(pixel(px, 16, 7, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(px, 16, 8, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(px, 16, 0, 4), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(px, 16, 15, 15), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(px, 16, 11, 15), (Rgba{0, 0, 0, 255}));

    PipelineDesc wd = pd;
    // The window pass has a depth-stencil buffer, unlike the target above, so it needs a pipeline
    // that names that format.
    wd.depth.format = PixelFormat::depth_stencil;
    const Pipeline keep = pip;
    (void)keep;
    Pass win;
    win.swapchain = window::swapchain();
    const Pipeline wpip = make_pipeline(wd);
    begin_pass(win);
    apply_viewport(0, 0, 8, 4);
    apply_pipeline(wpip);
    set_depth(0);
    set_colour(1, 0, 0, 1);
    draw(0, 3);
    apply_viewport(0, 0, 64, 64);
    // Leaves columns and rows 60..63 open, so (63, 63) turns green and (59, 63), one column to the
    // left, does not.
    apply_scissor_rect(60, 60, 4, 4);
    set_colour(0, 1, 0, 1);
    draw(0, 3);
    end_pass();
    std::vector<uint8_t> wp(64 * 64 * 4);
    ASSERT_TRUE(read_swapchain(0, 0, 64, 64, wp.data()));
    EXPECT_EQ(pixel(wp, 64, 7, 3), (Rgba{255, 0, 0, 255})) << test::picture(wp, 64, 64);
    // The first row under the band of four; a viewport placed or sized wrongly by one row would
    // show red here.
    EXPECT_EQ(pixel(wp, 64, 7, 4), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(wp, 64, 63, 63), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(wp, 64, 59, 63), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// The first draw writes 7 into the stencil under the corner triangle and no colour; the second
// covers the whole target but passes only where it finds that 7. White in the corner alone shows
// that both halves work.
TEST(GfxRender, StencilMasksAndTestsLikeTheLayoutMoviesUseIt) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(16, 16);
    const View ds = test::make_depth(16, 16);
    PipelineDesc mask;
    mask.shader = colour_shader(kCornerVs);
    // Colour writes are off, so the red set for this draw must not reach the target; its only
    // trace is in the stencil.
    mask.colors[0].write_mask = kColorMaskNone;
    mask.stencil.enabled = true;
    // Every outcome stores the reference value, and front and back are alike, so neither the depth
    // result nor the triangle's winding affects the mask.
    mask.stencil.front = mask.stencil.back = {CompareFunc::always, StencilOp::replace, StencilOp::replace,
                                              StencilOp::replace};
    mask.stencil.ref = 7;
    PipelineDesc test_d;
    test_d.shader = colour_shader(kFullVs);
    test_d.stencil.enabled = true;
    // Keeping the value on every outcome means the test draw leaves the mask as it found it.
    test_d.stencil.front = test_d.stencil.back = {CompareFunc::equal, StencilOp::keep, StencilOp::keep,
                                                  StencilOp::keep};
    // Has to equal the mask's reference value; the cleared stencil outside the triangle holds
    // something else, so the comparison fails there.
    test_d.stencil.ref = 7;
    const Pipeline pm = make_pipeline(mask), pt = make_pipeline(test_d);
    Pass pass;
    pass.attachments.colors[0] = t.color;
    pass.attachments.depth_stencil = ds;
    begin_pass(pass);
    apply_pipeline(pm);
    set_colour(1, 0, 0, 1);
    draw(0, 3);
    apply_pipeline(pt);
    set_depth(0.5f);
    set_colour(1, 1, 1, 1);
    draw(0, 3);
    end_pass();
    const std::vector<uint8_t> px = test::read_rgba(t.image, 16, 16);
    EXPECT_EQ(pixel(px, 16, 1, 1), (Rgba{255, 255, 255, 255})) << test::picture(px, 16, 16);
    EXPECT_EQ(pixel(px, 16, 14, 14), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// One BC1 block: two RGB565 end colours and 2-bit indices, pixel (x, y) at bits 2 (4y + x).
std::array<uint8_t, 8> bc1_block(uint16_t c0, uint16_t c1, uint32_t indices) {
    // Low bytes go first whatever the host's byte order: 0xF800 is stored as 0x00, 0xF8. The
    // lowest index byte belongs to row 0.
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

// A BC3 block: alpha end values and 3-bit indices (48 bits), then a BC1 colour block.
std::array<uint8_t, 16> bc3_block(uint8_t a0, uint8_t a1, uint64_t alpha_indices, uint16_t c0, uint16_t c1,
                                  uint32_t indices) {
    std::array<uint8_t, 16> b{};
    b[0] = a0;
    b[1] = a1;
    // Six bytes, lowest first, hold the 48 index bits; the top 16 bits of the argument are
    // dropped.
    for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(alpha_indices >> (8 * i));
    const auto c = bc1_block(c0, c1, indices);
    std::memcpy(b.data() + 8, c.data(), 8);
    return b;
}

// Draws the texture over a w x h RGBA8 target (texture coordinates 0..1 over the target, v = 0 at the top)
// at a mip level, or, for cubes, samples face f of level l at pixel (f, l).
std::vector<uint8_t> sample_into(View tex, int w, int h, bool cube, float lod) {
    // Opens a pass of its own, so callers must not be inside one. With the target as large as the
    // sampled level, pixel centres meet texel centres and pixel (x, y) returns texel (x, y).
    const test::Target t = test::make_target(w, h);
    ShaderDesc sd;
    sd.vertex_source =
        "#version 330\nout vec2 uv;\n"
        "void main() {\n"
        "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
        "    uv = vec2(p.x, 1.0 - p.y);\n"
        "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    // In the cube variant pixel (3, 1) has its centre at (3.5, 1.5) and so reads face 3 at level
    // 1. The table has six directions, +X, -X, +Y, -Y, +Z, -Z, so the target may be at most 6
    // wide. The lod argument is not used there.
    sd.fragment_source = cube
        ? "#version 330\nin vec2 uv;\nuniform samplerCube tex;\nlayout(location = 0) out vec4 o;\n"
          "void main() {\n"
          "    int f = int(gl_FragCoord.x);\n"
          "    vec3 d[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0),\n"
          "                        vec3(0, 0, 1), vec3(0, 0, -1));\n"
          "    o = textureLod(tex, d[f], floor(gl_FragCoord.y));\n"
          "}\n"
        : "#version 330\nin vec2 uv;\nuniform sampler2D tex;\n"
          "layout(std140) uniform fs_params { vec4 lod; };\nlayout(location = 0) out vec4 o;\n"
          "void main() { o = textureLod(tex, uv, lod.x); }\n";
    sd.textures[0] = {Stage::fragment, cube ? ImageType::cube : ImageType::image2d};
    sd.samplers[0].stage = Stage::fragment;
    sd.texture_samplers[0] = {Stage::fragment, 0, 0, "tex"};
    // Only the 2D source declares a block. It sits in slot 1, and the upload further down is
    // skipped for cubes under the same condition.
    if (!cube) sd.uniform_blocks[1] = {Stage::fragment, 16, "fs_params"};
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.depth.format = PixelFormat::none;
    SamplerDesc smp;
    // Takes one whole level without blending neighbours, so a colour read back belongs to exactly
    // the level asked for.
    smp.mipmap_filter = MipFilter::nearest;
    Pass pass;
    pass.attachments.colors[0] = t.color;
    begin_pass(pass);
    apply_pipeline(make_pipeline(pd));
    Bindings b;
    b.textures[0] = tex;
    b.samplers[0] = make_sampler(smp);
    apply_bindings(b);
    if (!cube) {
        const float l[4] = {lod, 0, 0, 0};
        apply_uniforms(1, {l, sizeof l});
    }
    draw(0, 3);
    end_pass();
    return test::read_rgba(t.image, w, h);
}

TEST(GfxRender, CompressedAndByteOrderedTexturesSampleWhereTheyWereStored) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    // 8x8 BC1 with two levels: level 0's top-left block is red in its top row and blue below, the other
    // three blocks green; level 1 (4x4, one block) is white.
    const uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F, white = 0xFFFF, black = 0;
    // Each 0x55 byte is four indices of 1. In all blocks here the first colour is the larger
    // number, such as 0xF800 against 0x001F, which selects BC1's opaque four-colour mode; indices
    // 0 and 1 are then the exact end colours.
    const uint32_t top_row_c0 = 0x55555500;  // row 0 index 0, rows 1..3 index 1
    std::vector<uint8_t> l0;
    for (const auto& blk : {bc1_block(red, blue, top_row_c0), bc1_block(green, black, 0),
                            bc1_block(green, black, 0), bc1_block(green, black, 0)})
        l0.insert(l0.end(), blk.begin(), blk.end());
    const auto l1 = bc1_block(white, black, 0);
    ImageDesc d;
    d.width = d.height = 8;
    d.num_mipmaps = 2;
    d.format = PixelFormat::bc1;
    // Level 0 is four blocks of 8 bytes in row order, 32 in all; the 4x4 level below needs a
    // single block.
    d.data.mip_levels[0] = {l0.data(), l0.size()};
    d.data.mip_levels[1] = {l1.data(), l1.size()};
    const View bc1 = make_view({ViewType::texture, make_image(d)});
    ASSERT_NE(bc1.id, 0u) << last_error();
    std::vector<uint8_t> px = sample_into(bc1, 8, 8, false, 0);
    EXPECT_EQ(pixel(px, 8, 0, 0), (Rgba{255, 0, 0, 255})) << test::picture(px, 8, 8);
    // Row 1 of the first block, so index 1 and blue. The next two checks fall in the top-right and
    // bottom-left blocks and would fail if blocks were misplaced.
    EXPECT_EQ(pixel(px, 8, 3, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(px, 8, 5, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(px, 8, 2, 6), (Rgba{0, 255, 0, 255}));
    // The 4x4 level is stretched over 8x8 pixels; it is white throughout, so any pixel shows
    // whether the second level was used.
    px = sample_into(bc1, 8, 8, false, 1);
    EXPECT_EQ(pixel(px, 8, 4, 4), (Rgba{255, 255, 255, 255}));

    // BC3: opaque in the left two columns of a 4x4 block, transparent right; red throughout.
    uint64_t alpha_idx = 0;
    // Texel (x, y) has its three bits at 3 * (4y + x). In row 0 the texels at x = 2 and 3 set bits
    // 6 and 9. Index 0 means the first end value, 255, and index 1 the second, 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) alpha_idx |= uint64_t(x < 2 ? 0 : 1) << (3 * (4 * y + x));
    const auto b3 = bc3_block(255, 0, alpha_idx, red, black, 0);
    ImageDesc d3;
    d3.width = d3.height = 4;
    d3.format = PixelFormat::bc3;
    d3.data.mip_levels[0] = {b3.data(), b3.size()};
    px = sample_into(make_view({ViewType::texture, make_image(d3)}), 4, 4, false, 0);
    EXPECT_EQ(pixel(px, 4, 1, 3), (Rgba{255, 0, 0, 255})) << test::picture(px, 4, 4);
    EXPECT_EQ(pixel(px, 4, 2, 0).a, 0);

    // RGBA8 and BGRA8 of the same picture: a red top row over a green bottom row.
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // Green has the same bytes in both orders, so the red row is what tells them apart: read as
    // RGBA, 0, 0, 255, 255 would come out blue.
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    for (auto [fmt, bytes] : {std::pair{PixelFormat::rgba8, rgba}, std::pair{PixelFormat::bgra8, bgra}}) {
        ImageDesc dd;
        dd.width = dd.height = 2;
        dd.format = fmt;
        dd.data.mip_levels[0] = {bytes, 16};
        px = sample_into(make_view({ViewType::texture, make_image(dd)}), 2, 2, false, 0);
        EXPECT_EQ(pixel(px, 2, 1, 0), (Rgba{255, 0, 0, 255})) << int(fmt) << test::picture(px, 2, 2);
        EXPECT_EQ(pixel(px, 2, 0, 1), (Rgba{0, 255, 0, 255})) << int(fmt);
    }
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// The fill gives each face and level its own colour, so a swapped face or a wrong level offset
// shows up by value. Face 3 of level 1, for instance, must read (130, 150, 7, 255).
TEST(GfxRender, CubeLevelsHoldTheirSixFacesInOrder) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    // Two levels (2x2 and 1x1); face f of level l is filled with (40 f + 10, 100 l + 50, 7, 255).
    std::vector<uint8_t> levels[2];
    for (int l = 0; l < 2; ++l) {
        // Level 0 holds 6 faces of 4 pixels, 96 bytes, and level 1 holds 6 single pixels, 24
        // bytes, with the faces of a level stored one after another.
        const int side = 2 >> l;
        for (int f = 0; f < 6; ++f)
            for (int p = 0; p < side * side; ++p)
                levels[l].insert(levels[l].end(), {uint8_t(40 * f + 10), uint8_t(100 * l + 50), 7, 255});
    }
    ImageDesc d;
    d.type = ImageType::cube;
    d.width = d.height = 2;
    d.num_mipmaps = 2;
    d.data.mip_levels[0] = {levels[0].data(), levels[0].size()};
    d.data.mip_levels[1] = {levels[1].data(), levels[1].size()};
    const View cube = make_view({ViewType::texture, make_image(d)});
    ASSERT_NE(cube.id, 0u) << last_error();
    // One column per face and one row per level; the final 0 has no effect for cubes.
    const std::vector<uint8_t> px = sample_into(cube, 6, 2, true, 0);
    for (int l = 0; l < 2; ++l)
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(pixel(px, 6, f, l), (Rgba{40 * f + 10, 100 * l + 50, 7, 255})) << "face " << f << " level " << l;
    EXPECT_EQ(error_count(), 0u) << last_error();
}

TEST(GfxRender, BoundUniformBlocksSurviveTheRingRefilling) {
    Desc small;
    small.uniform_buffer_size = 64 * 1024;  // the smallest ring: it refills after a few thousand blocks
    GfxScope scope(Backend::gl, small);
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(8, 8);
    // The vertex block scales the triangle: lost (read as zeros) it would cover nothing.
    ShaderDesc sd;
    sd.vertex_source =
        "#version 330\nlayout(std140) uniform vs_params { vec4 scale; };\n"
        "void main() {\n"
        "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
        "    gl_Position = vec4((p * 2.0 - 1.0) * scale.x, 0.0, 1.0);\n"
        "}\n";
    sd.fragment_source = kColorFs;
    sd.uniform_blocks[0] = {Stage::vertex, 16, "vs_params"};
    sd.uniform_blocks[1] = {Stage::fragment, 16, "fs_params"};
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    Pass pass;
    pass.attachments.colors[0] = t.color;
    begin_pass(pass);
    apply_pipeline(pip);
    const float scale[4] = {1, 0, 0, 0};
    // Applied once, before the ring refills, and never again. The draw at the end still depends on
    // it, so the value has to be carried across the refill.
    apply_uniforms(0, {scale, sizeof scale});
    // Even packed without gaps, 6000 blocks of 16 bytes are 96000 bytes, more than the 65536 of
    // the ring, so at least one refill happens before the draw.
    for (int i = 0; i < 6000; ++i) set_colour(i / 6000.0f, 0, 0, 1);  // only the last one is drawn
    set_colour(0, 1, 0, 1);
    draw(0, 3);
    end_pass();
    const std::vector<uint8_t> px = test::read_rgba(t.image, 8, 8);
    EXPECT_EQ(pixel(px, 8, 2, 2), (Rgba{0, 255, 0, 255})) << test::picture(px, 8, 8);
    EXPECT_EQ(pixel(px, 8, 7, 7), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// The buffer offset, the index offset and a later rewrite each have to take effect for the
// expected colour to appear. The first pass must be blue, the second green.
TEST(GfxRender, VertexBuffersAreReadAtTheirBindOffsetsAndLatestWrites) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(4, 4);
    ShaderDesc sd;
    sd.vertex_source =
        "#version 330\nlayout(location = 0) in vec2 pos;\nlayout(location = 1) in vec4 col;\nout vec4 c;\n"
        "void main() { c = col; gl_Position = vec4(pos, 0.0, 1.0); }\n";
    sd.fragment_source = "#version 330\nin vec4 c;\nlayout(location = 0) out vec4 o;\nvoid main() { o = c; }\n";
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.layout.attrs[0].format = VertexFormat::float2;
    // The colours come out right only if this attribute is read from byte 8 of V, after the two
    // floats. The normalised format turns 255 into 1.0.
    pd.layout.attrs[1] = {0, -1, VertexFormat::ubyte4n};
    pd.index_type = IndexType::uint16;
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    ASSERT_NE(pip.id, 0u) << last_error();
    struct V {
        float x, y;
        uint8_t c[4];
    };
    // A stream buffer holding a decoy triangle and, appended after it, one over the whole target.
    const Buffer vb = make_buffer({256, BufferType::vertex, Usage::stream, {}, nullptr});
    // The decoy covers a sliver of the bottom-left corner. If the bind offset were ignored, pixel
    // (3, 3) would stay at the clear colour.
    const V decoy[3] = {{-1, -1, {255, 0, 0, 255}}, {-0.9f, -1, {255, 0, 0, 255}}, {-1, -0.9f, {255, 0, 0, 255}}};
    const V full[3] = {{-1, -1, {0, 0, 255, 255}}, {3, -1, {0, 0, 255, 255}}, {-1, 3, {0, 0, 255, 255}}};
    // The returned value is the byte offset of the appended data: 0 for the first, and for the
    // second some position behind the decoy, which is kept for binding and rewriting.
    ASSERT_EQ(append_buffer(vb, {decoy, sizeof decoy}), 0);
    const int at = append_buffer(vb, {full, sizeof full});
    ASSERT_GT(at, 0);
    // The leading 9 points past the vertices written, so starting at the wrong index cannot draw
    // the right triangle.
    const uint16_t idx[4] = {9, 0, 1, 2};
    const Buffer ib = make_buffer({0, BufferType::index, Usage::immutable, {idx, sizeof idx}, nullptr});
    Pass pass;
    pass.attachments.colors[0] = t.color;
    begin_pass(pass);
    apply_pipeline(pip);
    Bindings b;
    b.vertex_buffers[0] = vb;
    // Indices 0..2 count from this offset, so they name the full triangle and not the decoy.
    b.vertex_buffer_offsets[0] = at;
    b.index_buffer = ib;
    b.index_buffer_offset = 2;  // skips the first index
    apply_bindings(b);
    draw(0, 3);
    end_pass();
    std::vector<uint8_t> px = test::read_rgba(t.image, 4, 4);
    EXPECT_EQ(pixel(px, 4, 3, 3), (Rgba{0, 0, 255, 255})) << test::picture(px, 4, 4);

    // Rewriting the buffer between two passes: the second pass sees the new colour.
    V green[3];
    // Positions stay the same and only the colour changes, so a second pass that reads old
    // contents would show blue.
    for (int i = 0; i < 3; ++i) green[i] = {full[i].x, full[i].y, {0, 255, 0, 255}};
    write_buffer(vb, static_cast<size_t>(at), {green, sizeof green});
    begin_pass(pass);
    apply_pipeline(pip);
    apply_bindings(b);
    draw(0, 3);
    end_pass();
    px = test::read_rgba(t.image, 4, 4);
    EXPECT_EQ(pixel(px, 4, 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// Each round makes a target, draws, reads it back and destroys it, so anything remembered for a
// destroyed view would be met again by the next round.
TEST(GfxRender, DestroyingAnAttachmentLeavesNoStaleFramebuffer) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    // Targets made and destroyed over and over (as render-size changes do) must keep drawing correctly
    // even when GL hands the same texture names out again.
    PipelineDesc pd;
    pd.shader = colour_shader(kFullVs);
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    for (int round = 0; round < 3; ++round) {
        // The sizes are 4, 5 and 6. Pixel (n - 1, n - 1) lies outside the previous round's target:
        // round 1 checks (4, 4), which a 4x4 image does not have, so drawing with old state misses
        // it.
        const int n = 4 + round;
        const test::Target t = test::make_target(n, n);
        Pass pass;
        pass.attachments.colors[0] = t.color;
        begin_pass(pass);
        apply_pipeline(pip);
        set_depth(0);
        set_colour(0, 0, 1, 1);
        draw(0, 3);
        end_pass();
        const std::vector<uint8_t> px = test::read_rgba(t.image, n, n);
        EXPECT_EQ(pixel(px, n, n - 1, n - 1), (Rgba{0, 0, 255, 255})) << "round " << round;
        // The views go before the image they look at.
        destroy_view(t.color);
        destroy_view(t.texture);
        destroy_image(t.image);
    }
    // Zero after three rounds shows that every image made in the loop was given back.
    EXPECT_EQ(pool_counts().images, 0);
    EXPECT_EQ(error_count(), 0u) << last_error();
}

// Both refusals are seen as an id of 0 with the cause in last_error. The first source fails to
// compile; the second compiles but disagrees with its declared block size.
TEST(GfxRender, ShaderSourceErrorsAreRefusedWithTheCompilerMessage) {
    GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    ShaderDesc d;
    d.vertex_source = "#version 330\nvoid main() { gl_Position = vec4(undefined_name); }\n";
    d.fragment_source = "#version 330\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    d.label = "broken";
    EXPECT_EQ(make_shader(d).id, 0u);
    // The label has to appear next to the compiler's text, so that a failure among many shaders
    // can be traced to its source.
    EXPECT_NE(last_error().find("broken"), std::string::npos) << last_error();
    EXPECT_NE(last_error().find("undefined_name"), std::string::npos) << last_error();
    // A block declared smaller than the source's is refused too.
    d.vertex_source =
        "#version 330\nlayout(std140) uniform vs_params { mat4 m; vec4 v; };\n"
        "void main() { gl_Position = m * v; }\n";
    // The mat4 takes 64 bytes and the vec4 another 16, so the source needs 80. Declaring 64 would
    // leave v without data.
    d.uniform_blocks[0] = {Stage::vertex, 64, "vs_params"};
    EXPECT_EQ(make_shader(d).id, 0u);
    // The message has to state the size the source needs, 80, not just that the two differ.
    EXPECT_NE(last_error().find("80"), std::string::npos) << last_error();
    // A refused shader must not keep its place in the pool.
    EXPECT_EQ(pool_counts().shaders, 0);
}

}  // namespace
}  // namespace vl
