/*
 * Checks the parsers that turn short setting texts into plates, window stickers, traffic
 * placements and GT wings. The first three return whether the text was valid, and the tests fill
 * the target with marker values beforehand to see that a rejected text leaves them alone.
 * parse_gt_wing is looser: it fills as many values as the text supplies and keeps the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "models/car_config.h"
#include "models/plate.h"
#include "models/traffic.h"

namespace vl {
namespace {

TEST(PlateText, ReadsPlacesNumbersFramesAndColours) {
    struct Case {
        const char* text;
        bool ok;
        const char* place;
        int number, frame, colour;
    };
    // The fields are place, number, frame and frame colour, and trailing ones may be left out. A
    // frame is given by number, 0 to 4, or by name, so "4" and "illumination1" both give 4.
    const Case cases[] = {
        {"Tokyo", true, "Tokyo", 0, 0, 0},
        {"Tokyo,1234", true, "Tokyo", 1234, 0, 0},
        {"Tokyo,9999,luxury1,2", true, "Tokyo", 9999, 3, 2},
        {"USA,7,4", true, "USA", 7, 4, 0},
        {"USA,7,illumination1", true, "USA", 7, 4, 0},
        {",5", false, "", 0, 0, 0},                 // empty place
        {"USA,10000", false, "", 0, 0, 0},          // number beyond 9999
        {"USA,-1", false, "", 0, 0, 0},
        {"USA,1,5", false, "", 0, 0, 0},            // no sixth frame style
        {"USA,1,gold", false, "", 0, 0, 0},
        {"USA,1,logo,-2", false, "", 0, 0, 0},
        {"USA,99999999999999,logo", false, "", 0, 0, 0},  // saturates, still out of range
    };
    for (const Case& c : cases) {
        PlateConfig plate;
        // These differ from what the cases expect, so an omitted number must be reset to 0 on
        // success, while a failed parse must leave place and number as they were.
        plate.place = "KEEP";
        plate.number = 42;
        plate.sticker_text = "team";
        EXPECT_EQ(parse_plate(c.text, plate), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(plate.place, c.place) << c.text;
            EXPECT_EQ(plate.number, c.number) << c.text;
            EXPECT_EQ(plate.frame, c.frame) << c.text;
            EXPECT_EQ(plate.frame_color, c.colour) << c.text;
            EXPECT_FALSE(plate.plate_off);
        } else {
            EXPECT_EQ(plate.place, "KEEP") << c.text;
            EXPECT_EQ(plate.number, 42) << c.text;
        }
        EXPECT_EQ(plate.sticker_text, "team") << "stickers are never touched: " << c.text;
    }
    PlateConfig plate;
    plate.place = "Tokyo";
    plate.number = 12;
    // "off" counts as valid text and also discards the earlier place and number.
    ASSERT_TRUE(parse_plate("off", plate));
    EXPECT_TRUE(plate.plate_off);
    EXPECT_EQ(plate.place, "ARG");
    EXPECT_EQ(plate.number, 0);
}

TEST(WindowStickerText, TakesUpToTwoTrailingNumbers) {
    struct Case {
        const char* text;
        bool ok;
        const char* sticker;
        int font, team;
    };
    // Numbers are taken from the end, two at most, and what precedes them is the text. That is why
    // "A,B,2,7" keeps its inner comma and "1,2,3" leaves "1" as the text. A single number is the
    // font; with two, the font comes before the team sticker.
    const Case cases[] = {
        {"RACER", true, "RACER", 0, 0},
        {"RACER,3", true, "RACER", 3, 0},
        {"RACER,3,60", true, "RACER", 3, 60},
        {"A,B,2,7", true, "A,B", 2, 7},
        {"RACER,x", true, "RACER,x", 0, 0},   // not a number: part of the text
        {"1,2,3", true, "1", 2, 3},
        {"RACER,5", false, "", 0, 0},         // font above 4
        {"RACER,1,61", false, "", 0, 0},      // team sticker above 60
        {"RACER,99999999999999", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        PlateConfig plate;
        plate.sticker_text = "KEEP";
        EXPECT_EQ(parse_window_sticker(c.text, plate), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(plate.sticker_on);
            EXPECT_EQ(plate.sticker_text, c.sticker) << c.text;
            EXPECT_EQ(plate.sticker_font, c.font) << c.text;
            EXPECT_EQ(plate.team_sticker, c.team) << c.text;
        } else {
            EXPECT_EQ(plate.sticker_text, "KEEP") << c.text;
            EXPECT_FALSE(plate.sticker_on);
        }
    }
    PlateConfig plate;
    // Gives the sticker a text, font 1 and team 2 first, so that the resets made by "off" can be
    // seen.
    ASSERT_TRUE(parse_window_sticker("X,1,2", plate));
    ASSERT_TRUE(parse_window_sticker("off", plate));
    EXPECT_FALSE(plate.sticker_on);
    EXPECT_EQ(plate.sticker_text, "");
    EXPECT_EQ(plate.sticker_font, 0);
    EXPECT_EQ(plate.team_sticker, 0);
}

TEST(TrafficPlacement, NeedsANameAPartAndSixteenNumbers) {
    std::string sixteen;
    // Builds "1,2,...,16" without a trailing comma, so each value tells its place in the matrix.
    for (int i = 1; i <= 16; ++i) sixteen += std::to_string(i) + (i < 16 ? "," : "");
    TrafficSpec spec;
    ASSERT_TRUE(parse_traffic_spec("OTH_TRUCK:2:" + sixteen, spec));
    EXPECT_EQ(spec.name, "OTH_TRUCK");
    EXPECT_EQ(spec.slot, 2);
    EXPECT_EQ(spec.matrix.m[0], 1);
    EXPECT_EQ(spec.matrix.m[15], 16);
    EXPECT_EQ(spec.spin, 0);

    // "car" and -1 both give slot -1. A seventeenth number, after a comma or a space, is the spin.
    ASSERT_TRUE(parse_traffic_spec("BUS:car:" + sixteen + ",0.5", spec));
    EXPECT_EQ(spec.slot, -1);
    EXPECT_FLOAT_EQ(spec.spin, 0.5f);
    ASSERT_TRUE(parse_traffic_spec("BUS:-1:" + sixteen + " 2", spec));
    EXPECT_EQ(spec.slot, -1);
    EXPECT_FLOAT_EQ(spec.spin, 2.0f);

    // "BUS:2:" with a seventeenth number fails although the same form passes with "car": a spin is
    // not accepted together with slot 2.
    const std::string bad[] = {"", "BUS", "BUS:", "BUS:car", ":car:" + sixteen, "BUS:2:" + sixteen + ",3",
                               "BUS:car:1,2,3"};
    for (const std::string& text : bad) {
        TrafficSpec untouched;
        untouched.name = "KEEP";
        EXPECT_FALSE(parse_traffic_spec(text, untouched)) << text;
        EXPECT_EQ(untouched.name, "KEEP");
    }
}

TEST(GtWingText, FillsTheValuesTheTextReaches) {
    CarConfig car;
    // Commas and spaces both separate the numbers, which fill kind, mount, stay, flap, end_plate
    // and color in that order.
    car.parse_gt_wing("2, 3");
    EXPECT_EQ(car.gt_wing.kind, 2);
    EXPECT_EQ(car.gt_wing.mount, 3);
    EXPECT_EQ(car.gt_wing.stay, 0);      // untouched defaults
    EXPECT_EQ(car.gt_wing.end_plate, 1);
    car.parse_gt_wing("1 2 1 7.9 -4.5 19 99");
    // Fractions are cut towards zero, so -4.5 becomes -4 and not -5. The negative result is stored
    // as it is, without clamping.
    EXPECT_EQ(car.gt_wing.flap, 7);       // truncated
    EXPECT_EQ(car.gt_wing.end_plate, -4);
    EXPECT_EQ(car.gt_wing.color, 19);     // the seventh number is ignored
}

}  // namespace
}  // namespace vl
