/*
 * Checks how many custom colours a car owns, which models have none, and how a swatch is put
 * together from the car's files. The swatch tests write those files into a temporary game folder
 * and clear the root at the end, as it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/dress_up.h"
#include "screens/modes/custom_color.h"

namespace vl {
namespace {

// The first number of an item is its kind, so the 30 of kind 2 is passed over, and 7 wins although
// 5 comes after it. A larger id such as 55 is cut to 40, not ignored.
TEST(CustomColours, OwnedIsTheLargestColourItemWithinForty) {
    FlowCar car;
    EXPECT_EQ(custom_colors_owned(car), 0);
    car.items = {{1, 3}, {2, 30}, {1, 7}, {1, 5}};
    EXPECT_EQ(custom_colors_owned(car), 7);
    car.items.emplace_back(1, 55);
    EXPECT_EQ(custom_colors_owned(car), 40);
}

// A name that matches no car is answered as a model without custom colours.
TEST(CustomColours, ModelsWithoutCustomColours) {
    EXPECT_TRUE(car_without_custom_colour("PLC_NOT_A_CAR"));
    EXPECT_TRUE(car_without_custom_colour(""));
}

TEST(CustomColours, SwatchesComeFromTheSpecificationAndTheColourFiles) {
    test::TempDir root;
    set_game_root(root.path());
    const std::string car = root.path() + "/data/car/";
    // The first line is a decoy: its name merely ends like the wanted one, so a plain substring
    // search would take its 9. The extra space before the 6 has to be tolerated too.
    test::write_text(car + "specification/PLC_SW_Specification.lua",
                     "xCustomColorIcon_02 = 9,\nDefaultColorIcon_00 = 4,\nCustomColorIcon_02 =  6,\n");
    FlowCar c;
    c.player_car = "PLC_SW";
    c.color = -1;
    // A swatch's icon is the assigned number plus one: 4 gives 5 for the base colour, 6 gives 7
    // for colour 2, and a colour without an assignment gives 1.
    const Swatch base = swatch(c, 0);
    EXPECT_EQ(base.icon, 5);
    const Swatch second = swatch(c, 2);
    EXPECT_EQ(second.icon, 7);
    EXPECT_EQ(swatch(c, 3).icon, 1) << "no icon assignment";
    // The text holds the icon twice, then the six colour values in order.
    Swatch s;
    s.icon = 3;
    for (int k = 0; k < 6; ++k) s.rgb[k] = 10 * k;
    EXPECT_EQ(swatch_text(s), "3:3:0:10:20:30:40:50");
    set_game_root("");
}

// A card's car name with a path in it reaches no colour file, even one that is there under that path: its
// swatch is that of a car without files.
TEST(CustomColours, ACarNameWithAPathReadsNoColourFile) {
    test::TempDir root;
    set_game_root(root.path());
    const std::string colour = "{ name = \"type0\", ListVec4 = { 0.2, 0.4, 0.6, 1.0, 0.8, 0.6, 0.4, 1.0, 1.0, 1.0, "
                               "1.0, 1.0 }, ListFloat = { 1.0, 0.5, 10.0, 0.1 } }\n";
    const std::string folder = root.path() + "/data/car/color/playerCar/";
    test::write_text(folder + "PLC_SW_DefaultColor.lua", colour);
    // The file really exists under the path, so the grey 127 below shows that the name was
    // refused, not that a file was missing. The first file gives 0.2 * 255 = 51, and the fourth
    // number of each colour is skipped.
    test::write_text(folder + "sub/PLC_SW_DefaultColor.lua", colour);
    FlowCar c;
    c.player_car = "PLC_SW";
    EXPECT_EQ(swatch_text(swatch(c, 0)), "1:1:51:102:153:204:153:102") << "the car's own file is read";
    c.player_car = "sub/PLC_SW";
    EXPECT_EQ(swatch_text(swatch(c, 0)), "1:1:127:127:127:127:127:127");
    set_game_root("");
}

}  // namespace
}  // namespace vl
