/*
 * Checks the way of a texture from file bytes to a GPU image in its two stages. The preparing
 * stage needs no graphics layer: it checks format, sizes and levels, reorders the pixels into
 * upload order and reports refusal through an ok flag. The making stage runs on the dummy backend
 * and turns records, solid colours, raw pixels and image files into textures, with an empty
 * texture or false on failure. The early tests build texture records over plain byte vectors, the
 * later ones also go through files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/nut.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "gpu/readback.h"
#include "gpu/texture.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// A texture record over caller-owned bytes, as the NUT reader hands them out.
NutTexture texture(TexFormat f, int w, int h, int levels, bool cube, const std::vector<uint8_t>& data,
                   std::vector<uint64_t> sizes = {}) {
    // The record borrows the bytes: data has to stay alive and unresized for as long as the record
    // is used. The level sizes are moved in and belong to it.
    NutTexture t;
    t.id = 7;
    t.format = f;
    t.width = w;
    t.height = h;
    t.levels = levels;
    t.cube = cube;
    t.level_sizes = std::move(sizes);
    t.data = data.data();
    t.data_size = data.size();
    return t;
}

// The full chain's level sizes of an RGBA texture.
std::vector<uint64_t> rgba_chain(int w, int h, int levels) {
    // Each side halves per level and stops at 1, so a 4x4 chain gives 64, 16 and 4 bytes, and
    // further levels would stay at 4.
    std::vector<uint64_t> s;
    for (int i = 0; i < levels; ++i) s.push_back(nut_level_bytes(TexFormat::Rgba8, std::max(1, w >> i), std::max(1, h >> i)));
    return s;
}

TEST(PrepareTexture, CubeLevelsHoldTheirSixFacesInOrder) {
    // The file holds face 0 with its whole chain, then face 1, ...; each level region is filled with
    // face * 16 + level so that the copy's origin shows.
    const std::vector<uint64_t> sizes = rgba_chain(4, 4, 3);  // 64, 16, 4
    // 64 + 16 + 4, the distance from one face's first byte to the next face's in the file.
    const uint64_t chain = 84;
    std::vector<uint8_t> data(chain * 6);
    for (int face = 0; face < 6; ++face) {
        uint64_t at = face * chain;
        for (int level = 0; level < 3; ++level) {
            std::memset(data.data() + at, face * 16 + level, sizes[level]);
            at += sizes[level];
        }
    }
    const PreparedTexture p = prepare_texture(texture(TexFormat::Rgba8, 4, 4, 3, true, data, sizes), nullptr);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.type, gfx::ImageType::cube);
    EXPECT_EQ(p.slices, 6);
    EXPECT_EQ(p.mips, 3);
    EXPECT_EQ(p.format, gfx::PixelFormat::rgba8);
    ASSERT_EQ(p.pixels.size(), chain * 6);
    EXPECT_EQ(p.bytes, chain * 6);
    // The output runs level by level with six faces in each, where the file runs face by face.
    // Face 1 of level 0 starts at byte 84 in the file but at 64 here, and level 1 starts at 6 * 64
    // = 384.
    uint64_t at = 0;
    for (int level = 0; level < 3; ++level) {
        for (int face = 0; face < 6; ++face) {
            for (uint64_t i = 0; i < sizes[level]; ++i)
                ASSERT_EQ(p.pixels[at + i], face * 16 + level) << "level " << level << " face " << face;
            at += sizes[level];
        }
    }
}

TEST(PrepareTexture, LevelWalkEndsAtTheFirstLevelThatDoesNotFit) {
    struct Case {
        const char* what;
        TexFormat format;
        int w, h, levels;
        int64_t data_delta;          // bytes added to (or cut from) the full chain
        int shrink_level;            // this level's stored size is one byte short (-1: none)
        int want_mips;               // 0: no texture
    };
    // An 8x8 chain of three levels takes 256 + 64 + 16 = 336 bytes; with 335 the last level no
    // longer fits and two remain. When level 0 itself does not fit there is no texture. 32768x1
    // reaches 1x1 at its 16th level, and 4x4 at its third, so the extra levels claimed in those
    // cases are not made.
    const Case cases[] = {
        {"whole chain", TexFormat::Rgba8, 8, 8, 4, 0, -1, 4},
        {"level 2 cut short", TexFormat::Rgba8, 8, 8, 3, -1, -1, 2},
        {"level 0 cut short", TexFormat::Rgba8, 8, 8, 1, -1, -1, 0},
        {"stored size below the computed one", TexFormat::Rgba8, 8, 8, 3, 0, 1, 1},
        {"20 levels use 16", TexFormat::Rgba8, 32768, 1, 20, 0, -1, 16},
        {"levels past 1x1 are not made", TexFormat::Rgba8, 4, 4, 5, 0, -1, 3},
        {"BC1 of 2x2 is one block", TexFormat::Bc1, 2, 2, 1, 0, -1, 1},
        {"BC3 chain", TexFormat::Bc3, 8, 8, 4, 0, -1, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> sizes;
        uint64_t total = 0;
        // Sizes stop at 16 entries, so the 20-level case claims more levels than it has sizes for.
        for (int i = 0; i < std::min(c.levels, 16); ++i) {
            sizes.push_back(nut_level_bytes(c.format, std::max(1, c.w >> i), std::max(1, c.h >> i)));
            total += sizes.back();
        }
        // The data keeps its full length here, so the walk ends because of the stored size, 63
        // against the 64 that level 1 needs, and not because bytes run out.
        if (c.shrink_level >= 0) sizes[c.shrink_level] -= 1;
        std::vector<uint8_t> data(total + c.data_delta, 0x5A);
        // Single-level records carry no stored sizes, so their one level has to be measured from
        // format and dimensions.
        const PreparedTexture p =
            prepare_texture(texture(c.format, c.w, c.h, c.levels, false, data, c.levels > 1 ? sizes : std::vector<uint64_t>{}), nullptr);
        EXPECT_EQ(p.ok, c.want_mips > 0) << c.what;
        EXPECT_EQ(p.mips, c.want_mips) << c.what;
        if (p.ok) {
            EXPECT_EQ(p.type, gfx::ImageType::image2d) << c.what;
        }
    }
}

TEST(PrepareTexture, RefusesWhatCannotBeDrawn) {
    const std::vector<uint8_t> data(64, 1);
    // The data is long enough for a 4x4 RGBA level, so each refusal here comes from the format, a
    // zero or negative side, or the null pointer, not from a lack of bytes.
    EXPECT_FALSE(prepare_texture(texture(TexFormat::Unsupported, 4, 4, 1, false, data), nullptr).ok);
    EXPECT_FALSE(prepare_texture(texture(TexFormat::Rgba8, 0, 4, 1, false, data), nullptr).ok);
    EXPECT_FALSE(prepare_texture(texture(TexFormat::Rgba8, 4, -4, 1, false, data), nullptr).ok);
    NutTexture no_data = texture(TexFormat::Rgba8, 4, 4, 1, false, data);
    no_data.data = nullptr;
    EXPECT_FALSE(prepare_texture(no_data, nullptr).ok);
    // Stored sizes that add up past 64 bits cannot place any level.
    const PreparedTexture huge = prepare_texture(
        texture(TexFormat::Rgba8, 2, 2, 2, true, data, {UINT64_MAX - 8, UINT64_MAX - 8}), nullptr);
    // Twice 2^64 - 9 wraps around in 64 bits, so the chain length cannot be used to find where the
    // second face begins.
    EXPECT_FALSE(huge.ok);
}

TEST(PrepareTexture, FirstByteOfEachPixelMovesLastAndBlueFirstKeepsItsBytes) {
    const std::vector<uint8_t> data = {10, 20, 30, 40, 1, 2, 3, 4};
    const PreparedTexture a = prepare_texture(texture(TexFormat::Argb8, 2, 1, 1, false, data), nullptr);
    ASSERT_TRUE(a.ok);
    // 10, 20, 30, 40 becomes 20, 30, 40, 10: the bytes are moved to match rgba8. The blue-first
    // data below is left as it is and gets a matching pixel format instead.
    EXPECT_EQ(a.pixels, (std::vector<uint8_t>{20, 30, 40, 10, 2, 3, 4, 1}));
    EXPECT_EQ(a.format, gfx::PixelFormat::rgba8);
    const PreparedTexture b = prepare_texture(texture(TexFormat::Bgra8, 2, 1, 1, false, data), nullptr);
    EXPECT_EQ(b.pixels, data);
    EXPECT_EQ(b.format, gfx::PixelFormat::bgra8);
}

TEST(PrepareTexture, NativeStridesFollowTheBlockSizes) {
    // Block formats round up to whole 4x4 blocks, so even 1x1 takes a full BC1 block of 8 bytes.
    const NativeLayout bc1 = native_layout(TexFormat::Bc1, 1, 1, 1, 1);
    EXPECT_EQ(bc1.row_bytes[0], 8);
    EXPECT_EQ(bc1.image_bytes[0], 8);
    EXPECT_EQ(bc1.total, 8u);
    // BC3 takes 16 bytes per block: 8x4 is two blocks in one row, 32 bytes, and the next level is
    // 16. Six slices of 48 make 288.
    const NativeLayout bc3 = native_layout(TexFormat::Bc3, 8, 4, 2, 6);
    EXPECT_EQ(bc3.row_bytes[0], 32);
    EXPECT_EQ(bc3.image_bytes[1], 16);  // 4x2: one block
    EXPECT_EQ(bc3.total, (32u + 16u) * 6);
    const NativeLayout rgba = native_layout(TexFormat::Rgba8, 3, 5, 3, 1);
    EXPECT_EQ(rgba.row_bytes[2], 4);    // level 2 is 1x1
    EXPECT_EQ(rgba.image_bytes[1], 8);  // level 1 is 1x2
    // A level too big for the maker's 32-bit strides gives no native texture at all.
    EXPECT_EQ(native_layout(TexFormat::Rgba8, 65535, 65535, 1, 1).total, UINT64_MAX);
}

TEST(PrepareNut, KeepsEveryTextureOfEveryEntryInFileOrder) {
    test::TempDir dir;
    test::NutSpec first;
    first.textures = {test::nut_texture(11u, test::kNutRgba, 4, 4), test::nut_texture(12u, 99, 4, 4)};
    test::NutSpec second;
    second.textures = {test::nut_texture(std::nullopt, test::kNutBc1, 8, 8, 2)};
    const std::string path = dir.file("set.nut");
    const test::Bytes xmd = test::make_xmd({{test::make_nut(first), 5}, {test::make_nut(second), 6, true}});
    test::write_text(path, std::string(xmd.begin(), xmd.end()));

    const auto p = prepare_nut(path, nullptr);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->ok);
    // Counts the textures of the first entry, undrawable ones included, so that the flat list can
    // still be split where the second entry begins.
    EXPECT_EQ(p->first_count, 2u);
    ASSERT_EQ(p->textures.size(), 3u);
    EXPECT_EQ(p->textures[0].first, 11u);
    EXPECT_TRUE(p->textures[0].second.ok);
    EXPECT_EQ(p->textures[1].first, 12u);
    EXPECT_FALSE(p->textures[1].second.ok);  // an undrawable format stays in the list
    EXPECT_EQ(p->textures[2].first, kNutNoId);
    EXPECT_EQ(p->textures[2].second.mips, 2);
    // The RGBA texture takes 64 bytes, the undrawable one none, and the BC1 one 32 for 8x8 and 8
    // for 4x4.
    EXPECT_EQ(p->bytes(), 64u + 32u + 8u);

    // A file that cannot be read still gives a result object, with ok false and no textures, so
    // callers have to look at ok and not just at the pointer.
    const auto missing = prepare_nut(dir.file("none.nut"), nullptr);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->ok);
    EXPECT_TRUE(missing->textures.empty());
}

// Making images needs a graphics layer, unlike the preparing tests above; each test gets a new
// one, which lets the image count be checked exactly.
class DummyTextures : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override { gfx::shutdown(); }
};

TEST_F(DummyTextures, MakersFillEveryField) {
    const GpuTexture solid = make_solid(255, 0, 0, 255);
    EXPECT_NE(solid.image.id, 0u);
    EXPECT_EQ(gfx::query_view_image(solid.view).id, solid.image.id);
    EXPECT_EQ(solid.width, 4);
    EXPECT_EQ(solid.height, 4);
    EXPECT_FALSE(solid.cube);
    EXPECT_EQ(solid.tag, 1);

    // Six faces of 64 + 16 + 4 bytes, just enough for the whole cube.
    const std::vector<uint8_t> data(6 * (64 + 16 + 4), 3);
    const GpuTexture cube = make_texture(texture(TexFormat::Rgba8, 4, 4, 3, true, data, rgba_chain(4, 4, 3)));
    ASSERT_FALSE(cube.empty());
    EXPECT_TRUE(cube.cube);
    const gfx::ImageInfo info = gfx::query_image_info(cube.image);
    EXPECT_EQ(info.type, gfx::ImageType::cube);
    EXPECT_EQ(info.num_mipmaps, 3);

    EXPECT_TRUE(make_texture(texture(TexFormat::Unsupported, 4, 4, 1, false, data)).empty());
    EXPECT_TRUE(make_texture_rgba(4, 4, nullptr).empty());
    GpuTexture none;
    EXPECT_TRUE(none.empty());
    // The tag starts at 1 even in a texture that holds no image, so it cannot tell whether one is
    // present; empty() does that.
    EXPECT_EQ(none.tag, 1);
    // The solid texture and the cube; the refused calls above left no image behind.
    EXPECT_EQ(gfx::pool_counts().images, 2);
}

TEST_F(DummyTextures, ImageFilesLoadAsRgba8OrLeaveTheTextureAlone) {
    test::TempDir dir;
    // Two rows of three pixels, while write_png takes the width first, so the calls pass 3 and
    // then 2.
    const uint8_t px[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                   1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(write_png(dir.file("a.png"), 3, 2, px));
    GpuTexture t;
    ASSERT_TRUE(load_image_texture(dir.file("a.png"), t));
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(gfx::query_image_info(t.image).format, gfx::PixelFormat::rgba8);

    // The copy shares the image handle with t. A failed load must leave the texture it was given
    // unchanged, so the ids still agree after both a file that is no picture and a missing one.
    GpuTexture keep = t;
    test::write_text(dir.file("b.png"), "not a picture");
    EXPECT_FALSE(load_image_texture(dir.file("b.png"), keep));
    EXPECT_FALSE(load_image_texture(dir.file("missing.png"), keep));
    EXPECT_EQ(keep.image.id, t.image.id);
    // Folders are not created on the way; a path through a missing one makes the write return
    // false.
    EXPECT_FALSE(write_png(dir.file("no/such/folder/c.png"), 3, 2, px));
}

}  // namespace
}  // namespace vl
