/*
 * Draws key glyphs, prompts, footer hints and hint chips into an Overlay and checks the quads it
 * queued. The fixture sets up the dummy graphics backend, a bitmap font with one letter, and an
 * icon sheet in a temporary folder that VL_PROMPT_DIR names. The input device, the menu settings
 * and the loaded sheets are shared by the process, so SetUp and TearDown both reset them. A glyph
 * is queued as shadow, then picture; its label follows as black letters, then white ones. With the
 * label "AA", quads[1] is therefore the icon and quads[4] the first white letter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/prompt_sheets.h"
#include "fixtures/temp_dir.h"
#include "overlay/prompt_draw.h"
#include "platform/gfx.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

// One bitmap font serving every size: "A" 10 pixels wide on a 64x64 page, advance 10.
struct LabelFont {
    UiFont font;
    GpuTexture page;
    LabelFont() {
        page.width = page.height = 64;
        font.size = 20;
        UiGlyph a;
        a.width = 10, a.height = 10, a.y_offset = 10, a.advance = 10;
        // The glyph points at this object's own page, so a LabelFont must not be copied or moved
        // while in use.
        a.texture = &page;
        font.glyphs['A'] = a;
    }
};
// The font callback receives a size and nothing else, so the running test's font reaches it
// through this pointer. TearDown clears it before the font is destroyed.
LabelFont* g_font = nullptr;
UiFont* label_font(int) { return g_font ? &g_font->font : nullptr; }

class PromptDraw : public ::testing::Test {
protected:
    test::TempDir dir;
    // Declared after dir because it reads the folder's path while it is constructed.
    test::ScopedEnv env{"VL_PROMPT_DIR", dir.path()};
    // Unset for the test, so that a value from the surrounding shell cannot change the drawing.
    test::ScopedEnv outline{"VL_GLYPH_OUTLINE", std::nullopt};
    LabelFont fonts;
    Overlay o;
    int layer = 0;  // its address stands for a menu layer

    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        // Each test has its own folder, so sheets kept from an earlier test must be dropped before
        // this one's is looked up.
        prompt_sheets_reset();
        input_device_reset();
        menu_input_settings() = MenuInputSettings{};
        footer_glyphs_frame_begin();
        g_font = &fonts;
        o.font_source = label_font;
        // keyboard_q and keyboard_escape are on the sheet; keyboard_e is not.
        std::vector<uint8_t> px(128 * 64 * 4, 255);
        ASSERT_TRUE(test::write_prompt_sheet(dir.path(), "keyboard_mouse_sheet_double", 128, 64, px,
                                             {{"keyboard_q", 0, 0, 64, 64}, {"keyboard_escape", 64, 32, 32, 32},
                                              {"keyboard_enter", 0, 0, 64, 64}}));
    }
    void TearDown() override {
        g_font = nullptr;
        footer_forget(&layer);
        // Runs before gfx::shutdown, while the graphics behind the sheets' textures still exist.
        prompt_sheets_reset();
        input_device_reset();
        menu_input_settings() = MenuInputSettings{};
        gfx::shutdown();
    }
    // The quads that draw icons (the sheet's texture), in order.
    std::vector<Overlay::Quad> icon_quads() const {
        // The sheet is 128 wide and the font's page 64, so the texture's width separates icons
        // from letters. A drawn icon gives two entries, shadow first.
        std::vector<Overlay::Quad> out;
        for (const Overlay::Quad& q : o.quads)
            if (q.tex && q.tex->width == 128) out.push_back(q);
        return out;
    }
};

TEST_F(PromptDraw, AGroupIsCentredWithShadowsAndAMissingIconLeavesItsPlace) {
    // What the calls print about the icon that is not on the sheet is captured and thrown away.
    testing::internal::CaptureStderr();
    // The width covers both keys of the pair; a lone icon would be 40 wide. Half of 74.4 is 37.2,
    // so the group centred on 100 starts at 62.8 whether or not its second icon can be drawn.
    EXPECT_FLOAT_EQ(glyph_draw(o, InputDevice::keyboard, MenuAction::shift, 100, 50, 40, 0.5f, true), 74.4f);
    EXPECT_TRUE(o.quads.empty()) << "measuring draws nothing";
    EXPECT_FLOAT_EQ(glyph_draw(o, InputDevice::keyboard, MenuAction::shift, 100, 50, 40, 0.5f, false), 74.4f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(o.quads.size(), 2u) << "keyboard_e is not on the sheet: only keyboard_q is drawn";
    const Overlay::Quad& shadow = o.quads[0];
    const Overlay::Quad& icon = o.quads[1];
    EXPECT_FLOAT_EQ(icon.x0, 100 - 37.2f);
    EXPECT_FLOAT_EQ(icon.y0, 30);
    EXPECT_FLOAT_EQ(icon.x1, 100 - 37.2f + 40);
    EXPECT_FLOAT_EQ(icon.y1, 70);
    EXPECT_FLOAT_EQ(shadow.x0, icon.x0 + 1.5f);
    EXPECT_FLOAT_EQ(shadow.y0, icon.y0 + 2);
    EXPECT_FLOAT_EQ(shadow.color.r, 0);
    // The shadow has 0.45 of the glyph's opacity: 0.5 x 0.45 = 0.225.
    EXPECT_FLOAT_EQ(shadow.color.a, 0.5f * 0.45f);
    EXPECT_FLOAT_EQ(icon.color.r, 1);
    EXPECT_FLOAT_EQ(icon.color.a, 0.5f);
    // keyboard_q is the sheet's left half: the picture's top rows at the quad's top.
    EXPECT_FLOAT_EQ(icon.tu0, 0);
    EXPECT_FLOAT_EQ(icon.tu1, 0.5f);
    EXPECT_FLOAT_EQ(icon.tv0, 0);
    EXPECT_FLOAT_EQ(icon.tv1, 1);

    o.quads.clear();
    // The menu key's icon lies at 64, 32 on the 128 x 64 sheet, so its texture coordinates start
    // at 64 / 128 and 32 / 64, both 0.5.
    glyph_draw(o, InputDevice::keyboard, MenuAction::menu, 0, 0, 20, 1, false);
    ASSERT_EQ(o.quads.size(), 2u);
    EXPECT_FLOAT_EQ(o.quads[1].tu0, 0.5f);
    EXPECT_FLOAT_EQ(o.quads[1].tv0, 0.5f) << "an icon in the lower half starts half way down";
    EXPECT_FLOAT_EQ(o.quads[1].tv1, 1);
}

TEST_F(PromptDraw, AGlyphPromptIsTheGlyphThenItsLabel) {
    input_device_key();
    const float w = glyph_prompt(o, MenuAction::confirm, "AA", 10, 100, 40, 1, true);
    EXPECT_TRUE(o.quads.empty());
    // The label's width is measured with the same overlay and font, so the expected total does not
    // depend on how text is scaled.
    const float label = o.text_width("AA", 28);
    ASSERT_GT(label, 0);
    // The gap after the glyph is 0.15 of its size: 6 at size 40, and 4.5 at size 30 below.
    EXPECT_FLOAT_EQ(w, 40 + 6 + label);
    EXPECT_FLOAT_EQ(glyph_prompt(o, MenuAction::confirm, "AA", 10, 100, 40, 0.5f, false), w);
    ASSERT_EQ(o.quads.size(), 6u) << "shadow and icon, then two label letters black and white";
    // Unlike glyph_draw, which centres on x, a prompt starts at x.
    EXPECT_FLOAT_EQ(o.quads[1].x0, 10);
    EXPECT_FLOAT_EQ(o.quads[2].color.a, 0.5f * 0.6f);
    EXPECT_FLOAT_EQ(o.quads[4].x0, o.quads[2].x0 - 1) << "the white label over its shadow";
    EXPECT_FLOAT_EQ(o.quads[4].color.a, 0.5f);
    EXPECT_GE(o.quads[4].x0, 10 + 46);
    EXPECT_FLOAT_EQ(glyph_prompt(o, MenuAction::confirm, "AA", 0, 0, 30, 1, true), 30 + 4.5f + o.text_width("AA", 20))
        << "a smaller glyph takes the smaller label";
}

TEST_F(PromptDraw, FooterGlyphsReplaceTheRecordedKeyIconsAndTheWheelShowsNone) {
    input_device_key();
    ASSERT_TRUE(footer_glyphs_prepare(&layer));
    // The slot is 40 high with its centre at 125, 710. The glyph is 0.7 x 40 = 28 in size, so it
    // starts at x = 111, and it sits 0.05 x 28 = 1.4 below the centre.
    const FooterBox icon{100, 690, 150, 730};
    // Opacity is given in 256ths here: 256 is the "alpha 1.000" of the report.
    footer_glyphs_item(&layer, "cmn_footer_key_icon01", &icon, 256);
    footer_glyphs_draw(o, &layer);
    const std::vector<Overlay::Quad> quads = icon_quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].x0, 125 - 14) << "centred on the slot at 0.7 of its height";
    EXPECT_FLOAT_EQ(quads[1].y0, 710 + 0.05f * 28 - 14);
    EXPECT_NE(footer_glyphs_report().find("slot icon 1 alpha 1.000 box 100.0 690.0 150.0 730.0 device keyboard "
                                          "glyph 1 label -1"),
              std::string::npos)
        << footer_glyphs_report();

    o.quads.clear();
    footer_glyphs_frame_begin();
    // The wheel has no glyphs to show, so the same layer now draws nothing and the report says the
    // footer is off.
    input_device_set(InputDevice::wheel);
    footer_glyphs_draw(o, &layer);
    EXPECT_TRUE(o.quads.empty());
    EXPECT_EQ(footer_glyphs_report(), "footer off\n");
    menu_hint_chip(o, 1300, 60, MenuAction::confirm, "AA");
    EXPECT_TRUE(o.quads.empty()) << "no chips for the wheel";
}

TEST_F(PromptDraw, AnExtraFooterHintIsDrawnAtItsSlotWithItsLabel) {
    input_device_key();
    footer_extra_draw(o, &layer, 1, MenuAction::confirm, "AA", 1);
    const std::vector<Overlay::Quad> quads = icon_quads();
    ASSERT_EQ(quads.size(), 2u);
    // Slots lie 256.5 apart from x = 168, and the icon's centre is 43 into its slot: 467.5 for
    // slot 1. With size 50 it starts 25 to the left of that.
    const float x = 168 + 256.5f + 43;
    EXPECT_FLOAT_EQ(quads[1].x0, x - 25) << "without a recorded footer: the arcade slot, size 50";
    ASSERT_EQ(o.quads.size(), 6u);
    EXPECT_FLOAT_EQ(o.quads[4].color.a, 1);
    EXPECT_GE(o.quads[4].x0, x + 63);
    MenuAction a;
    // Drawing a hint also makes its place clickable: a point on the slot's left edge gives back
    // the hint's action.
    ASSERT_TRUE(footer_hit(x - 43, 709, a));
    EXPECT_EQ(a, MenuAction::confirm);

    o.quads.clear();
    // Slot 4 would start at 168 + 4 x 256.5 = 1194.
    footer_extra_draw(o, &layer, 4, MenuAction::confirm, "AA", 1);
    EXPECT_TRUE(o.quads.empty()) << "beyond the footer's right end";
}

TEST_F(PromptDraw, HintChipAndFooterHintGeometry) {
    input_device_key();
    const float label = o.text_width("AA", 20);
    menu_hint_chip(o, 1300, 60, MenuAction::confirm, "AA");
    // The chip is as wide as its icon (40), its label and 30 of spacing. Its x is the right edge,
    // so it grows to the left with a longer label.
    const float w = 40 + label + 30;
    float left = 1e9f, right = -1e9f;
    bool orange = false;
    for (const Overlay::Quad& q : o.quads) {
        // Icons and letters have textures; skipping them leaves the plate and the line.
        if (q.tex) continue;
        if (q.is_quad)
            for (float x : q.qx) left = std::min(left, x), right = std::max(right, x);
        if (q.color.r == 1 && q.color.g == 0.5f && q.y0 == 79) {
            orange = true;
            EXPECT_FLOAT_EQ(q.x0, 1300 - w + 8);
            EXPECT_FLOAT_EQ(q.x1, 1292);
        }
    }
    EXPECT_TRUE(orange) << "the orange line under the chip";
    EXPECT_NEAR(left, 1300 - w, 1.5f) << "the rounded plate (with its soft edge)";
    EXPECT_NEAR(right, 1300, 1.5f);
    const std::vector<Overlay::Quad> icons = icon_quads();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_FLOAT_EQ(icons[1].x0, 1300 - w + 8);
    // The 40 high icon is centred on the chip's y of 60.
    EXPECT_FLOAT_EQ(icons[1].y0, 40);

    o.quads.clear();
    menu_hint_slot(o, 2, MenuAction::confirm, "AA", 1);
    // Slot 2 starts at 168 + 2 x 256.5 = 681. This icon is 47.5 in size, half of it 23.75, a
    // little smaller than the 50 of footer_extra_draw.
    const float x = 168 + 513;
    ASSERT_EQ(o.quads.size(), 6u);
    EXPECT_FLOAT_EQ(o.quads[1].x0, x + 43 - 23.75f);
    EXPECT_FLOAT_EQ(o.quads[1].y0, 709 - 23.75f);
    EXPECT_GE(o.quads[4].x0, x + 106) << "the label from x + 106 (the glyph ends before it)";
    EXPECT_LT(o.quads[4].x0, x + 106 + 2);
}

}  // namespace
}  // namespace vl
