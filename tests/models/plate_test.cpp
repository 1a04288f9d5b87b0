// Number plates on a dummy GPU: the digit slots of a number, the plate colour of a model, and loading the
// plate pictures of a car from the game's car data, with the failures each missing picture gives.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/nut_writer.h"
#include "fixtures/xmd_writer.h"
#include "models/plate.h"
#include "models/sticker_font.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Digits go in from the lowest: 45 fills slots 0 and 1 with 5 and 4. Unused places up to slot 3
// take 10, and the last slot takes 11 when the number has fewer than four digits, or -1, meaning
// empty, when it has four. Number 0 leaves all five empty.
TEST(PlateDigits, FillTheFiveSlotsByTheNumbersSize) {
    struct Case {
        int number;
        std::array<int, 5> slots;
    } cases[] = {
        {0, {-1, -1, -1, -1, -1}},  {7, {7, 10, 10, 10, 11}},   {45, {5, 4, 10, 10, 11}},
        {500, {0, 0, 5, 10, 11}},   {1005, {5, 0, 0, 1, -1}},   {9999, {9, 9, 9, 9, -1}},
    };
    for (const Case& c : cases) {
        int out[5];
        plate_digit_slots(c.number, out);
        EXPECT_EQ((std::array<int, 5>{out[0], out[1], out[2], out[3], out[4]}), c.slots) << c.number;
    }
    // The slot values index this table, so the fillers 10 and 11 select the pictures named 11 and
    // 22, which SetUp writes.
    EXPECT_STREQ(kNumberName[10], "11");
    EXPECT_STREQ(kNumberName[11], "22");
}

// The comparison is case-sensitive, and a model that is not listed gets the normal colour.
TEST(PlateColour, GreenAndYellowModelsByExactName) {
    EXPECT_STREQ(plate_colour("PLC_R172P"), "green");
    EXPECT_STREQ(plate_colour("PLC_JW5"), "yellow");
    EXPECT_STREQ(plate_colour("PLC_jw5"), "normal");
    EXPECT_STREQ(plate_colour("PLC_TEST1"), "normal");
}

// The texture count is what matters to the tests: a file with a single texture makes a loader that
// needs a second one fail.
test::Bytes nut(int textures) {
    test::NutSpec s;
    for (int i = 0; i < textures; ++i) s.textures.push_back(test::nut_texture(uint32_t(i + 1), test::kNutRgba, 4, 4));
    return test::make_nut(s);
}

class PlateLoad : public ::testing::Test {
protected:
    // Only the files the passing cases need are written. Number 7 needs the pictures 07, 11 and
    // 22, and number 8 is left out so that its load fails. The car's texture file carries id 9,
    // the entry the plate is read from.
    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        Plate::init_pipelines();
        body = tree.write("car_data/playerCar/PLC_TEST1/PLC_TEST1.tex", test::make_xmd({{nut(1), 3}, {nut(2), 9, true}}));
        tree.write("blend/blend_system.nut", nut(1));
        tree.write("numberPlate/place/place_normal_Tokyo.nut", nut(2));
        tree.write("numberPlate/place_us/place_normal_ARG.nut", nut(2));
        tree.write("numberPlate/flame/flame_logo_c3.nut", nut(2));
        tree.write("numberPlate/flame/flame_none_c1.nut", nut(2));
        for (const char* d : {"07", "11", "22"}) tree.write(std::string("numberPlate/number/number_normal_") + d + ".nut", nut(1));
    }
    test::DummyGpu gpu;
    test::FakeGame game;
    // The tree is built from game, so it has to be declared after it: members are initialised in
    // declaration order.
    test::CarTree tree{game};
    std::string body;
};

TEST_F(PlateLoad, LoadsEveryPictureAndComposites) {
    PlateConfig cfg;
    // The colour number in the text counts from 0 while the file names count from 1, so colour 2
    // reads flame_logo_c3.nut.
    ASSERT_TRUE(parse_plate("Tokyo,7,logo,2", cfg));
    Plate p;
    ASSERT_TRUE(p.load("PLC_TEST1", body, cfg));
    EXPECT_TRUE(p.loaded);
    EXPECT_FALSE(p.base_spec.empty());
    EXPECT_FALSE(p.digits[4].empty());
    EXPECT_TRUE(p.illumination.empty()) << "the logo frame has no illumination";
    EXPECT_EQ(p.color_target.width, 256);
    p.composite();  // draws on the dummy GPU

    PlateConfig us;  // the default place ARG, number 0: no digits
    Plate q;
    ASSERT_TRUE(q.load("PLC_TEST1", body, us));
    for (const GpuTexture& d : q.digits) EXPECT_TRUE(d.empty());
}

// Each case breaks one thing: place names are case-sensitive, number 8 has no picture, and frame 3
// names a file that was not written.
TEST_F(PlateLoad, EachMissingPictureFailsWithItsLine) {
    struct Case {
        std::string place;
        int number;
        int frame;
        std::string log;
    } cases[] = {
        {"tokyo", 0, 0, "plate: unknown place tokyo"},
        {"Tokyo", 8, 0, "plate: missing " + game.root()},
        {"Tokyo", 0, 3, "flame_luxury1_c1.nut"},
    };
    for (const Case& c : cases) {
        PlateConfig cfg;
        cfg.place = c.place;
        cfg.number = c.number;
        cfg.frame = c.frame;
        Plate p;
        // The capture has to start before load, since the message is written during that call, and
        // it is read back before the next capture begins.
        CaptureStderr();
        EXPECT_FALSE(p.load("PLC_TEST1", body, cfg)) << c.log;
        EXPECT_NE(GetCapturedStderr().find(c.log), std::string::npos) << c.log;
        EXPECT_FALSE(p.loaded);
    }
    // This replaces the good frame file with one holding a single texture. Texture 1 in the
    // message is the second one, counted from 0.
    tree.write("numberPlate/flame/flame_none_c1.nut", nut(1));
    Plate p;
    CaptureStderr();
    EXPECT_FALSE(p.load("PLC_TEST1", body, PlateConfig{}));
    EXPECT_NE(GetCapturedStderr().find("flame_none_c1.nut has no texture 1"), std::string::npos);

    // A car texture file that does not exist is reported as having no plate texture, not as a
    // missing file.
    CaptureStderr();
    EXPECT_FALSE(p.load("PLC_TEST1", game.path("none.tex"), PlateConfig{}));
    EXPECT_NE(GetCapturedStderr().find("has no plate texture (XMD id 9)"), std::string::npos);
}

// A sticker font source of fixed glyphs: font 9 and 11 exist (24 pixels), others do not.
int32_t fake_size(int32_t font) { return font == 9 || font == 11 ? 24 : 0; }
// A refusal leaves out untouched.
bool fake_glyph(int32_t font, uint32_t code, StickerGlyph& out) {
    if (fake_size(font) == 0 || code == 'Z') return false;
    out = StickerGlyph{};
    out.advance = 20;
    return true;
}
// One code per character, which suits the plain ASCII texts used below.
std::vector<uint32_t> fake_codes(const std::string& text) { return std::vector<uint32_t>(text.begin(), text.end()); }

// The sticker's font number is added to 9 to get the font id: 0, 1 and 2 ask for 9, 10 and 11.
// Text that cannot be used is dropped, but the plate itself must still load.
TEST_F(PlateLoad, TheStickerTextTakesItsFontFromTheInterface) {
    // The font source is a global shared by all plates, so the previous one is kept and put back
    // at the end for later tests.
    const StickerFontSource kept = g_sticker_font;
    g_sticker_font = {fake_codes, fake_size, fake_glyph};
    struct Case {
        std::string car, text;
        int font;
        std::vector<uint32_t> codes;
        int font_id;
    } cases[] = {
        {"PLC_CP9A6_GSR", "AB\r\nC", 0, {'A', 'B', '\r', 'C'}, 9},  // a line feed after a return is dropped
        {"PLC_CP9A6_GSR", "A\n\rB", 2, {'A', '\n', '\r', 'B'}, 11},
        {"PLC_CP9A6_GSR", "AB", 1, {}, 10},  // no font 10: the text is dropped
        {"PLC_TEST1", "AB", 0, {}, 9},       // not a car of the game's table: no sticker
    };
    for (const Case& c : cases) {
        PlateConfig cfg;
        ASSERT_TRUE(parse_window_sticker(c.text + "," + std::to_string(c.font), cfg));
        Plate p;
        ASSERT_TRUE(p.load(c.car, body, cfg)) << c.text;
        EXPECT_EQ(p.sticker_text, c.codes) << c.car << " " << c.text;
        // The font id is checked only when some text survived.
        if (!c.codes.empty()) EXPECT_EQ(p.sticker_font_id, c.font_id);
        p.composite();  // the text drawn on the dummy GPU
    }
    g_sticker_font = StickerFontSource{};
    PlateConfig cfg;
    ASSERT_TRUE(parse_window_sticker("AB", cfg));
    Plate p;
    ASSERT_TRUE(p.load("PLC_CP9A6_GSR", body, cfg));
    EXPECT_TRUE(p.sticker_text.empty()) << "without the interface's fonts there is no text";
    g_sticker_font = kept;
}

}  // namespace
}  // namespace vl
