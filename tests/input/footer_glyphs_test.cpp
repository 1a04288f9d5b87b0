/*
 * Feeds a footer's items by name to the glyph code and checks which stay drawn, which glyph
 * replaces an icon, where it can be clicked and what the report says. A layer is known by its
 * address, under which footer_glyphs_item records icon boxes and label numbers once
 * footer_glyphs_prepare has agreed. footer_glyphs_place then turns that record into glyphs and
 * click targets. Device, settings and records outlive a test, so the fixture resets them on both
 * sides.
 */
#include <gtest/gtest.h>

#include "input/footer_glyphs.h"

namespace vl {
namespace {

class FooterGlyphs : public ::testing::Test {
protected:
    int layer = 0;  // its address stands for a menu layer

    void SetUp() override {
        input_device_reset();
        menu_input_settings() = MenuInputSettings{};
        input_device_set(InputDevice::playstation);
        footer_glyphs_frame_begin();
    }
    void TearDown() override {
        // The record is keyed by the address of a fixture member, and a later fixture may be built
        // at the same address, so it is dropped here.
        footer_forget(&layer);
        input_device_reset();
        menu_input_settings() = MenuInputSettings{};
    }

    // True means the arcade item is still drawn, false that it is hidden. Alpha is on a scale of
    // 256, so 102.4 is 0.4.
    bool item(const std::string& name, FooterBox box, float alpha = 256) {
        return footer_glyphs_item(&layer, name, &box, alpha);
    }

    // The arcade footer of a screen: icon 1 labelled 9, icon 2 labelled 20 (two items make its box), an icon
    // with no glyph, and a half-faded icon 4.
    void arcade_footer() {
        // A fatal assertion returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(footer_glyphs_prepare(&layer));
        EXPECT_FALSE(item("cmn_footer_key_icon01", {100, 690, 150, 730}));
        EXPECT_FALSE(item("cmn_footer_key_txt09_00_bg", {170, 690, 260, 730})) << "the arcade label's plate";
        EXPECT_TRUE(item("cmn_footer_key_txt09_01_tx", {170, 690, 260, 730})) << "the label itself stays";
        // The two boxes join to 360..410 by 688..730. The higher alpha of the two counts, so the
        // report shows 1.000.
        EXPECT_FALSE(item("cmn_footer_key_icon02", {360, 690, 400, 730}));
        EXPECT_FALSE(item("cmn_footer_key_icon02", {380, 688, 410, 728}, 100));
        EXPECT_TRUE(item("cmn_footer_key_txt20_01_tx", {420, 690, 480, 730}));
        EXPECT_FALSE(item("cmn_footer_key_icon07", {640, 690, 680, 730}));
        EXPECT_FALSE(item("cmn_footer_key_icon04", {880, 690, 920, 730}, 102.4f));
        EXPECT_TRUE(item("cmn_footer_key_txt1", {0, 0, 1, 1})) << "too short to be a label";
        EXPECT_TRUE(item("cmn_bg", {0, 0, 1, 1}));
        EXPECT_TRUE(footer_glyphs_item(&layer, "", nullptr, 256));
    }
};

TEST_F(FooterGlyphs, KeyIconsBecomeTheDevicesGlyphsForTheirLabelledActions) {
    arcade_footer();
    const auto width = [](MenuAction a, float size) { return a == MenuAction::erase ? 2 * size : size; };
    // The glyph number is the action's own value, so 1, 11 and 4 in the report are vertical, erase
    // and view.
    const auto ready = [](InputDevice d, MenuAction a) { return d == InputDevice::playstation ? int(a) : -1; };
    const std::vector<FooterGlyph> glyphs = footer_glyphs_place(&layer, width, ready);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].action, MenuAction::vertical) << "label 9 lists up and down";
    EXPECT_FLOAT_EQ(glyphs[0].x, 125);
    EXPECT_FLOAT_EQ(glyphs[0].size, 28);
    EXPECT_FLOAT_EQ(glyphs[0].y, 710 + 0.05f * 28);
    EXPECT_EQ(glyphs[1].action, MenuAction::erase);
    // The joined box is 50 wide: 0.92 * 50 = 46, and a glyph twice as wide as its size gets 23.
    EXPECT_FLOAT_EQ(glyphs[1].size, 0.92f * 50 / 2) << "shrunk to fit its box";
    EXPECT_EQ(glyphs[2].action, MenuAction::view);
    EXPECT_FLOAT_EQ(glyphs[2].alpha, 0.4f);
    EXPECT_EQ(footer_glyphs_report(),
              "slot icon 1 alpha 1.000 box 100.0 690.0 150.0 730.0 device playstation glyph 1 label 9\n"
              "slot icon 2 alpha 1.000 box 360.0 688.0 410.0 730.0 device playstation glyph 11 label 20\n"
              "slot icon 4 alpha 0.400 box 880.0 690.0 920.0 730.0 device playstation glyph 4 label -1\n");

    MenuAction a;
    // The left and top edges belong to the target, while the bottom edge at y = 730 is outside.
    ASSERT_TRUE(footer_hit(100, 690, a));
    EXPECT_EQ(a, MenuAction::vertical);
    ASSERT_TRUE(footer_hit(600, 700, a)) << "the click target reaches over the label";
    EXPECT_EQ(a, MenuAction::erase);
    EXPECT_FALSE(footer_hit(900, 700, a)) << "a slot at 0.4 is drawn but not clickable";
    EXPECT_FALSE(footer_hit(100, 730, a));

    float alpha = 0;
    // Four, one more than the glyphs placed: the arcade footer held icons 1, 2, 7 and 4. The alpha
    // is 1 although icon 4 stands at 0.4.
    EXPECT_EQ(footer_shown(&layer, alpha), 4);
    EXPECT_FLOAT_EQ(alpha, 1);
    footer_glyphs_frame_begin();
    EXPECT_FALSE(footer_hit(100, 690, a)) << "targets last one picture";
}

TEST_F(FooterGlyphs, OffForTheWheelAndWithoutHints) {
    input_device_set(InputDevice::wheel);
    EXPECT_FALSE(footer_glyphs_prepare(&layer));
    // Null callbacks do here because nothing is placed, so there is no glyph to measure.
    EXPECT_TRUE(footer_glyphs_place(&layer, nullptr, nullptr).empty());
    EXPECT_EQ(footer_glyphs_report(), "footer off\n");
    input_device_set(InputDevice::xbox);
    EXPECT_TRUE(footer_glyphs_on());
    menu_input_settings().hints = false;
    EXPECT_FALSE(footer_glyphs_on());
    menu_input_settings().hints = true;
    menu_input_settings().run = false;
    EXPECT_FALSE(footer_glyphs_on());
}

TEST_F(FooterGlyphs, SlotPlacesFollowTheRecordedFooterElseTheArcadeOnes) {
    float x, y, size;
    // False says that no footer is recorded, yet the place is filled in. Slots are 256.5 apart, so
    // slot 2 lies 513 right of slot 0.
    EXPECT_FALSE(footer_slot_icon(&layer, 2, x, y, size));
    EXPECT_FLOAT_EQ(x, 168 + 513 + 43);
    EXPECT_FLOAT_EQ(y, 709);
    EXPECT_FLOAT_EQ(size, 50);

    arcade_footer();
    ASSERT_TRUE(footer_slot_icon(&layer, 3, x, y, size));
    EXPECT_FLOAT_EQ(x, 125 + 3 * 256.5f) << "the first recorded slot stands for slot 0";
    EXPECT_FLOAT_EQ(y, 710);
    EXPECT_FLOAT_EQ(size, 28);

    FooterGlyph g;
    const auto wide = [](MenuAction, float size) { return 2.5f * size; };
    ASSERT_TRUE(footer_extra_place(&layer, 3, MenuAction::reset, 1, wide, g));
    // At size 28 the glyph would be 70 wide; halved to 14 it is 35.
    EXPECT_FLOAT_EQ(g.size, 28 * 0.5f);
    EXPECT_FLOAT_EQ(g.label_x, x + 63);
    MenuAction a;
    ASSERT_TRUE(footer_hit(x - 43, y, a));
    EXPECT_EQ(a, MenuAction::reset);
    EXPECT_FALSE(footer_extra_place(&layer, 5, MenuAction::reset, 1, wide, g)) << "beyond the footer";
    EXPECT_FALSE(footer_extra_place(&layer, 1, MenuAction::reset, 0.004f, wide, g));

    footer_forget(&layer);
    EXPECT_FALSE(footer_slot_icon(&layer, 0, x, y, size));
    // Starts at 1 so that the 0 written for a forgotten layer shows.
    float alpha = 1;
    EXPECT_EQ(footer_shown(&layer, alpha), 0);
    EXPECT_EQ(alpha, 0);
}

TEST(FooterAction, IconsAndLabels) {
    const struct {
        int icon, label;
        bool ok;
        MenuAction action;
    } cases[] = {{0, -1, true, MenuAction::horizontal}, {1, 3, true, MenuAction::confirm},
                 {2, -1, true, MenuAction::back},       {2, 15, true, MenuAction::erase},
                 {1, 20, true, MenuAction::confirm},    {3, 0, true, MenuAction::vertical},
                 {5, 9, true, MenuAction::vertical},    {5, 2, true, MenuAction::intrude},
                 {6, 9, false, MenuAction::menu},       {-1, 9, false, MenuAction::menu}};
    for (const auto& c : cases) {
        // No accepted case expects menu, so an action left unset would show. A label can override
        // the icon: 2 is back by itself but erase with label 15.
        MenuAction a = MenuAction::menu;
        EXPECT_EQ(footer_action(c.icon, c.label, a), c.ok) << c.icon << " " << c.label;
        EXPECT_EQ(a, c.action) << c.icon << " " << c.label;
    }
}

}  // namespace
}  // namespace vl
