/*
 * Writes NUT texture files into memory with the fixtures, parses them and checks formats, sizes,
 * ids and pixel data against what was written. A parsed NutFile holds the file's bytes, and its
 * textures point into them; the compile-time checks, the pointer comparisons and the moving test
 * all guard that link. The parser is tried with both signature variants, both header versions and
 * damaged tables. The later tests go through files on disk in a fake game folder, where a path may
 * lead to a plain file, a zipped one or a container whose entries are picked by a filter.
 */
#include "data/nut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>

#include "data/files.h"
#include "fixtures/fake_game.h"
#include "fixtures/nut_writer.h"
#include "fixtures/xmd_writer.h"
#include "fuzz/container_walk.h"

namespace vl {
namespace {

using test::Bytes;
using test::NutSpec;
using test::NutTexSpec;
using test::nut_texture;

// A copy would have textures that still point into the bytes of the original, so copying has to
// stay impossible.
static_assert(!std::is_copy_constructible_v<NutFile> && !std::is_copy_assignable_v<NutFile>);
// With a move that may throw, a growing vector of these files could not restore its old state
// after a failure, since copying is ruled out.
static_assert(std::is_nothrow_move_constructible_v<NutFile>);

// Hands the file back although NutFile cannot be copied; it is moved or built in place. It returns
// the file after an expected refusal too, so tests can see which textures were kept.
NutFile parsed(const Bytes& bytes, bool expect_ok = true) {
    NutFile f;
    std::string why;
    EXPECT_EQ(nut_parse(bytes, f, &why), expect_ok) << why;
    return f;
}

TEST(NutReader, LevelBytes) {
    struct Case {
        TexFormat f;
        int w, h;
        uint64_t bytes;
    };
    // Block formats round up to blocks of 4 x 4: 5 x 3 needs two blocks, 16 bytes for Bc1 and 32
    // for Bc2 and Bc3. The uncompressed ones take 4 bytes a pixel, 5 x 3 x 4 = 60. A Bc1 size of 0
    // x 0 still counts as one block, and an unsupported format gives 0.
    const Case cases[] = {
        {TexFormat::Bc1, 1, 1, 8},   {TexFormat::Bc1, 5, 3, 16},   {TexFormat::Bc2, 5, 3, 32},
        {TexFormat::Bc3, 5, 3, 32},  {TexFormat::Rgba8, 5, 3, 60}, {TexFormat::Bgra8, 2, 2, 16},
        {TexFormat::Argb8, 1, 7, 28}, {TexFormat::Bc1, 0, 0, 8},   {TexFormat::Unsupported, 64, 64, 0},
        {TexFormat::Rgba8, 65535, 65535, 17179344900ull},  // needs 64 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(nut_level_bytes(c.f, c.w, c.h), c.bytes) << int(c.f) << " " << c.w << "x" << c.h;
}

TEST(NutReader, FormatOfEachCodeInBothVariants) {
    struct Case {
        uint8_t code;
        TexFormat wd, lx;
    };
    // Code 14 is the one row where the two variants differ. Codes without a format do not fail the
    // parse; the texture is listed as unsupported.
    const Case cases[] = {
        {0, TexFormat::Bc1, TexFormat::Bc1},
        {1, TexFormat::Bc2, TexFormat::Bc2},
        {2, TexFormat::Bc3, TexFormat::Bc3},
        {21, TexFormat::Rgba8, TexFormat::Rgba8},
        {14, TexFormat::Rgba8, TexFormat::Argb8},
        {3, TexFormat::Unsupported, TexFormat::Unsupported},
        {17, TexFormat::Unsupported, TexFormat::Unsupported},
    };
    for (bool lx : {false, true}) {
        NutSpec spec{lx, 2, {}};
        // The code also serves as the texture id, and all codes go into one file, so an
        // unsupported texture must not disturb those behind it.
        for (const Case& c : cases) spec.textures.push_back(nut_texture(c.code, c.code, 4, 4));
        const NutFile f = parsed(test::make_nut(spec));
        EXPECT_EQ(f.lx, lx);
        ASSERT_EQ(f.textures.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(f.textures[i].nut_format, cases[i].code);
            EXPECT_EQ(f.textures[i].format, lx ? cases[i].lx : cases[i].wd) << "code " << int(cases[i].code);
        }
    }
}

// Every field of every texture comes back as written, for both data layouts and both variants, with the
// data as views into the file's own bytes.
TEST(NutReader, ParsesWhatWasWritten) {
    // The mix covers sizes that are no multiple of 4, mip chains, cubes with and without mips, and
    // one texture without an id.
    std::vector<NutTexSpec> textures = {
        nut_texture(0x101, test::kNutBc1, 8, 8, 3),
        nut_texture(0x102, test::kNutBc2, 5, 3),
        nut_texture(0x103, test::kNutBc3, 16, 16, 5),
        nut_texture(0x104, test::kNutRgba, 3, 1),
        nut_texture(0x105, test::kNutCode14, 4, 2, 2),
        nut_texture(0x106, test::kNutBc1, 4, 4, 1, true),
        nut_texture(0x107, test::kNutRgba, 8, 8, 4, true),
        nut_texture(std::nullopt, test::kNutRgba, 2, 2),
    };
    for (uint16_t version : {1, 2}) {
        for (bool lx : {false, true}) {
            test::NutLayout layout;
            const Bytes bytes = test::make_nut({lx, version, textures}, &layout);
            const NutFile f = parsed(bytes);
            EXPECT_EQ(f.version, version);
            // The parser knows no container, so the id of the file itself stays 0. The load tests
            // see it set from the container entry.
            EXPECT_EQ(f.id, 0u);
            ASSERT_EQ(f.textures.size(), textures.size());
            for (size_t i = 0; i < textures.size(); ++i) {
                SCOPED_TRACE("version " + std::to_string(version) + " lx " + std::to_string(lx) + " texture " +
                             std::to_string(i));
                const NutTexSpec& w = textures[i];
                const NutTexture& t = f.textures[i];
                // A texture written without an id is reported as 0xFFFFFFFF.
                EXPECT_EQ(t.id, w.id.value_or(0xFFFFFFFFu));
                EXPECT_EQ(t.width, w.width);
                EXPECT_EQ(t.height, w.height);
                EXPECT_EQ(t.levels, std::max<int>(1, w.mips));
                EXPECT_EQ(t.cube, w.cube);
                // With two or more levels the sizes come back as they were written. With one level
                // the size follows from format and dimensions, and for a cube it is that of one
                // face: texture 0x106 has a level of 8 bytes and 48 bytes of data.
                if (w.mips >= 2) {
                    EXPECT_EQ(t.level_sizes, std::vector<uint64_t>(w.level_sizes.begin(), w.level_sizes.end()));
                } else {
                    EXPECT_EQ(t.level_sizes,
                              std::vector<uint64_t>{test::nut_fixture_level_bytes(w.code, w.width, w.height)});
                }
                // Comparing the pointers, not just the pixels, shows that the data is a view and
                // not a copy.
                EXPECT_EQ(t.data, f.bytes.data() + layout.data_at[i]);
                ASSERT_EQ(t.data_size, w.data.size());
                EXPECT_EQ(std::memcmp(t.data, w.data.data(), w.data.size()), 0);
                EXPECT_TRUE(nut_size_ok(t));
            }
        }
    }
}

TEST(NutReader, HeaderOddities) {
    NutTexSpec unsupported = nut_texture(1, 9, 4, 4);  // code 9: format 6, one level of 0 bytes
    NutTexSpec zero_mips = nut_texture(2, test::kNutRgba, 2, 2);
    zero_mips.mips = 0;  // 0 means one level, as 1 does
    const NutFile f = parsed(test::make_nut({false, 2, {unsupported, zero_mips}}));
    ASSERT_EQ(f.textures.size(), 2u);
    EXPECT_EQ(f.textures[0].format, TexFormat::Unsupported);
    EXPECT_EQ(f.textures[0].levels, 1);
    EXPECT_EQ(f.textures[0].level_sizes, std::vector<uint64_t>{0});
    // Without a known format no size can be right, so the check fails even though the texture was
    // parsed.
    EXPECT_FALSE(nut_size_ok(f.textures[0]));
    EXPECT_EQ(f.textures[1].levels, 1);
    EXPECT_EQ(f.textures[1].level_sizes, std::vector<uint64_t>{16});

    // A "GIDX" tag beyond the header size is not the texture's.
    NutTexSpec tagged = nut_texture(77, test::kNutRgba, 1, 1);
    test::NutLayout layout;
    Bytes b = test::make_nut({false, 2, {tagged}}, &layout);
    // Byte 12 of a texture header holds its size. 48 covers the fixed part, and the tag that
    // carries the id lies behind it.
    test::put16(b, layout.header_at[0] + 12, 48);  // the header now ends before its tag
    const NutFile cut = parsed(b);
    // The tag is still in the file, but the id is reported as missing.
    EXPECT_EQ(cut.textures[0].id, 0xFFFFFFFFu);

    // No textures at all.
    EXPECT_TRUE(parsed(test::make_nut({true, 2, {}})).textures.empty());
}

TEST(NutReader, RefusesWhatIsNotANut) {
    // The cases are no data, a signature without the rest of the header, a wrong second half, a
    // wrong first half, and lower case, which is not accepted either.
    for (const char* text : {"", "NTWD", "NTXX0000000000000000", "XXWD0000000000000000", "ntwd0000000000000000"}) {
        NutFile f;
        // The stale texture must be gone afterwards, so that a caller who ignores the result does
        // not use old content.
        f.textures.emplace_back();
        std::string why;
        EXPECT_FALSE(nut_parse(test::to_bytes(text), f, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_TRUE(f.textures.empty()) << "earlier content released";
    }
}

TEST(NutReader, HeaderTableCutShortKeepsTexturesBeforeTheCut) {
    NutSpec spec{false, 2, {nut_texture(1, test::kNutBc1, 4, 4), nut_texture(2, test::kNutBc1, 4, 4)}};
    // The header claims three textures but two are written. What follows the second header is too
    // short for a third.
    spec.count = 3;
    NutFile f = parsed(test::make_nut(spec), false);
    ASSERT_EQ(f.textures.size(), 2u);
    EXPECT_EQ(f.textures[1].id, 2u);

    // Version 1: cut inside the second header.
    test::NutLayout layout;
    Bytes b = test::make_nut({false, 1, {nut_texture(1, test::kNutBc1, 4, 4), nut_texture(2, test::kNutBc1, 4, 4)}},
                             &layout);
    // A texture header needs 48 bytes and the second one has 47 left.
    b.resize(layout.header_at[1] + 47);
    f = parsed(b, false);
    EXPECT_EQ(f.textures.size(), 1u);
}

TEST(NutReader, RefusesHeadersThatDoNotAdvance) {
    // A step below the 48 bytes of a header would read the same header again as further textures.
    struct Case {
        uint16_t version;
        uint64_t field;  // total size (version 1) or header size (other versions)
        uint32_t step;
        bool ok;
    };
    // In version 1 the step to the next header is the 32-bit total size at byte 0, in the others
    // the 16-bit header size at byte 12. A step of 48 is the smallest allowed. It lands in the
    // first header's tag and not on the second header, so this row checks the count and not the
    // content.
    const Case cases[] = {{1, 0, 0, false}, {1, 0, 47, false}, {2, 12, 0, false}, {2, 12, 47, false}, {2, 12, 48, true}};
    for (const Case& c : cases) {
        test::NutLayout layout;
        Bytes b = test::make_nut({false, c.version, {nut_texture(1, test::kNutBc1, 4, 4), nut_texture(2, test::kNutBc1, 4, 4)}},
                                 &layout);
        if (c.field == 12)
            test::put16(b, layout.header_at[0] + 12, static_cast<uint16_t>(c.step));
        else
            test::put32(b, layout.header_at[0], c.step);
        NutFile f;
        std::string why;
        EXPECT_EQ(nut_parse(b, f, &why), c.ok) << c.version << " " << c.step;
        // The first texture was read before its step was looked at, so it is kept on refusal.
        EXPECT_EQ(f.textures.size(), c.ok ? 2u : 1u) << c.version << " " << c.step;
        EXPECT_EQ(why.empty(), c.ok) << why;
    }
    // The last texture's step leads nowhere and is not checked.
    test::NutLayout layout;
    Bytes last = test::make_nut({false, 2, {nut_texture(1, test::kNutBc1, 4, 4)}}, &layout);
    test::put16(last, layout.header_at[0] + 12, 0);
    EXPECT_EQ(parsed(last).textures.size(), 1u);
}

TEST(NutReader, DataOutsideTheFileLeavesTheTextureWithoutData) {
    test::NutLayout layout;
    Bytes b = test::make_nut({false, 2, {nut_texture(1, test::kNutRgba, 4, 4), nut_texture(2, test::kNutRgba, 2, 2)}},
                             &layout);
    // The value is close to the 32-bit limit on purpose. Added in 32 bits, 0xFFFFFFF0 plus the 64
    // bytes of this texture would wrap to 0x30 and seem to lie inside the file.
    test::put32(b, layout.header_at[0] + 32, 0xFFFFFFF0u);  // data offset far beyond the end
    b.resize(b.size() - 1);                                 // the second texture's data now lacks a byte
    // Missing data is no reason to refuse the file. Both textures stay listed, with a null pointer
    // and size 0, so callers have to check before they read pixels.
    const NutFile f = parsed(b);
    ASSERT_EQ(f.textures.size(), 2u);
    for (const NutTexture& t : f.textures) {
        EXPECT_EQ(t.data, nullptr);
        EXPECT_EQ(t.data_size, 0u);
        EXPECT_FALSE(nut_size_ok(t));
    }
}

TEST(NutReader, SizeCheck) {
    struct Case {
        const char* what;
        NutTexSpec tex;
        uint32_t data_size;
        bool ok;
    };
    const NutTexSpec cube = nut_texture(1, test::kNutBc1, 4, 4, 1, true);  // 8 bytes a face
    const NutTexSpec thin = nut_texture(2, test::kNutRgba, 3, 1);          // 12 bytes
    const NutTexSpec mips = nut_texture(3, test::kNutRgba, 4, 4, 3);       // 64 + 16 + 4
    // Accepted is the exact sum over faces and levels, or that sum rounded up to the next multiple
    // of 16. For 3 x 1 pixels that means 12 or 16 but not 20, and for the mip chain 64 + 16 + 4 =
    // 84 or 96. The cube needs 6 x 8 = 48, which is already a multiple, so 56 is refused.
    const Case cases[] = {
        {"cube, 6 faces", cube, 48, true},  {"cube, 7 faces", cube, 56, false},
        {"exact", thin, 12, true},          {"rounded up to 16", thin, 16, true},
        {"beyond the rounding", thin, 20, false}, {"short", thin, 8, false},
        {"sum of levels", mips, 84, true},  {"sum rounded", mips, 96, true},
        {"level 0 only", mips, 64, false},
    };
    for (const Case& c : cases) {
        NutTexSpec t = c.tex;
        // Cuts or pads the pixels to the size under test, while width, height and levels keep
        // describing the original.
        t.data.resize(c.data_size, 0x55);
        const NutFile f = parsed(test::make_nut({false, 2, {t}}));
        EXPECT_EQ(nut_size_ok(f.textures.at(0)), c.ok) << c.what;
    }
}

TEST(NutReader, TexturesStayValidWhenTheFileMoves) {
    std::vector<NutFile> files;
    std::vector<Bytes> expected;
    for (uint32_t i = 0; i < 40; ++i) {  // enough to make the vector reallocate several times
        NutTexSpec t = nut_texture(i, test::kNutRgba, 4, 4);
        // Keeps a separate copy of the pixels, since the comparison at the end must not depend on
        // the files that were moved about.
        expected.push_back(t.data);
        NutFile f;
        ASSERT_TRUE(nut_parse(test::make_nut({false, 2, {t}}), f));
        files.push_back(std::move(f));
    }
    NutFile last = std::move(files.back());
    files.pop_back();
    // Inserting at the front shifts the other 39 files by one place, so moving onto an existing
    // element is exercised as well as moving into new storage.
    files.insert(files.begin(), std::move(last));
    for (size_t i = 0; i < files.size(); ++i) {
        // File 39 now comes first and each other one sits one place later: position 1 holds id 0,
        // position 39 holds id 38.
        const uint32_t id = i == 0 ? 39 : static_cast<uint32_t>(i - 1);
        const NutTexture& t = files[i].textures.at(0);
        EXPECT_EQ(t.id, id);
        // The view must lie within the bytes of the file that now owns it, not in those of an
        // element it was moved from.
        EXPECT_GE(t.data, files[i].bytes.data());
        EXPECT_LE(t.data + t.data_size, files[i].bytes.data() + files[i].bytes.size());
        EXPECT_EQ(Bytes(t.data, t.data + t.data_size), expected[id]);
    }
}

TEST(NutLoad, PicksEntriesOfAContainerByIndexAndId) {
    test::FakeGame game;
    std::vector<test::XmdItem> items;
    std::vector<Bytes> pixels;
    std::mt19937 rng(3);
    for (uint16_t i = 0; i < 4; ++i) {
        NutTexSpec t = nut_texture(100 + i, test::kNutRgba, 128, 64);
        for (auto& x : t.data) x = static_cast<uint8_t>(rng());  // 32 KiB each that gzip cannot shrink
        pixels.push_back(t.data);
        // The entry ids differ from the texture ids 100 to 103, so a mix-up of the two would show.
        items.push_back({test::make_nut({false, 2, {t}}), test::xmd_id(i, static_cast<uint16_t>(1u << i)), true});
    }
    const std::string path = game.write("data/tex/four.nut", test::make_xmd(items));

    std::vector<NutFile> out;
    size_t count = 99;
    std::vector<std::pair<size_t, uint32_t>> asked;
    auto odd = [&](size_t index, uint32_t id) {
        asked.emplace_back(index, id);
        // Takes the second and the fourth entry by index. The calls are recorded to show that the
        // filter is asked about each entry, with the index and id from the container.
        return index == 1 || index == 3;
    };
    ASSERT_TRUE(nut_load_entries(path, out, odd, &count));
    // The count is the number of entries in the container, not the number the filter accepted.
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2], std::make_pair(size_t{2}, test::xmd_id(2, 4)));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, test::xmd_id(1, 2));
    EXPECT_EQ(out[1].id, test::xmd_id(3, 8));
    // Index 3 holds texture 100 + 3, so the right content was loaded for the id.
    EXPECT_EQ(out[1].textures.at(0).id, 103u);
    EXPECT_TRUE(nut_size_ok(out[1].textures[0]));

    std::vector<NutFile> all;
    ASSERT_TRUE(nut_load_all(path, all));
    ASSERT_EQ(all.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const NutTexture& t = all[i].textures.at(0);
        EXPECT_EQ(t.id, 100 + i);
        EXPECT_EQ(Bytes(t.data, t.data + t.data_size), pixels[i]);
    }
}

TEST(NutLoad, DropsEntriesThatAreNotNutFiles) {
    test::FakeGame game;
    const std::string path = game.write(
        "data/tex/mixed.nut", test::make_xmd({{test::to_bytes("not a texture file at all"), 5, true},
                                              {test::make_nut({true, 1, {nut_texture(9, test::kNutBc3, 8, 8)}}), 6}}));
    std::vector<NutFile> out;
    size_t count = 0;
    // An empty filter takes every entry. The one that cannot be parsed is left out without making
    // the call fail, so out may be shorter than count.
    ASSERT_TRUE(nut_load_entries(path, out, {}, &count));
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 6u);
    EXPECT_TRUE(out[0].lx);

    // Every entry filtered away is still a success: the container listed entries.
    out.clear();
    EXPECT_TRUE(nut_load_entries(path, out, [](size_t, uint32_t) { return false; }));
    EXPECT_TRUE(out.empty());
}

TEST(NutLoad, PlainFiles) {
    test::FakeGame game;
    const Bytes nut = test::make_nut({false, 2, {nut_texture(4, test::kNutBc1, 4, 4)}});
    const std::string plain = game.write("data/tex/plain.nut", nut);
    const std::string zipped = game.write("data/tex/zipped.nut", test::gzip(nut));
    for (const std::string& path : {plain, zipped}) {
        std::vector<NutFile> out;
        size_t count = 99;
        bool asked = false;
        // A file that is no container has no entries to choose from. The filter is not called,
        // count goes from 99 to 0, and the single file is loaded with id 0, zipped or not.
        ASSERT_TRUE(nut_load_entries(path, out, [&](size_t, uint32_t) { return asked = true; }, &count)) << path;
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(asked);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].id, 0u);
        EXPECT_EQ(out[0].textures.at(0).id, 4u);
    }
}

TEST(NutLoad, Failures) {
    test::FakeGame game;
    struct Case {
        const char* what;
        std::string path;
    };
    Bytes no_entries = test::make_xmd(std::vector<test::XmdItem>{});
    const Case cases[] = {
        {"missing file", game.path("data/tex/none.nut")},
        {"empty file", game.write("data/tex/empty.nut", std::string())},
        {"not a NUT", game.write("data/tex/text.nut", std::string("just some text in a file"))},
        {"container without entries", game.write("data/tex/zero.nut", no_entries)},
        {"container with an entry past its end",
         game.write("data/tex/bad.nut", [] {
             Bytes b = test::make_xmd({{test::to_bytes("abc"), 1}});
             // The entry holds three bytes but now claims 1000, which reaches past the end of the
             // container.
             test::put32(b, test::xmd_sizes_at(1), 1000);
             return b;
         }())},
    };
    for (const Case& c : cases) {
        std::vector<NutFile> out;
        size_t count = 99;
        std::string why;
        EXPECT_FALSE(nut_load_entries(c.path, out, {}, &count, &why)) << c.what;
        // The starting value 99 shows that count is reset on failure too. A container without
        // entries fails, whereas one whose entries are all filtered out succeeds.
        EXPECT_EQ(count, 0u) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(NutReader, SurvivesTruncationAndCorruption) {
    for (uint16_t version : {1, 2}) {
        // Version 1 is paired with the lx variant and version 2 with the other, so two files cover
        // both versions and both variants. A mip chain, a cube and a texture without an id give
        // the damage different structures to hit.
        const Bytes file = test::make_nut({version == 1, version,
                                           {nut_texture(1, test::kNutBc1, 8, 8, 3), nut_texture(2, test::kNutRgba, 4, 4, 1, true),
                                            nut_texture(std::nullopt, test::kNutCode14, 2, 2)}});
        int refused = 0;
        // The seed depends on the version alone, so a failing copy can be made again.
        test::for_each_damaged_copy(file, 2000, 0x6E75 + version, [&](std::vector<uint8_t> b) {
            NutFile probe;
            if (!nut_parse(b, probe)) ++refused;
            // The copy is given away here, so this has to come after the parse above, which still
            // needs it.
            ASSERT_EQ(test::walk_nut(std::move(b)), "");
        });
        EXPECT_GT(refused, 0);
    }
}

}  // namespace
}  // namespace vl
