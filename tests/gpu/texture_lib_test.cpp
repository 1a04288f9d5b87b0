/*
 * Checks how a texture library fills itself from NUT files and multi-entry sets: whole files, one
 * entry by index, or one entry by a group bit. Small files are written to a temporary folder and
 * loaded on the dummy backend, and the textures' side lengths or ids tell which source won. Whole
 * files leave an id that is already there alone, while a group replaces it and is recorded in the
 * library's file list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "gpu/texture_lib.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::Bytes;

// A NUT whose textures are RGBA8 squares of the given ids and sides (the side tells them apart).
Bytes nut(std::vector<std::pair<uint32_t, uint16_t>> textures) {
    test::NutSpec s;
    for (const auto& [id, side] : textures) s.textures.push_back(test::nut_texture(id, test::kNutRgba, side, side));
    return test::make_nut(s);
}

// The graphics layer is set up and shut down around each test, so pool counts start fresh and no
// image carries over.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override { gfx::shutdown(); }

    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        test::write_text(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // 0 stands for an id the library lacks, which keeps a missing texture apart from the sides 4
    // and 8 used here.
    static int side(const TextureLib& lib, uint32_t id) {
        const GpuTexture* t = lib.get(id);
        return t ? t->width : 0;
    }
    test::TempDir dir;
};

TEST_F(Library, WholeFilesKeepTheFirstTextureOfAnIdAndGroupsReplaceIt) {
    const std::string a = write("a.nut", nut({{1, 4}, {2, 4}}));
    const std::string b = write("b.nut", nut({{2, 8}, {3, 8}}));
    TextureLib lib;
    lib.add_file(a);
    lib.add_file(b);
    EXPECT_EQ(side(lib, 1), 4);
    EXPECT_EQ(side(lib, 2), 4);  // the first file's texture stays
    EXPECT_EQ(side(lib, 3), 8);
    // Whole files are not recorded here; the list grows with groups.
    EXPECT_TRUE(lib.files.empty());
    EXPECT_EQ(lib.get(99), nullptr);

    // Id 2 is in both files: a.nut gave side 4, and the group from b.nut turns it into 8.
    lib.add_group(b, 0);
    EXPECT_EQ(side(lib, 2), 8);  // replaced
    EXPECT_EQ(lib.files.size(), 1u);
    // A replacement has to swap image and view together; a view left over from the old texture
    // would point at another image.
    EXPECT_EQ(gfx::query_view_image(lib.get(2)->view).id, lib.get(2)->image.id);
}

TEST_F(Library, TexturesThatCannotBeMadeAreSkipped) {
    test::NutSpec s;
    // Three kinds in one file: a format code that cannot be made, a good texture, and one without
    // an id.
    s.textures = {test::nut_texture(1u, 99, 4, 4), test::nut_texture(2u, test::kNutRgba, 4, 4),
                  test::nut_texture(std::nullopt, test::kNutRgba, 4, 4)};
    const std::string path = write("mixed.nut", test::make_nut(s));
    TextureLib lib;
    lib.add_file(path);
    // A missing file adds nothing and does not disturb what is loaded.
    lib.add_file(dir.file("missing.nut"));
    EXPECT_EQ(lib.get(1), nullptr);
    EXPECT_NE(lib.get(2), nullptr);
    EXPECT_EQ(lib.get(kNutNoId), nullptr);  // a texture without an id is never added by whole files
    EXPECT_EQ(lib.textures.size(), 1u);
    // One live image shows that the two skipped textures left none behind on the device.
    EXPECT_EQ(gfx::pool_counts().images, 1);
}

TEST_F(Library, GroupsPickOneEntry) {
    const std::string plain = write("plain.nut", nut({{1, 4}}));
    // Entry 1 is not a NUT: the group asked for it takes the next entry that parses instead.
    const std::string multi = write("multi.nut", test::make_xmd({{nut({{10, 4}}), 0},
                                                                 {test::to_bytes("broken entry, no NUT"), 1},
                                                                 {nut({{12, 16}}), 2, true}}));
    struct Case {
        std::string path;
        int n;
        std::vector<uint32_t> ids;  // textures added
    };
    // A plain NUT acts as a set with the single entry 0, so 1 and -1 add nothing. In the set,
    // index 1 moves on to entry 2, which gives id 12, but index 3 is already past the end.
    const Case cases[] = {
        {plain, 0, {1}}, {plain, 1, {}}, {plain, -1, {}},
        {multi, 0, {10}}, {multi, 2, {12}}, {multi, 3, {}},  // 3: the entry count
        {multi, 1, {12}},
    };
    for (const Case& c : cases) {
        TextureLib lib;
        lib.add_group(c.path, c.n);
        std::vector<uint32_t> got;
        for (const auto& [id, t] : lib.textures) got.push_back(id);
        EXPECT_EQ(got, c.ids) << c.path << " entry " << c.n;
        // A file is recorded when the call added something, so a failed pick leaves the list
        // empty.
        EXPECT_EQ(lib.files.size(), c.ids.empty() ? 0u : 1u) << c.path << " entry " << c.n;
    }
}

TEST_F(Library, MaskedGroupsTakeTheFirstEntryOfTheGroup) {
    const std::string path = write("masked.nut", test::make_xmd({{nut({{1, 4}}), test::xmd_id(1, 3)},
                                                                 {nut({{2, 4}}), test::xmd_id(2, 5)}}));
    const std::string open = write("open.nut", test::make_xmd({{nut({{7, 4}}), 0x22}, {nut({{8, 4}}), 0x23}}));
    struct Case {
        std::string path;
        int bit;
        std::vector<uint32_t> ids;
    };
    // The second argument of xmd_id is the mask: 3 covers bits 0 and 1, and 5 covers bits 0 and 2.
    // Bit 0 therefore fits both entries and the first wins, bit 2 fits the second alone, and bit 3
    // fits none. Bits 16 and -1 lie outside the mask and match nothing.
    const Case cases[] = {
        {path, 2, {2}}, {path, 0, {1}}, {path, 1, {1}}, {path, 3, {}}, {path, 16, {}}, {path, -1, {}},
        {open, 9, {7}},  // ids up to 0xFFFF carry no mask and belong to every group
    };
    for (const Case& c : cases) {
        TextureLib lib;
        lib.add_group_masked(c.path, c.bit);
        std::vector<uint32_t> got;
        for (const auto& [id, t] : lib.textures) got.push_back(id);
        EXPECT_EQ(got, c.ids) << "bit " << c.bit;
        EXPECT_EQ(lib.files.size(), got.size()) << "bit " << c.bit;
    }
}

}  // namespace
}  // namespace vl
