// Textures drawn for real: each is sampled by a full-target triangle into a small render target that is
// read back, so format conversion, level and face placement and orientation (row 0 on top) all show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/samplers.h"
#include "gpu/texture.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"

namespace vl {
namespace {

// Three vertices made from gl_VertexID alone, so the draw needs no vertex buffer. They sit at
// (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole target. v is flipped against clip
// space: the top edge, p.y = 1, gets uv.y = 0, so texture row 0 lands on the picture's top row.
const char* kVs =
    "#version 330\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
const char* kFs2d =
    "#version 330\n"
    "in vec2 uv;\n"
    "uniform sampler2D tex;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(tex, uv); }\n";
// The left half looks along +X, the right half along -Z.
const char* kFsCube =
    "#version 330\n"
    "in vec2 uv;\n"
    "uniform samplerCube tex;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(tex, uv.x < 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, -1.0)); }\n";

// The tests share one path: build a texture from known bytes, draw it into a 4x4 target and
// compare the bytes read back. The scope member is built before each test body, and each test
// checks it before making any texture.
class GlTextures : public ::testing::Test {
protected:
    // The 4x4 picture of the texture as a nearest-filtered draw leaves it.
    std::vector<uint8_t> draw(const GpuTexture& t) {
        gfx::ShaderDesc sd;
        sd.vertex_source = kVs;
        // The GLSL sampler type has to agree with the image type declared for slot 0 below, so
        // both follow the texture's cube flag.
        sd.fragment_source = t.cube ? kFsCube : kFs2d;
        sd.textures[0] = {gfx::Stage::fragment, t.cube ? gfx::ImageType::cube : gfx::ImageType::image2d};
        sd.samplers[0] = {gfx::Stage::fragment};
        // Joins texture slot 0 and sampler slot 0 under the uniform name tex, which both fragment
        // shaders must keep.
        sd.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
        gfx::PipelineDesc pd;
        pd.shader = gfx::make_shader(sd);
        pd.depth.format = gfx::PixelFormat::none;
        const gfx::Pipeline pip = gfx::make_pipeline(pd);
        RenderTarget target = make_render_target(4, 4, gfx::PixelFormat::rgba8, false, 1);
        gfx::begin_pass(render_target_pass(target, gfx::PassAction{}));
        gfx::apply_pipeline(pip);
        gfx::Bindings b;
        b.textures[0] = t.view;
        // Nearest filtering takes one texel per pixel without mixing. A 4x4 texture then maps one
        // to one (column 0 reads at u = 0.125, the centre of texel 0), which lets the tests
        // compare exact bytes.
        b.samplers[0] = sampler_clamp_nearest();
        gfx::apply_bindings(b);
        gfx::draw(0, 3);
        gfx::end_pass();
        gfx::commit();
        std::vector<uint8_t> out;
        EXPECT_TRUE(readback_rgba8(target.color, 4, 4, out));
        destroy_render_target(target);
        return out;
    }

    test::GfxScope scope{gfx::Backend::gl};
};

// Borrows the bytes: the result points into the caller's vector, which has to stay alive and
// unresized while the texture is made from it.
NutTexture nut_texture(TexFormat f, int w, int h, const std::vector<uint8_t>& data, bool cube = false) {
    NutTexture t;
    t.format = f;
    t.width = w;
    t.height = h;
    t.cube = cube;
    t.data = data.data();
    t.data_size = data.size();
    return t;
}

// Red rises and green falls with the pixel index, so no two pixels are alike and a moved texel
// shows. Pixel 5 is (80, 215, 10, 255).
std::vector<uint8_t> pattern() {
    std::vector<uint8_t> px(64);
    for (int i = 0; i < 16; ++i) {
        px[4 * i] = uint8_t(i * 16);
        px[4 * i + 1] = uint8_t(255 - i * 8);
        px[4 * i + 2] = uint8_t(i < 4 ? 200 : 10);  // the first row stands out
        px[4 * i + 3] = 255;
    }
    return px;
}

TEST_F(GlTextures, UncompressedTexturesKeepTheirRowsAndChannels) {
    ASSERT_TRUE(scope.ok());
    const std::vector<uint8_t> rgba = pattern();
    EXPECT_EQ(draw(make_texture(nut_texture(TexFormat::Rgba8, 4, 4, rgba))), rgba);

    std::vector<uint8_t> bgra = rgba;
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    EXPECT_EQ(draw(make_texture(nut_texture(TexFormat::Bgra8, 4, 4, bgra))), rgba);

    std::vector<uint8_t> argb = rgba;
    // Rotates each pixel right by one byte, alpha to the front: (80, 215, 10, 255) is stored as
    // 255, 80, 215, 10.
    for (size_t i = 0; i < argb.size(); i += 4) std::rotate(argb.begin() + i, argb.begin() + i + 3, argb.begin() + i + 4);
    EXPECT_EQ(draw(make_texture(nut_texture(TexFormat::Argb8, 4, 4, argb))), rgba);

    const std::vector<uint8_t> red = draw(make_solid(255, 0, 0, 255));
    // i counts bytes, 4 to a pixel and 16 to a row: i = 36 is x 1, y 2.
    for (size_t i = 0; i < red.size(); i += 4) ASSERT_EQ(test::pixel(red, 4, int(i / 4) % 4, int(i / 16)), (test::Rgba{255, 0, 0, 255}));
}

TEST_F(GlTextures, BlockCompressedTextureDecodesTopRowFirst) {
    ASSERT_TRUE(scope.ok());
    // One BC1 block: colour 0 red, colour 1 blue; the top row takes colour 0, the others colour 1.
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
    const std::vector<uint8_t> got = draw(make_texture(nut_texture(TexFormat::Bc1, 4, 4, block)));
    // Stops here on a short read-back, since the loop below indexes all 16 pixels.
    ASSERT_EQ(got.size(), 64u) << "no read-back";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(test::pixel(got, 4, x, y), (y == 0 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 0, 255, 255}))
                << x << "," << y << test::picture(got, 4, 4);
}

TEST_F(GlTextures, CubeFacesLandInTheirDirections) {
    ASSERT_TRUE(scope.ok());
    // Faces in the order +X, -X, +Y, -Y, +Z, -Z, each one colour.
    std::vector<uint8_t> data;
    // Four equal texels fill each 2x2 face, and the faces follow one another without gaps: 16
    // bytes each, 96 in all.
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 4; ++i) data.insert(data.end(), {uint8_t(face * 40), uint8_t(255 - face * 40), 7, 255});
    const GpuTexture cube = make_texture(nut_texture(TexFormat::Rgba8, 2, 2, data, true));
    ASSERT_TRUE(cube.cube);
    const std::vector<uint8_t> got = draw(cube);
    // Column 0 has uv.x = 0.125 and looks along +X, face 0: (0, 255, 7).
    EXPECT_EQ(test::pixel(got, 4, 0, 1), (test::Rgba{0, 255, 7, 255}));
    // Column 3 has uv.x = 0.875 and looks along -Z, face 5: red 5 x 40 = 200, green 255 - 200 =
    // 55.
    EXPECT_EQ(test::pixel(got, 4, 3, 1), (test::Rgba{200, 55, 7, 255}));
}

TEST_F(GlTextures, PictureFilesRoundTripThroughTextureAndReadBack) {
    ASSERT_TRUE(scope.ok());
    test::TempDir dir;
    const std::vector<uint8_t> px = pattern();
    ASSERT_TRUE(write_png(dir.file("p.png"), 4, 4, px.data()));
    GpuTexture t;
    ASSERT_TRUE(load_image_texture(dir.file("p.png"), t));
    std::vector<uint8_t> back;
    // Reads the texture's own image with no draw between; PNG is lossless, so the bytes must match
    // exactly.
    ASSERT_TRUE(readback_rgba8(t.image, 4, 4, back));
    EXPECT_EQ(back, px);
}

}  // namespace
}  // namespace vl
