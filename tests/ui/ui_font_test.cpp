// The game's bitmap fonts: the text-field size tables, the glyph oversampling, the UTF-8 decoder and the
// glyph lookup, which in zh-CN completes sparse fonts from a fuller game font or the CJK TrueType font.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "data/lang.h"
#include "fixtures/temp_dir.h"
#include "font_world.h"
#include "gpu/resolution.h"
#include "ui/text_filter.h"
#include "ui/ui_font.h"
#include "ui/utf8_codes.h"

namespace vl {
namespace {

TEST(UiFontSizes, TextFieldSizesChooseAFontAndABaseline) {
    struct Case {
        float size;
        int32_t type, pixels, engine;
        bool drawable;
    } cases[] = {
        {10, 8, 10, 5, false}, {14.9f, 1, 14, 1, true}, {16, 1, 16, 1, true},  {18, 5, 18, 5, true},
        {20, 5, 20, 5, true},  {26, 2, 28, 2, true},    {28, 2, 28, 2, true},  {88, 4, 96, 4, true},
        {96, 4, 96, 4, true},  {12, 0, 16, 5, true},    {0, 0, 16, 5, true},   {-20, 0, 16, 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_font_type(c.size), c.type) << c.size;
        EXPECT_EQ(ui_font_pixel_size(c.size), c.pixels) << c.size;
        EXPECT_EQ(ui_font_engine_type(c.type), c.engine) << c.size;
        EXPECT_EQ(ui_font_loaded(c.type), c.drawable) << c.size;
    }
    EXPECT_EQ(ui_font_engine_type(3), 4);
    for (int32_t t : {8, 19, 40, -1}) EXPECT_FALSE(ui_font_loaded(t)) << t;
    for (int32_t t : {1, 7, 9, 18}) EXPECT_TRUE(ui_font_loaded(t)) << t;
}

TEST(UiFontSizes, OversamplingFollowsTheRenderHeightWhenSmooth) {
    struct Case {
        int32_t w, h;
        bool smooth;
        int32_t want;
    } cases[] = {
        {2720, 1536, true, 2}, {1360, 768, true, 1}, {3840, 1080, true, 2},  // wider: from the height
        {2720, 1536, false, 1}, {5440, 3072, true, 4}, {10880, 6144, true, 4}, {1366, 768, true, 1}, {1400, 780, true, 2},
        {0, 0, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui_glyph_oversample_for(c.w, c.h, c.smooth), c.want) << c.w << "x" << c.h << " " << c.smooth;
}

TEST(Utf8Codes, DecodesAndSkipsWhatStartsNoCharacter) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> want;
    } cases[] = {
        {"\xE4\xB8\xAD", {0x4E2D}},
        {"a\xE4", {'a'}},                 // cut off by the end
        {"\xC3\x28", {0xE8}},             // the following byte is not checked
        {"\x80" "b\xF8", {'b'}},          // a stray continuation byte and 0xF8
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {std::string("x\0y", 3), {'x', 0, 'y'}},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_codes(c.bytes), c.want) << c.bytes;
}

// A stand-in for the TrueType glyph source that records what it was asked for.
std::vector<std::tuple<int, uint32_t, int>> g_ttf_calls;
GpuTexture g_ttf_page;
const UiGlyph* fake_ttf(int size, uint32_t code, int oversample) {
    g_ttf_calls.emplace_back(size, code, oversample);
    static UiGlyph g;
    g.width = g.height = 4;
    g.advance = static_cast<float>(size);
    g.texture = &g_ttf_page;
    g.scale = static_cast<float>(oversample);
    return &g;
}

class ChineseGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        test::font_world();
        g_ui_cjk_glyph = fake_ttf;
        g_ttf_calls.clear();
        set_ui_lang(kUiChinese);
    }
    void TearDown() override {
        set_ui_lang(kUiEnglish);
        g_ui_cjk_glyph = nullptr;
        set_ui_text_filter(kUiTextPixels);
        set_render_res(1360, 768, 1);
    }
    bool from_ttf(const UiGlyph* g) const { return g && g->texture == &g_ttf_page; }
};

TEST_F(ChineseGlyphs, SparseFontsBorrowFromTheFullerFontThenTrueType) {
    UiFont* sparse28 = ui_font(6);  // FONT_28X28_ANTQ
    UiFont* full28 = ui_font(2);
    UiFont* sparse20 = ui_font(5);  // no fuller 20-pixel font
    ASSERT_TRUE(sparse28 && full28 && sparse20);
    ASSERT_GE(full28->cjk_count, 6000);

    // An ideograph both 28-pixel fonts have is drawn from the full one, its page resolved there.
    const UiGlyph* zhong = sparse28->glyph(0x4E2D);
    ASSERT_NE(zhong, nullptr);
    EXPECT_NE(zhong, sparse28->own_glyph(0x4E2D));
    EXPECT_EQ(zhong->texture, full28->textures.get(test::FontKitLayout::kPage));
    EXPECT_EQ(sparse28->glyph(0x4E2D), zhong) << "kept";
    // An ideograph no game font has comes from TrueType at the font's size.
    EXPECT_TRUE(from_ttf(sparse28->glyph(0x8BBE)));
    // A sparse font without a fuller one prefers TrueType even to its own ideograph.
    EXPECT_TRUE(from_ttf(sparse20->glyph(0x65E5)));
    // Punctuation: the own glyph first, TrueType only without one.
    ASSERT_NE(sparse28->own_glyph(0x3002), nullptr);
    EXPECT_EQ(sparse28->glyph(0x3002), sparse28->own_glyph(0x3002));
    ASSERT_EQ(sparse20->own_glyph(0x3002), nullptr);
    EXPECT_TRUE(from_ttf(sparse20->glyph(0x3002)));
    EXPECT_TRUE(from_ttf(sparse20->glyph(0xFF01)));
    // A full font keeps its own ideographs; one it lacks goes to TrueType.
    EXPECT_EQ(full28->glyph(0x4E01), full28->own_glyph(0x4E01));
    EXPECT_TRUE(from_ttf(full28->glyph(0x8BBE)));
    const std::vector<std::tuple<int, uint32_t, int>> want = {
        {28, 0x8BBE, 1}, {20, 0x65E5, 1}, {20, 0x3002, 1}, {20, 0xFF01, 1}, {28, 0x8BBE, 1}};
    EXPECT_EQ(g_ttf_calls, want);
}

TEST_F(ChineseGlyphs, TrueTypeForAllAndEachOversamplingHaveTheirOwnEntries) {
    UiFont* full28 = ui_font(2);
    ASSERT_NE(full28, nullptr);
    {
        test::ScopedEnv ttf("VL_CJK_FONT", "ttf");
        EXPECT_TRUE(from_ttf(full28->glyph(0x4E02)));
        EXPECT_EQ(full28->glyph(0x3002), full28->own_glyph(0x3002)) << "punctuation keeps the own glyph";
    }
    set_ui_text_filter(kUiTextSmooth);
    set_render_res(2720, 1536, 1);
    ui_font(5)->glyph(0x8BBE);
    ASSERT_FALSE(g_ttf_calls.empty());
    EXPECT_EQ(std::get<2>(g_ttf_calls.back()), 2);
    EXPECT_EQ(ui_font(5)->lang_glyphs.count(0x8BBE + (2u << 24)), 1u);
}

TEST_F(ChineseGlyphs, OtherLanguagesUseTheFontsOwnGlyphsAndSpaces) {
    set_ui_lang(kUiEnglish);
    UiFont* sparse20 = ui_font(5);
    ASSERT_NE(sparse20, nullptr);
    EXPECT_EQ(sparse20->glyph(0x65E5), sparse20->own_glyph(0x65E5));
    EXPECT_EQ(sparse20->glyph(0x8BBE), nullptr);
    EXPECT_EQ(sparse20->glyph(0xA0), &sparse20->space);
    EXPECT_EQ(sparse20->space.advance, 10);
    EXPECT_EQ(sparse20->glyph(9)->advance, 0);
    EXPECT_TRUE(g_ttf_calls.empty());
}

TEST(UiFontTable, AFailedFontIsRememberedAndTwoIndicesShareNoInstance) {
    test::font_world();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui_font(3), nullptr);  // FONT_96X96 is not in the folder
    EXPECT_EQ(ui_font(4), nullptr);
    EXPECT_EQ(ui_font(3), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "ui: font FONT_96X96 not loaded\nui: font FONT_96X96 not loaded\n");
    EXPECT_NE(ui_font(1), ui_font(5));
}

}  // namespace
}  // namespace vl
