/*
 * Checks reading single fields out of Lua text by key, without running the Lua, and a car's menu
 * fields built from such a file. The first test works on plain strings; the second writes a
 * specification file under a temporary game root, which car_spec() searches, and puts the root
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "screens/attract/update_news.h"

namespace vl {
namespace {

TEST(LuaField, TheFirstAssignmentOfTheWholeKey) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // A key matches only as a whole word. A quoted value keeps its underscores, while a bare one
    // ends at the first: logo_ab gives logo. An unclosed quote gives nothing.
    const Case cases[] = {
        {"CarDataNameUS_10 = 5,\nCarDataNameUS_1 = \"A B\",\n", "CarDataNameUS_1", "A B"},
        {"xCarLogoSmall = \"x\"\n", "CarLogoSmall", ""},
        {"CarLogoSmall = logo_ab\n", "CarLogoSmall", "logo"},
        {"CarLogoSmall    =   \"logo_s_MAZDA\" ,", "CarLogoSmall", "logo_s_MAZDA"},
        {"CarLogoSmall = \"open", "CarLogoSmall", ""},
        {"CarLogoSmall\n= 3", "CarLogoSmall", ""},  // only blanks may stand before "="
        {"CarLogoSmall2 = 1, CarLogoSmall = 2.5-b_c", "CarLogoSmall", "2.5-b"},
        {"", "CarLogoSmall", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lua_field(c.text, c.key), c.value) << c.text;
}

TEST(CarSpec, ReadsTheMenuFieldsOfTheAskedColour) {
    test::TempDir root;
    set_game_root(root.path());
    test::write_text(root.path() + "/data/car/specification/PLC_SPEC_Specification.lua",
                     "CarLogoSmall = \"logo_s_X\",\nCarDataNameUS_1 = \"MAKER\",\nCarDataNameUS_2 = \"MODEL\",\n"
                     "DefaultColorName_00 = \"Red\",\nDefaultColorName_03 = \"Blue\",\nDefaultColorName_12 = \"Gold\",\n"
                     "CarIconB051 = \"icon_123\",\n");
    const CarSpec s = car_spec("PLC_SPEC", 3);
    EXPECT_EQ(s.logo_small, "logo_s_X");
    EXPECT_EQ(s.name1, "MAKER");
    EXPECT_EQ(s.name2, "MODEL");
    EXPECT_EQ(s.colour_name, "Blue");
    // The icon is kept without its "icon_" prefix.
    EXPECT_EQ(s.icon, "123");
    // A negative colour reads as colour 0.
    EXPECT_EQ(car_spec("PLC_SPEC", -1).colour_name, "Red");
    EXPECT_EQ(car_spec("PLC_SPEC", 12).colour_name, "Gold");
    const CarSpec missing = car_spec("PLC_NONE", 0);
    // The joined text is empty only if every field is.
    EXPECT_EQ(missing.logo_small + missing.name1 + missing.name2 + missing.colour_name + missing.icon, "");
    set_game_root("");
}

}  // namespace
}  // namespace vl
