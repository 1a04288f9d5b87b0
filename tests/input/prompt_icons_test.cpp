/*
 * Checks the path from a menu action to the picture of its button: action and device give icon
 * names, a sheet's atlas text gives each name a rectangle, and the sheet's picture becomes a
 * texture with mipmaps. The PromptSheets tests write small sheets into a temporary folder, point
 * VL_PROMPT_DIR at it and look at the returned coordinates and at the log on stderr. Loaded sheets
 * and names already reported are remembered between calls, so the fixture resets them around each
 * test. The remaining tests call the parser, the mipmap builder and the name tables directly,
 * without files or graphics.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/prompt_sheets.h"
#include "fixtures/temp_dir.h"
#include "input/prompt_icons.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::SheetIcon;

// A 64x32 keyboard sheet: its left half opaque red, its right half transparent.
std::vector<uint8_t> two_tone(int w, int h) {
    // The buffer starts as transparent black, so the loop only has to set red and alpha in the
    // left half.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            px[(size_t(y) * w + x) * 4] = 255;
            px[(size_t(y) * w + x) * 4 + 3] = 255;
        }
    return px;
}

// The order of the members matters: env reads dir.path() while it is being built, so dir must be
// declared before it. The outline variable is given no value, so a setting in the developer's
// shell does not change which icons are looked up.
class PromptSheets : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv env{"VL_PROMPT_DIR", dir.path()};
    test::ScopedEnv outline{"VL_GLYPH_OUTLINE", std::nullopt};

    void SetUp() override {
        // The dummy backend lets textures be created and queried without drawing anything.
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        prompt_sheets_reset();
    }
    void TearDown() override {
        // The loaded sheets hold gfx images, so they are dropped while gfx is still running.
        prompt_sheets_reset();
        gfx::shutdown();
    }
    void keyboard_sheet(const std::vector<SheetIcon>& icons) {
        // A failed ASSERT in a helper returns from the helper only; the test that called it goes
        // on, and is reported as failed.
        ASSERT_TRUE(test::write_prompt_sheet(dir.path(), "keyboard_mouse_sheet_double", 64, 32, two_tone(64, 32),
                                             icons));
    }
};

TEST_F(PromptSheets, AnIconsUvsAreMeasuredFromTheBottomOfThePicture) {
    keyboard_sheet({{"keyboard_enter", 16, 8, 32, 16}});
    testing::internal::CaptureStderr();
    PromptIcon icon;
    ASSERT_TRUE(prompt_icon(PromptSet::keyboard_mouse, "keyboard_enter", icon));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vorlyn: input prompts: keyboard_mouse_sheet_double (64x32, 1 icons)"), std::string::npos)
        << log;
    ASSERT_NE(icon.texture, nullptr);
    EXPECT_EQ(icon.texture->width, 64);
    // The icon spans x 16 to 48 of 64, which gives 0.25 and 0.75. Its top edge lies at y = 8, so
    // v_max is (32 - 8) / 32 = 0.75.
    EXPECT_FLOAT_EQ(icon.u_min, 0.25f);
    EXPECT_FLOAT_EQ(icon.u_max, 0.75f);
    EXPECT_FLOAT_EQ(icon.v_min, 0.25f);  // (32 - 8 - 16) / 32
    EXPECT_FLOAT_EQ(icon.v_max, 0.75f);
    EXPECT_FLOAT_EQ(icon.width, 32);
    EXPECT_FLOAT_EQ(icon.height, 16);
    const gfx::ImageInfo info = gfx::query_image_info(icon.texture->image);
    // The levels are 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(info.num_mipmaps, 7) << "64x32 down to 1x1";
    EXPECT_EQ(gfx::query_image_state(icon.texture->image), gfx::State::valid);
}

// glyph_ready() returns the number of icons in the group when the sheet has them all, and 0 as
// soon as one is missing, so a prompt is not drawn in part.
TEST_F(PromptSheets, AMissingIconIsReportedOnceAndTheGroupIsNotReady) {
    keyboard_sheet({{"keyboard_arrow_left", 0, 0, 32, 32}, {"keyboard_arrow_right", 32, 0, 32, 32},
                    {"keyboard_enter", 0, 0, 32, 32}});
    EXPECT_EQ(glyph_ready(InputDevice::keyboard, MenuAction::horizontal), 2);
    EXPECT_EQ(glyph_ready(InputDevice::wheel, MenuAction::confirm), 1) << "the wheel shows the keyboard's";
    // The calls above have already loaded the sheet, so its loading line is not captured. The log
    // can therefore be compared as a whole: two requests for the up arrow leave one line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(glyph_ready(InputDevice::keyboard, MenuAction::vertical), 0);
    PromptIcon icon;
    EXPECT_FALSE(prompt_icon(PromptSet::keyboard_mouse, "keyboard_arrow_up", icon));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: input prompts: no icon keyboard_arrow_up\n");
}

TEST_F(PromptSheets, WithTheOutlineSwitchTheOutlineIconIsTriedFirst) {
    // Hides nothing but the environment value set by the fixture, and only until this test ends;
    // it is set before the first icon is looked up.
    test::ScopedEnv on{"VL_GLYPH_OUTLINE", "1"};
    keyboard_sheet({{"keyboard_enter", 0, 0, 32, 32}, {"keyboard_escape", 0, 0, 32, 32},
                    {"keyboard_escape_outline", 32, 0, 32, 32}});
    PromptIcon icon;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(glyph_icon(PromptSet::keyboard_mouse, "keyboard_escape", icon));
    // The outline icon starts at x = 32 of 64, so u_min is 0.5; the plain one would give 0.
    EXPECT_FLOAT_EQ(icon.u_min, 0.5f) << "the outline icon";
    ASSERT_TRUE(glyph_icon(PromptSet::keyboard_mouse, "keyboard_enter", icon));
    // The same request again, to show below that the missing outline icon is logged once.
    ASSERT_TRUE(glyph_icon(PromptSet::keyboard_mouse, "keyboard_enter", icon));
    EXPECT_FLOAT_EQ(icon.u_min, 0) << "drawn plain without an outline icon";
    // Falling back to the plain icon still counts as ready.
    EXPECT_EQ(glyph_ready(InputDevice::keyboard, MenuAction::confirm), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "vorlyn: input prompts: no icon keyboard_enter_outline\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and the last match are at the same place, so the line occurs exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "once per name";
    // The line break in the search text keeps the expected "keyboard_enter_outline" line from
    // matching.
    EXPECT_EQ(log.find("no icon keyboard_enter\n"), std::string::npos);
}

// A failed load is remembered for the whole set: two icons and a group are asked for, but the
// missing file is named once.
TEST_F(PromptSheets, ASheetThatDoesNotLoadIsTriedOnceAndLeavesItsPromptsBlank) {
    PromptIcon icon;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(prompt_icon(PromptSet::xbox, "xbox_button_color_a", icon));
    EXPECT_FALSE(prompt_icon(PromptSet::xbox, "xbox_button_color_b", icon));
    EXPECT_EQ(glyph_ready(InputDevice::xbox, MenuAction::confirm), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: input prompts: no " + dir.path() +
                       "/xbox-series_sheet_double.xml (the keys are not shown)\n");

    // The second half uses another set, since the failure of the first is already remembered. Its
    // atlas is readable and names the icon, so it is the picture that makes the load fail.
    test::write_text(dir.file("playstation-series_sheet_double.xml"),
                     test::prompt_atlas_text({{"playstation_button_color_cross", 0, 0, 8, 8}}));
    test::write_text(dir.file("playstation-series_sheet_double.png"), "not a picture");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(prompt_icon(PromptSet::playstation, "playstation_button_color_cross", icon));
    EXPECT_FALSE(prompt_icon(PromptSet::playstation, "playstation_button_color_cross", icon));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: input prompts: could not read " + dir.path() + "/playstation-series_sheet_double.png\n");
}

TEST_F(PromptSheets, TheShippedSheetsHoldEveryIconTheMenusAsk) {
    // The sheets of assets/input_prompts, drawn as the program that makes them draws them.
    ASSERT_TRUE(test::write_prompt_sheets(dir.path()));
    const InputDevice devices[] = {InputDevice::keyboard, InputDevice::mouse, InputDevice::xbox,
                                   InputDevice::playstation, InputDevice::nintendo};
    testing::internal::CaptureStderr();
    for (const InputDevice d : devices)
        for (int a = 0; a <= 13; ++a) {
            const auto action = static_cast<MenuAction>(a);
            EXPECT_EQ(glyph_ready(d, action), static_cast<int>(glyph_names(d, action).size()))
                << input_device_name(d) << " " << a;
        }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("no icon"), std::string::npos) << log;
}

// Of the six elements, two have no usable name and two share "a", which leaves "a", "b" and "cut".
// The second "a" replaces the first, so x is 10 and not 1.
TEST(PromptAtlas, ElementsByNameWithTheLaterOfTwoAlikeAndNoNameIgnored) {
    const auto icons = prompt_atlas_parse(
        "<TextureAtlas imagePath=\"x.png\">\n"
        "<SubTexture name=\"a\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>\n"
        "<SubTexture name=\"\" x=\"9\" y=\"9\" width=\"9\" height=\"9\"/>\n"
        "<SubTexture x=\"9\" y=\"9\" width=\"9\" height=\"9\"/>\n"
        "<SubTexture name=\"b\" height=\"7.5px\" x=\"-2\"/>\n"
        "<SubTexture name=\"a\" x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>\n"
        "<SubTexture name=\"cut");
    ASSERT_EQ(icons.size(), 3u);
    const PromptRect& a = icons.at("a");
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.height, 40);
    const PromptRect& b = icons.at("b");
    EXPECT_EQ(b.x, -2);
    EXPECT_EQ(b.y, 0) << "a missing number reads 0";
    EXPECT_EQ(b.height, 7.5f) << "read as atof does";
    EXPECT_TRUE(icons.count("cut")) << "an element cut off by the end of the text still names an icon";
}

TEST(PromptMips, TexelsAreAlphaWeightedMeansOfTheirBlocks) {
    // 3x5; the first block mixes opaque, clear and part-clear texels, the second is clear, the last column
    // and row are reached only by clamping.
    std::vector<uint8_t> px(3 * 5 * 4, 0);
    // Writes one RGBA texel of the picture, which is 3 wide, so (1, 1) starts at byte (1 * 3 + 1)
    // * 4 = 16.
    const auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = &px[(size_t(y) * 3 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(0, 0, 255, 0, 0, 255);
    set(1, 0, 0, 255, 0, 0);  // clear: lends no colour
    set(0, 1, 0, 0, 255, 51);
    set(1, 1, 100, 100, 100, 102);
    set(2, 0, 9, 9, 9, 255);  // never reached: level 1 is one texel wide
    // Sides are halved rounding down, but not below 1: 3x5, then 1x2, then 1x1.
    const std::vector<PromptLevel> levels = prompt_mips(3, 5, px.data());
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].width, 1);
    EXPECT_EQ(levels[1].height, 2);
    // The alphas 255, 0, 51 and 102 add up to 408, a mean of 102. Red is (255 * 255 + 100 * 102) /
    // 408 = 184.4, green 100 * 102 / 408 = 25 and blue (255 * 51 + 100 * 102) / 408 = 56.9, each
    // rounded to the nearest. The second block has no alpha at all and must give zeros rather than
    // divide by 0.
    EXPECT_EQ(std::vector<uint8_t>(levels[1].rgba.begin(), levels[1].rgba.end()),
              (std::vector<uint8_t>{184, 25, 57, 102, 0, 0, 0, 0}));
    EXPECT_EQ(levels[2].width, 1);
    EXPECT_EQ(levels[2].height, 1);
    // With one column, each of the two texels is counted twice: alpha is (102 + 102 + 0 + 0) / 4 =
    // 51. The clear texel has no weight, so the colour stays the same.
    EXPECT_EQ(levels[2].rgba, (std::vector<uint8_t>{184, 25, 57, 51})) << "the clamped block repeats its texels";
}

// The longer side sets the length: 8x2 goes through 8, 4, 2 and 1, which is 4 levels. The chain
// ends at 12 levels, so 4096x2, which would need 13 to reach 1x1, stops at a width of 2.
TEST(PromptMips, ChainLengths) {
    const struct {
        int w, h;
        size_t levels;
    } cases[] = {{1, 1, 1}, {2, 1, 2}, {64, 32, 7}, {8, 2, 4}, {4096, 2, 12}, {3000, 1, 12}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * 4, 255);
        const std::vector<PromptLevel> levels = prompt_mips(c.w, c.h, px.data());
        EXPECT_EQ(levels.size(), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(levels.back().rgba.size(), size_t(levels.back().width) * size_t(levels.back().height) * 4);
    }
}

// Nintendo pads confirm with B and go back with A. The wheel shows keyboard keys for shifting, and
// the pads have no icon for typing. A value outside the enum gives an empty list.
TEST(GlyphNames, EachFamilyShowsItsOwnIconsForAnAction) {
    const struct {
        InputDevice device;
        MenuAction action;
        std::vector<std::string> names;
    } cases[] = {
        {InputDevice::nintendo, MenuAction::confirm, {"switch_button_b"}},
        {InputDevice::nintendo, MenuAction::back, {"switch_button_a"}},
        {InputDevice::xbox, MenuAction::type, {}},
        {InputDevice::playstation, MenuAction::type, {}},
        {InputDevice::mouse, MenuAction::type, {"keyboard_any"}},
        {InputDevice::keyboard, MenuAction::erase, {"keyboard_backspace"}},
        {InputDevice::mouse, MenuAction::erase, {"mouse_right"}},
        {InputDevice::wheel, MenuAction::shift, {"keyboard_q", "keyboard_e"}},
        {InputDevice::playstation, MenuAction::shift, {"playstation_trigger_l1", "playstation_trigger_r1"}},
        {InputDevice::playstation, MenuAction::menu, {"playstation5_button_options"}},
        {InputDevice::xbox, static_cast<MenuAction>(14), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyph_names(c.device, c.action), c.names)
            << input_device_name(c.device) << " " << static_cast<int>(c.action);
    // One icon at size 40 is 40 wide, but a pair is 74.4 and not 80: the second icon starts 34.4
    // after the first, 0.86 of the size. An empty group takes no room.
    EXPECT_FLOAT_EQ(glyph_group_width(InputDevice::keyboard, MenuAction::shift, 40), 74.4f);
    EXPECT_FLOAT_EQ(glyph_group_width(InputDevice::xbox, MenuAction::shift, 40), 74.4f);
    EXPECT_FLOAT_EQ(glyph_group_width(InputDevice::xbox, MenuAction::confirm, 40), 40);
    EXPECT_FLOAT_EQ(glyph_group_width(InputDevice::xbox, MenuAction::type, 40), 0);
}

}  // namespace
}  // namespace vl
