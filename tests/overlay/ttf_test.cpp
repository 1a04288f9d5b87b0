// The TrueType glyph source: faces from checked font files (TrueType, CFF, collections), plain and halo
// glyphs, the font search order, the overlay's glyph atlas and its TrueType text path.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "gpu/resolution.h"
#include "overlay/glyph_atlas.h"
#include "overlay/overlay.h"
#include "overlay/ttf_face.h"
#include "overlay/ttf_glyphs.h"
#include "platform/gfx.h"
#include "test_fonts.h"

namespace vl {
namespace {

using test::Bytes;

TtfFace face_of(const Bytes& bytes) {
    TtfFace f;
    std::string why;
    EXPECT_TRUE(f.load(bytes, &why)) << why;
    return f;
}

int at(const TtfBitmap& b, int x, int y) { return b.pixels[size_t(y) * b.w + x]; }

TEST(TtfFace, ReadsTrueTypeAndCffOutlinesAndBothCharacterMaps) {
    for (const bool cff : {false, true})
        for (const int format : {4, 12}) {
            SCOPED_TRACE(std::string(cff ? "CFF" : "TrueType") + " cmap " + std::to_string(format));
            test::TtfSpec spec = test::overlay_font_spec(cff);
            spec.cmap_format = format;
            const TtfFace f = face_of(test::make_ttf(spec));
            ASSERT_TRUE(f.loaded());
            EXPECT_EQ(f.units_per_em(), 1000);
            EXPECT_EQ(f.glyph_index('L'), 1);
            EXPECT_EQ(f.glyph_index(0x4E00), 1);
            EXPECT_EQ(f.glyph_index('N'), 3);
            EXPECT_EQ(f.glyph_index('Z'), 0);
            EXPECT_EQ(f.glyph_index(0x1F600), 0);
            EXPECT_EQ(f.advance(4), 250);

            // The L at 100 pixels: 50 wide, 70 tall, standing on the baseline; upright, foot to the right.
            TtfBitmap b;
            ASSERT_TRUE(ttf_plain_glyph(f, 100, 'L', b));
            EXPECT_EQ(b.w, 50);
            EXPECT_EQ(b.h, 70);
            EXPECT_EQ(b.left, 0);
            EXPECT_EQ(b.top, 70);
            EXPECT_FLOAT_EQ(b.advance, 50);
            EXPECT_EQ(at(b, 5, 5), 255);    // the bar's top
            EXPECT_EQ(at(b, 40, 5), 0);     // right of the bar, above the foot
            EXPECT_EQ(at(b, 40, 65), 255);  // the foot
        }
}

TEST(TtfFace, PlainGlyphsWithoutOutlineOrFontOrSize) {
    const TtfFace f = face_of(test::make_ttf(test::overlay_font_spec()));
    TtfBitmap b;
    EXPECT_TRUE(ttf_plain_glyph(f, 40, ' ', b));  // a space: its advance only
    EXPECT_EQ(b.w, 0);
    EXPECT_TRUE(b.pixels.empty());
    EXPECT_FLOAT_EQ(b.advance, 10);
    EXPECT_FALSE(ttf_plain_glyph(f, 40, 'Z', b));
    EXPECT_FALSE(ttf_plain_glyph(f, 0, 'L', b));
    EXPECT_FALSE(ttf_plain_glyph(TtfFace{}, 40, 'L', b));
    // A composite of the L draws the L.
    ASSERT_TRUE(ttf_plain_glyph(f, 100, '#', b));
    ASSERT_EQ(b.w, 50);
    EXPECT_EQ(at(b, 40, 65), 255);
}

TEST(TtfFace, ACollectionUsesItsSimplifiedChineseFace) {
    test::TtfSpec jp = test::overlay_font_spec(), sc = jp, tc = jp;
    jp.family = "Test Sans CJK JP";
    sc.family = "Test Sans CJK SC";
    tc.family = "Test Sans CJK TC";
    sc.glyphs[3].advance = 333;  // tells the faces apart
    TtfFace f = face_of(test::make_ttc({jp, sc, tc}));
    EXPECT_EQ(f.face_index(), 1);
    EXPECT_EQ(f.advance(4), 333);
    TtfFace g = face_of(test::make_ttc({jp, tc}));
    EXPECT_EQ(g.face_index(), 0);
    EXPECT_EQ(g.advance(4), 250);
}

// Every damage to a font file is caught before anything reads past it: the file is refused, or the glyph
// (or the code point) it touches is left out while the rest still works.
TEST(TtfFace, DamagedFilesAreRefusedOrTheirDamagedGlyphsLeftOut) {
    enum Outcome { refused, glyph_left_out, code_unmapped, still_maps };
    struct Case {
        const char* what;
        bool cff;
        int cmap;
        std::function<void(Bytes&, const test::TtfLayout&)> damage;
        Outcome outcome;
    };
    auto dir_entry = [](const Bytes& b, const std::string& tag) {
        const uint16_t n = test::get_be16(b, 4);
        for (uint32_t i = 0; i < n; ++i)
            if (std::string(b.begin() + 12 + 16 * i, b.begin() + 16 + 16 * i) == tag) return 12 + 16 * i;
        return 0u;
    };
    const std::vector<Case> cases = {
        {"a table past the end", false, 12,
         [&](Bytes& b, const test::TtfLayout&) { test::put_be32(b, dir_entry(b, "glyf") + 8, uint32_t(b.size())); },
         refused},
        {"a truncated file", false, 12, [](Bytes& b, const test::TtfLayout&) { b.resize(b.size() / 2); }, refused},
        {"a directory past the end", false, 12, [](Bytes& b, const test::TtfLayout&) { test::put_be16(b, 4, 4000); },
         refused},
        {"metrics shorter than the glyphs", false, 12,
         [&](Bytes& b, const test::TtfLayout&) { test::put_be32(b, dir_entry(b, "hmtx") + 12, 8); }, refused},
        {"more glyphs than locations", false, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be16(b, l.tables.at("maxp").first + 4, 500); }, refused},
        {"no units per em", false, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be16(b, l.tables.at("head").first + 18, 0); }, refused},
        {"a glyph located past its table", false, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be32(b, l.tables.at("loca").first + 8, 0x7FFFFFF0); },
         glyph_left_out},
        {"contour ends that do not rise", false, 12,
         [](Bytes& b, const test::TtfLayout& l) {
             const uint32_t g = l.tables.at("glyf").first + l.glyph_at[1];
             test::put_be16(b, g, 2);           // two contours ...
             test::put_be16(b, g + 12, 1);      // ... the second ending before the first
         },
         glyph_left_out},
        {"more points than the glyph holds", false, 12,
         [](Bytes& b, const test::TtfLayout& l) {
             test::put_be16(b, l.tables.at("glyf").first + l.glyph_at[1] + 10, 60000);
         },
         glyph_left_out},
        {"a map segment reading past the table", false, 4,
         [](Bytes& b, const test::TtfLayout& l) {
             const uint32_t m = l.cmap_subtable;
             const uint32_t segs = test::get_be16(b, m + 6) / 2;
             test::put_be16(b, m + 16 + 6 * segs + 2 * 2, 0xFFF0);  // the range offset of L's segment (third)
         },
         code_unmapped},
        {"a map naming a glyph past the last", false, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be32(b, l.cmap_subtable + 16 + 12 * 2 + 8, 9999); },
         code_unmapped},
        {"a map with more groups than it holds", false, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be32(b, l.cmap_subtable + 12, 0x7FFFFFFF); }, still_maps},
        {"CFF outlines past the table", true, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be32(b, l.charstrings_operand, 0x00FFFFFF); }, refused},
        {"a CFF index longer than its table", true, 12,
         [](Bytes& b, const test::TtfLayout& l) { test::put_be16(b, l.charstrings_index, 0xFFFF); }, refused},
        {"a CFF index with 7-byte offsets", true, 12,
         [](Bytes& b, const test::TtfLayout& l) { b[l.charstrings_index + 2] = 7; }, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TtfSpec spec = test::overlay_font_spec(c.cff);
        spec.cmap_format = c.cmap;
        test::TtfLayout layout;
        Bytes bytes = test::make_ttf(spec, &layout);
        c.damage(bytes, layout);
        TtfFace f;
        std::string why;
        const bool loaded = f.load(bytes, &why);
        TtfBitmap b;
        switch (c.outcome) {
            case refused:
                EXPECT_FALSE(loaded);
                EXPECT_FALSE(why.empty());
                break;
            case still_maps:  // read only as far as the table holds
                ASSERT_TRUE(loaded) << why;
                EXPECT_EQ(f.glyph_index('L'), 1);
                EXPECT_EQ(f.glyph_index(0x10FFFF), 0);
                EXPECT_TRUE(ttf_plain_glyph(f, 50, 'L', b));
                break;
            case glyph_left_out:
                ASSERT_TRUE(loaded) << why;
                EXPECT_FALSE(f.outline_ok(1));
                EXPECT_TRUE(ttf_plain_glyph(f, 50, 'L', b));  // advance, no pixels
                EXPECT_EQ(b.w, 0);
                EXPECT_FLOAT_EQ(b.advance, 25);
                EXPECT_TRUE(ttf_plain_glyph(f, 50, 'Q', b));
                EXPECT_GT(b.w, 0) << "the other glyphs still draw";
                break;
            case code_unmapped:
                ASSERT_TRUE(loaded) << why;
                EXPECT_EQ(f.glyph_index('L'), 0);
                EXPECT_FALSE(ttf_plain_glyph(f, 50, 'L', b));
                break;
        }
    }
}

// Random damage anywhere in the file: whatever loads must map, measure and draw every glyph without reading
// outside the file (the sanitizers watch every read).
TEST(TtfFace, RandomlyDamagedFilesNeverReadOutsideThemselves) {
    uint32_t seed = 99;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int loaded = 0;
    for (const bool cff : {false, true})
        for (const int format : {4, 12}) {
            test::TtfSpec spec = test::overlay_font_spec(cff);
            spec.cmap_format = format;
            const Bytes good = test::make_ttf(spec);
            for (int round = 0; round < 400; ++round) {
                Bytes bytes = good;
                const int flips = 1 + int(next() % 4);
                for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] = uint8_t(next());
                if (round % 50 == 49) bytes.resize(next() % bytes.size());
                TtfFace f;
                if (!f.load(bytes)) continue;
                ++loaded;
                for (const uint32_t code : {uint32_t('L'), uint32_t('Q'), uint32_t('#'), uint32_t(' '), 0x4E00u}) {
                    TtfBitmap b;
                    ttf_plain_glyph(f, 37, code, b);
                    ASSERT_EQ(b.pixels.size(), size_t(b.w) * size_t(b.h));
                    HaloGlyph h;
                    ttf_halo_glyph(f, 24, code, 2, h);
                    ASSERT_EQ(h.rgba.size(), size_t(h.w) * size_t(h.h) * 4);
                }
                for (int g = 0; g < f.glyph_count(); ++g) f.outline_ok(g);
            }
        }
    EXPECT_GT(loaded, 200) << "most single-byte damage leaves a usable font";
}

TEST(TtfFace, ALastContourOfOneOffCurvePointIsLeftOut) {
    test::TtfSpec spec = test::overlay_font_spec();
    auto outline = test::ttf_ell();
    outline.push_back({{300, 300}});  // a second contour of one point
    spec.glyphs.push_back({{'P'}, outline, 500, {}});
    const int glyph = int(spec.glyphs.size());
    test::TtfLayout layout;
    const Bytes good = test::make_ttf(spec, &layout);
    EXPECT_TRUE(face_of(good).outline_ok(glyph)) << "on the curve it is harmless";
    Bytes bad = good;
    // Header, two contour ends, no instructions, then the flags: the seventh point's goes off the curve
    // (its coordinates keep their size).
    bad[layout.tables.at("glyf").first + layout.glyph_at[size_t(glyph)] + 10 + 4 + 2 + 6] = 0;
    const TtfFace f = face_of(bad);
    EXPECT_FALSE(f.outline_ok(glyph));
    TtfBitmap b;
    EXPECT_TRUE(ttf_plain_glyph(f, 50, 'P', b));
    EXPECT_EQ(b.w, 0);
    EXPECT_TRUE(f.outline_ok(1));
}

TEST(TtfFace, CompositesThatReachThemselvesAreLeftOut) {
    test::TtfSpec spec = test::overlay_font_spec();
    spec.glyphs.push_back({{'R'}, {}, 500, {uint16_t(spec.glyphs.size() + 1)}});  // itself
    spec.glyphs.push_back({{'S'}, {}, 500, {1, uint16_t(spec.glyphs.size())}});   // the L and the loop
    const TtfFace f = face_of(test::make_ttf(spec));
    TtfBitmap b;
    EXPECT_FALSE(f.outline_ok(f.glyph_index('R')));
    EXPECT_FALSE(f.outline_ok(f.glyph_index('S')));
    EXPECT_TRUE(ttf_plain_glyph(f, 50, 'R', b));
    EXPECT_EQ(b.w, 0);
    EXPECT_TRUE(f.outline_ok(f.glyph_index('#')));
}

TEST(TtfFace, CollectionsAndGarbageWithoutFaces) {
    TtfFace f;
    std::string why;
    Bytes ttc = test::to_bytes("ttcf");
    test::put_be32(ttc, 4, 0x00010000);
    test::put_be32(ttc, 8, 0x10000000);  // far more faces than the file holds
    EXPECT_FALSE(f.load(ttc, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(f.load(test::to_bytes("not a font at all, just some text"), &why));
    EXPECT_FALSE(f.load({}, &why));
    EXPECT_FALSE(f.loaded());
}

// ---------------------------------------------------------------------------------------------------------
// Halo glyphs.

TEST(Halo, TexelsFollowTheRingAroundTheCoverage) {
    // One covered texel in the middle of 9 x 9, R = 2.5, r = 2.
    std::vector<uint8_t> cov(81, 0), rgba(81 * 4, 0);
    cov[4 * 9 + 4] = 255;
    halo_texels(cov.data(), 9, 9, 2.5, 2, rgba.data());
    auto alpha = [&](int x, int y) { return int(rgba[(size_t(y) * 9 + x) * 4 + 3]); };
    auto red = [&](int x, int y) { return int(rgba[(size_t(y) * 9 + x) * 4]); };
    EXPECT_EQ(alpha(4, 4), 255);
    EXPECT_EQ(red(4, 4), 255);  // the glyph itself keeps its tint
    EXPECT_EQ(alpha(5, 4), 255);          // distance 1: clamp(1.5) = 1
    EXPECT_EQ(alpha(5, 5), 255);          // distance 1.414: 1.086 -> 1
    EXPECT_EQ(alpha(6, 4), 128);          // distance 2: 0.5 -> 127.5, half away from zero
    EXPECT_EQ(alpha(6, 5), 67);           // distance 2.236: 0.264
    EXPECT_EQ(alpha(6, 6), 0);            // distance 2.83: outside R
    EXPECT_EQ(alpha(4, 2), 128);          // the same above as beside
    EXPECT_EQ(alpha(7, 4), 0);            // beyond r
    EXPECT_EQ(red(5, 4), 0);              // the halo is dark
    // A half-covered texel beside a full one: o = 1, colour = c0 / o.
    cov[4 * 9 + 5] = 128;
    halo_texels(cov.data(), 9, 9, 2.5, 2, rgba.data());
    EXPECT_EQ(alpha(5, 4), 255);
    EXPECT_EQ(red(5, 4), 128);
}

// The texels straight from their definition: each texel looks at every neighbour within r.
std::vector<uint8_t> halo_by_definition(const std::vector<uint8_t>& cov, int w, int h, double R, int r) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c0 = cov[size_t(y) * w + x] / 255.0;
            double o = c0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const double k = std::clamp(R - std::sqrt(double(dx * dx + dy * dy)), 0.0, 1.0);
                    o = std::max(o, k * (cov[size_t(ny) * w + nx] / 255.0));
                }
            uint8_t* p = &out[(size_t(y) * w + x) * 4];
            p[0] = p[1] = p[2] = uint8_t(o > 0 ? std::lround(c0 / o * 255) : 0);
            p[3] = uint8_t(std::lround(o * 255));
        }
    return out;
}

TEST(Halo, AgreesWithTheDefinitionOnRandomCoverageUpToTheBufferEdges) {
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    const struct {
        int w, h;
        double R;
        int r;
    } cases[] = {{23, 17, 2.5, 2}, {9, 31, 6.2, 6}, {40, 40, 11.9, 12}, {1, 1, 1.5, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> cov(size_t(c.w) * c.h);
        for (uint8_t& v : cov) {
            const uint32_t roll = next();
            v = roll < 160 ? 0 : roll < 200 ? 255 : uint8_t(next());  // mostly blank, some full, some partial
        }
        cov[0] = 255;  // coverage touching the corners and edges
        cov.back() = 90;
        std::vector<uint8_t> got(cov.size() * 4, 7);
        halo_texels(cov.data(), c.w, c.h, c.R, c.r, got.data());
        EXPECT_EQ(got, halo_by_definition(cov, c.w, c.h, c.R, c.r)) << c.w << "x" << c.h << " r " << c.r;
    }
}

TEST(Halo, GlyphSizeOffsetsAndAdvanceFollowTheSupersampling) {
    const TtfFace f = face_of(test::make_ttf(test::overlay_font_spec()));
    struct Case {
        uint32_t code;
        int n;
        int w, h;
        float x_offset, y_offset, advance;
    } cases[] = {
        // p = 20: the L is 10 x 14 pixels; r = ceil(20/14 n), margin r + 1.
        {'L', 1, 10 + 6, 14 + 6, -3, 17, 10},
        {'L', 2, 20 + 8, 28 + 8, -2, 16, 10},
        {0x4E00, 1, 16, 20, -3, 17 + 2.4f, 20},  // CJK: baseline 0.12 em up, advance one em
    };
    for (const Case& c : cases) {
        HaloGlyph h;
        ASSERT_TRUE(ttf_halo_glyph(f, 20, c.code, c.n, h)) << c.code;
        EXPECT_EQ(h.w, c.w) << c.code << " x" << c.n;
        EXPECT_EQ(h.h, c.h) << c.code << " x" << c.n;
        EXPECT_FLOAT_EQ(h.x_offset, c.x_offset);
        EXPECT_FLOAT_EQ(h.y_offset, c.y_offset);
        EXPECT_FLOAT_EQ(h.advance, c.advance);
        EXPECT_EQ(h.scale, float(c.n));
        ASSERT_EQ(h.rgba.size(), size_t(h.w) * h.h * 4);
        const int m = c.n == 1 ? 3 : 4;
        const size_t inside = (size_t(m + 2) * h.w + m + 1) * 4;  // in the bar (2 or 4 texels wide)
        EXPECT_EQ(h.rgba[inside + 3], 255);
        EXPECT_EQ(h.rgba[inside], 255);
        const size_t ring = (size_t(m + 2) * h.w + m - 1) * 4;  // just left of the bar
        EXPECT_GT(h.rgba[ring + 3], 0);
        EXPECT_EQ(h.rgba[ring], 0);
    }
    HaloGlyph h;
    EXPECT_TRUE(ttf_halo_glyph(f, 20, ' ', 1, h));  // no outline: an advance only
    EXPECT_EQ(h.w, 0);
    EXPECT_FLOAT_EQ(h.advance, 5);
    EXPECT_TRUE(ttf_halo_glyph(f, 20, 0x3000, 1, h));  // a CJK code point without outline: one em
    EXPECT_EQ(h.w, 0);
    EXPECT_FLOAT_EQ(h.advance, 20);
    EXPECT_FALSE(ttf_halo_glyph(f, 20, 'Z', 1, h));
    EXPECT_FALSE(ttf_halo_glyph(f, 0, 'L', 1, h));
    EXPECT_FALSE(ttf_halo_glyph(f, 10000, 'L', 8, h)) << "a texture too large for the GPU is refused";
}

class CjkGlyph : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_overlay_cjk_font();
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override { gfx::shutdown(); }
};

TEST_F(CjkGlyph, EntriesAreCachedPerClampedSupersamplingAndFailuresToo) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cjk_ttf_available());
    testing::internal::GetCapturedStderr();
    const UiGlyph* one = cjk_ttf_glyph(24, 0x4E00, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(cjk_ttf_glyph(24, 0x4E00, 0), one);
    EXPECT_EQ(cjk_ttf_glyph(24, 0x4E00, -5), one);
    const UiGlyph* eight = cjk_ttf_glyph(24, 0x4E00, 8);
    EXPECT_EQ(cjk_ttf_glyph(24, 0x4E00, 12), eight);
    EXPECT_NE(eight, one);
    EXPECT_EQ(one->scale, 1);
    EXPECT_EQ(eight->scale, 8);
    ASSERT_NE(one->texture, nullptr);
    EXPECT_EQ(one->texture->width, int(one->width));
    EXPECT_EQ(one->x, 0u);
    EXPECT_FLOAT_EQ(one->advance, 24);

    const UiGlyph* space = cjk_ttf_glyph(24, ' ', 2);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->texture, nullptr);
    EXPECT_EQ(space->width, 0u);
    EXPECT_FLOAT_EQ(space->advance, 6);
    EXPECT_EQ(space->scale, 1);

    EXPECT_EQ(cjk_ttf_glyph(24, 0x4E2D, 1), nullptr);
    EXPECT_EQ(cjk_ttf_glyph(24, 0x4E2D, 1), nullptr);
    EXPECT_EQ(cjk_ttf_glyph(0, 0x4E00, 1), nullptr);
}

TEST_F(CjkGlyph, PlainGlyphsOfBothWeights) {
    TtfBitmap b;
    ASSERT_TRUE(ui_ttf_glyph(true, 100, 'L', b));
    EXPECT_EQ(b.w, 50);
    // The medium face comes from the normal search (or is the bold face when missing): it draws an L too
    // when it is the test font, and either way answers for the letter.
    TtfBitmap m;
    EXPECT_TRUE(ui_ttf_glyph(false, 100, 'L', m) || m.w == 0);
    EXPECT_FALSE(ui_ttf_glyph(true, 0, 'L', b));
}

// ---------------------------------------------------------------------------------------------------------
// The font search.

TEST(FontSearch, CandidatesInOrderWithTheOverrideForTheBoldFaceOnly) {
    test::ScopedEnv env("VL_CJK_FONT_FILE", "/x/mine.otf");
    const std::vector<std::string> bold = cjk_font_candidates(kCjkBoldFile, true);
    ASSERT_GE(bold.size(), 5u);
    EXPECT_EQ(bold[0], "/x/mine.otf");
    EXPECT_NE(bold[1].find("/fonts/NotoSansSC-Bold.otf"), std::string::npos);
    EXPECT_NE(bold[3].find("/../Resources/fonts/NotoSansSC-Bold.otf"), std::string::npos);
    EXPECT_EQ(bold.back(), "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
    const std::vector<std::string> medium = cjk_font_candidates(kCjkMediumFile, false);
    EXPECT_EQ(medium.size(), bold.size() - 1);
    EXPECT_NE(medium[0], "/x/mine.otf");
    EXPECT_EQ(medium.back(), "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    test::ScopedEnv empty("VL_CJK_FONT_FILE", "");
    EXPECT_EQ(cjk_font_candidates(kCjkBoldFile, true).size(), bold.size() - 1);
}

// Whether this process may hide a folder from itself in a mount namespace of its own (root, no sandbox
// refusing it): tried in a child, so that the test process keeps its view.
bool can_hide_folders() {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 1);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With no font anywhere (the override names a missing file and the system's font folder is hidden behind an
// empty one), the bold face says so once, in its own words, and every glyph request fails. Runs in a fresh
// process: the faces are looked for once per process.
TEST(FontSearch, NoFontFoundIsLoggedOnceAndEveryGlyphRequestFails) {
    if (!can_hide_folders()) GTEST_SKIP() << "no mount namespace here: the system's CJK font cannot be hidden";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VL_CJK_FONT_FILE", "/dev/null/missing.otf", 1);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/usr/share/fonts/opentype/noto", "tmpfs", 0, nullptr) != 0)
                _exit(2);
            testing::internal::CaptureStderr();
            TtfBitmap b;
            const bool any = cjk_ttf_available() || ui_ttf_glyph(true, 24, 'L', b) || ui_ttf_glyph(false, 24, 'L', b) ||
                             cjk_ttf_glyph(24, 0x4E00, 1) != nullptr || cjk_ttf_glyph(24, 'L', 2) != nullptr;
            const std::string log = testing::internal::GetCapturedStderr();
            const std::string line =
                "lang: no CJK fallback font (NotoSansSC-Bold.otf; install fonts-noto-cjk or set VL_CJK_FONT_FILE)\n";
            std::fprintf(stderr, "[%s]", log.c_str());
            _exit(any ? 3 : log == line ? 0 : 4);
        },
        testing::ExitedWithCode(0),
        "\\[lang: no CJK fallback font \\(NotoSansSC-Bold\\.otf; install fonts-noto-cjk or set VL_CJK_FONT_FILE\\)\n\\]");
}

TEST(FontSearch, TheFirstCandidateThatLoadsIsTaken) {
    test::TempDir dir;
    test::write_text(dir.file("junk.otf"), "this is no font");
    const Bytes font = test::make_ttf(test::overlay_font_spec(true));
    test::write_text(dir.file("good.otf"), std::string(font.begin(), font.end()));
    TtfFace f;
    std::string path;
    EXPECT_FALSE(load_cjk_face({dir.file("missing.otf"), dir.file("junk.otf")}, f, path));
    EXPECT_FALSE(f.loaded());
    ASSERT_TRUE(load_cjk_face({dir.file("missing.otf"), dir.file("junk.otf"), dir.file("good.otf")}, f, path));
    EXPECT_EQ(path, dir.file("good.otf"));
    EXPECT_EQ(f.glyph_index('Q'), 5);
}

// ---------------------------------------------------------------------------------------------------------
// The glyph atlas.

TtfBitmap bitmap(int w, int h) {
    TtfBitmap b;
    b.w = w;
    b.h = h;
    b.advance = float(w);
    b.pixels.assign(size_t(w) * h, 200);
    return b;
}

TEST(GlyphAtlas, ShelvesRowsStartsOverWhenFullAndKeepsFailures) {
    GlyphAtlas a;
    EXPECT_NE(GlyphAtlas::key(true, 20, 'A'), GlyphAtlas::key(false, 20, 'A'));
    EXPECT_NE(GlyphAtlas::key(false, 21, 'A'), GlyphAtlas::key(false, 20, 'A'));
    EXPECT_NE(GlyphAtlas::key(false, 1 << 16, 'A'), GlyphAtlas::key(true, 0, 'A')) << "no size passes for bold";

    EXPECT_FALSE(a.store(1, false, {}, true).ok);
    ASSERT_NE(a.find(1), nullptr);
    EXPECT_FALSE(a.find(1)->ok);
    EXPECT_TRUE(a.pixels.empty()) << "no pixels until a glyph has some";
    const AtlasGlyph space = a.store(2, true, TtfBitmap{0, 0, 0, 0, 7, {}}, true);
    EXPECT_TRUE(space.ok);
    EXPECT_EQ(space.w, 0);
    EXPECT_EQ(space.advance, 7);
    EXPECT_EQ(a.store(3, true, bitmap(2046, 4), true).w, 0) << "wider than 2045 is never drawn";

    const AtlasGlyph g = a.store(4, true, bitmap(1000, 30), true);
    EXPECT_EQ(g.w, 1000);
    EXPECT_FLOAT_EQ(g.tu0, 1.0f / 2048);
    EXPECT_FLOAT_EQ(g.tv1, 31.0f / 2048);
    EXPECT_EQ(a.pixels[(size_t(1) * 2048 + 1) * 4 + 3], 200);
    EXPECT_EQ(a.pixels[(size_t(1) * 2048 + 1) * 4], 255);
    EXPECT_EQ(a.pen_x, 1002);
    a.store(5, true, bitmap(1045, 10), true);  // 1002 + 1045 = 2047: still this row
    EXPECT_EQ(a.pen_y, 1);
    a.store(6, true, bitmap(10, 10), true);  // 2048: the next row
    EXPECT_EQ(a.pen_y, 32);
    EXPECT_EQ(a.find(6)->tv0, 32.0f / 2048);

    // Full: with nothing queued it starts over at once, every glyph gone.
    a.store(7, true, bitmap(100, 2020), true);  // 32 + 2020 rows do not fit
    EXPECT_EQ(a.wipes, 1u);
    EXPECT_EQ(a.find(4), nullptr);
    EXPECT_EQ(a.find(1), nullptr);
    EXPECT_FLOAT_EQ(a.find(7)->tu0, 1.0f / 2048);
    EXPECT_EQ(a.pixels[(size_t(5) * 2048 + 500) * 4 + 3], 0) << "glyph 4's texels cleared";

    // Full while queued text points into it: the new glyph waits, the old ones stay until the flush.
    EXPECT_EQ(a.store(8, true, bitmap(1990, 10), false).tv0, 2022.0f / 2048) << "a last row below glyph 7";
    const AtlasGlyph late = a.store(9, true, bitmap(100, 100), false);
    EXPECT_TRUE(a.wipe_pending);
    EXPECT_EQ(late.w, 0);
    EXPECT_EQ(late.advance, 100);
    EXPECT_EQ(a.find(9), nullptr) << "made again after the start-over";
    EXPECT_NE(a.find(7), nullptr);
    EXPECT_EQ(a.pixels[(size_t(5) * 2048 + 50) * 4 + 3], 200) << "glyph 7's texels kept for the queued text";
    a.finish_flush();
    EXPECT_EQ(a.wipes, 2u);
    EXPECT_FALSE(a.wipe_pending);
    EXPECT_EQ(a.find(7), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TrueType text of the overlay.

class TtfText : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_overlay_cjk_font();
        set_render_res(1360, 768, 1);
    }
    void TearDown() override { set_render_res(1360, 768, 1); }
    Overlay o;
};

TEST_F(TtfText, GlyphsLandOnWholePixelsOfTheRenderTarget) {
    // Size 40: bold (the test font), 38 pixels; the L is 19 x 27 (ceil(0.038 x 700)).
    const float w = o.ui_text(100, 200, "LL", 40, nullptr);
    EXPECT_FLOAT_EQ(w, 38);
    EXPECT_TRUE(o.quads.empty()) << "no colour: measured only";
    const OverlayColor white{1, 1, 1, 1};
    EXPECT_FLOAT_EQ(o.ui_text(100, 200, "LL", 40, &white), 38);
    ASSERT_EQ(o.quads.size(), 2u);
    const Overlay::Quad& q = o.quads[0];
    const float baseline = std::round(200 + 40 * 0.91f);
    EXPECT_EQ(q.x0, 100);
    EXPECT_EQ(q.y1, baseline);
    EXPECT_EQ(q.y0, baseline - 27);
    EXPECT_EQ(q.x1 - q.x0, 19);
    EXPECT_EQ(q.tex, overlay_atlas_info().texture);
    EXPECT_EQ(q.is_glyph, 0);
    EXPECT_EQ(o.quads[1].x0, 119);

    // Letterboxed 2560 x 1080: 53 pixels, converted back to stage units.
    set_render_res(2560, 1080, 1);
    o.quads.clear();
    o.ui_text(100, 200, "L", 40, &white);
    ASSERT_EQ(o.quads.size(), 1u);
    const double s = 1.40625, ox = 323.75;
    EXPECT_NEAR((o.quads[0].x1 - o.quads[0].x0) * s, std::ceil(53 * 0.5), 1e-3);
    EXPECT_NEAR(o.quads[0].x0 * s + ox, std::round(100 * s + ox), 1e-3);
}

TEST_F(TtfText, MeasuringCachesAndMissingGlyphsAdvanceByTheirKind) {
    const size_t before = overlay_atlas_info().glyphs;
    o.ttf_text = true;
    const float w = o.text_width("LMN", 31);
    EXPECT_GT(w, 0);
    EXPECT_EQ(overlay_atlas_info().glyphs, before + 3);
    EXPECT_EQ(o.text_width("LMN", 31), w);
    EXPECT_EQ(overlay_atlas_info().glyphs, before + 3) << "cached";
    EXPECT_TRUE(o.quads.empty());
    // Z is missing: below 128 it adds nothing, a missing CJK character one em.
    EXPECT_FLOAT_EQ(o.text_width("LZ", 31), o.text_width("L", 31));
    EXPECT_FLOAT_EQ(o.text_width("L\xE4\xB8\xAD", 31), o.text_width("L", 31) + 31);
}

TEST_F(TtfText, TextTurnsBoldFromSize26) {
    // At one pixel a unit sizes 25.9 to 26.3 all make 25-pixel glyphs; only the weight tells them apart,
    // so a size makes a new atlas entry exactly where the weight changes.
    const struct {
        float size;
        size_t new_glyphs;
    } steps[] = {{25.9f, 1}, {25.95f, 0}, {26, 1}, {26.3f, 0}};
    for (const auto& s : steps) {
        const size_t before = overlay_atlas_info().glyphs;
        o.ui_text(0, 0, "Q", s.size, nullptr);
        EXPECT_EQ(overlay_atlas_info().glyphs - before, s.new_glyphs) << s.size;
    }
}

TEST_F(TtfText, AFullAtlasLeavesQueuedTextIntactUntilTheFlush) {
    // 2000-pixel glyphs (1000 x 1400): two fill the first shelf, a third does not fit.
    overlay_atlas_reset();
    const float size = 2000 / 0.95f;
    const OverlayColor white{1, 1, 1, 1};
    o.ui_text(0, 0, "L", size, &white);
    o.ui_text(0, 0, "M", size, &white);
    const Overlay::Quad first = o.quads.at(0);
    const uint32_t wipes = overlay_atlas_info().wipes;
    o.ui_text(0, 0, "N", size, &white);
    EXPECT_EQ(o.quads.size(), 2u) << "the glyph that did not fit is left out this once";
    EXPECT_TRUE(overlay_atlas_info().wipe_pending);
    EXPECT_EQ(overlay_atlas_info().wipes, wipes);
    EXPECT_EQ(o.quads[0].tu0, first.tu0);

    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    RenderTarget target = make_render_target(64, 36, gfx::PixelFormat::rgba8, false, 1);
    o.flush(target);
    EXPECT_EQ(overlay_atlas_info().wipes, wipes + 1);
    EXPECT_EQ(overlay_atlas_info().glyphs, 0u);
    o.ui_text(0, 0, "N", size, &white);
    EXPECT_EQ(o.quads.size(), 1u) << "made again after the start-over";
    o.quads.clear();
    o.release_gpu();
    destroy_render_target(target);
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
